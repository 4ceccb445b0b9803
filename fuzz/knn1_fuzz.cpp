// libFuzzer target: the KNN1 network file reader, then a forward pass and a
// training step on the network it gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ai/neural_net.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<kest::ai::NeuralNet> net = kest::ai::parse_neural_net(bytes);
  if (!net) return 0;
  // A forward pass costs the input count in memory (up to the bound of 2^26
  // values, a quarter gigabyte): the arithmetic is fuzzed on small networks.
  constexpr std::uint64_t kLargestRun = 1 << 16;
  if (net->input_size > kLargestRun) return 0;
  for (const kest::ai::DenseLayer& layer : net->layers) {
    if (layer.units > kLargestRun) return 0;
  }
  const std::vector<float> inputs(net->input_size, 0.5f);
  const std::vector<float> outputs = kest::ai::forward_neural_net(*net, inputs);
  (void)kest::ai::train_neural_net_step(*net, inputs, std::vector<float>(outputs.size(), 1.0f),
                                        0.1f);
  (void)kest::ai::serialize_neural_net(*net);
  return 0;
}
