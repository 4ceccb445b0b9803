// The network file: "KNN1", the input size, the layer count, then per layer
// its inputs, units, activation byte, weights and biases (little-endian).
#include <cstring>

#include "ai/byte_io.hpp"
#include "ai/limits.hpp"
#include "ai/neural_net.hpp"
#include "ai/splitmix.hpp"

namespace kest::ai {

std::string serialize_neural_net(const NeuralNet& net) {
  ByteWriter out;
  out.bytes("KNN1");
  out.u32(static_cast<std::uint32_t>(net.input_size));
  out.u32(static_cast<std::uint32_t>(net.layers.size()));
  for (const DenseLayer& layer : net.layers) {
    out.u32(static_cast<std::uint32_t>(layer.inputs));
    out.u32(static_cast<std::uint32_t>(layer.units));
    out.u8(static_cast<std::uint8_t>(layer.activation));
    for (float w : layer.weights) out.f32(w);
    for (float b : layer.biases) out.f32(b);
  }
  return out.take();
}

std::optional<NeuralNet> parse_neural_net(std::string_view bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "KNN1", 4) != 0) return std::nullopt;
  ByteReader in(bytes.substr(4));
  std::uint32_t input_size = 0, count = 0;
  in.u32(input_size);
  in.u32(count);
  // Counts are checked against the bytes left before anything is reserved,
  // and sizes against the value bound, so a forged header cannot exhaust memory.
  if (input_size > kMaxValues) return std::nullopt;
  NeuralNet net;
  net.input_size = input_size;
  net.rng_state = kGoldenGamma;  // the generator of seed 0
  if (count > in.remaining() / 9) return std::nullopt;
  net.layers.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t inputs = 0, units = 0;
    std::uint8_t code = 0;
    if (!in.u32(inputs) || !in.u32(units) || !in.u8(code)) return std::nullopt;
    if (inputs > kMaxValues || units > kMaxValues) return std::nullopt;
    const std::uint64_t values = std::uint64_t{inputs} * units + units;
    if (values > in.remaining() / 4) return std::nullopt;
    DenseLayer layer;
    layer.inputs = inputs;
    layer.units = units;
    layer.activation = code <= 3 ? static_cast<Activation>(code) : Activation::Linear;
    layer.weights.resize(std::uint64_t{inputs} * units);
    layer.biases.resize(units);
    for (float& w : layer.weights) in.f32(w);
    for (float& b : layer.biases) in.f32(b);
    net.layers.push_back(std::move(layer));
  }
  return net;
}

}  // namespace kest::ai
