// Small fully connected feed-forward networks: dense layers added one at a
// time, a forward pass, and training one sample at a time by plain gradient
// descent on the half squared error. All arithmetic is 32-bit and in a fixed
// order, so the same seed and the same calls give the same bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest::ai {

enum class Activation : std::uint8_t { Linear = 0, Relu = 1, Tanh = 2, Sigmoid = 3 };

struct DenseLayer {
  std::vector<float> weights;  // inputs * units, unit-major: unit u at u*inputs
  std::vector<float> biases;   // one per unit
  std::uint64_t inputs = 0;
  std::uint64_t units = 0;
  Activation activation = Activation::Linear;
};

struct NeuralNet {
  std::vector<DenseLayer> layers;  // nearest the input first
  std::uint64_t input_size = 0;
  std::uint64_t rng_state = 0;  // consumed only when a layer is added
};

// "relu", "tanh", "sigmoid"/"logistic" (ASCII case ignored); anything else linear.
Activation activation_from_name(std::string_view name);
float activate(Activation a, float s);
// The derivative from the output y = f(s).
float activation_slope(Activation a, float y);

// A network without layers; nothing when the input count is past the size bound.
std::optional<NeuralNet> make_neural_net(std::uint64_t inputs, std::uint64_t seed);

// Appends a Glorot-initialised layer drawn from the network's generator; false
// (nothing added, generator untouched) when the layer would be past the size bound.
bool add_dense_layer_to(NeuralNet& net, std::uint64_t units, Activation activation);

// The network's outputs for the inputs (fitted to the input size).
std::vector<float> forward_neural_net(const NeuralNet& net, const std::vector<float>& inputs);

// The fitted input, then every layer's output in order.
std::vector<std::vector<float>> forward_keep_activations(const NeuralNet& net,
                                                         const std::vector<float>& inputs);

// Updates every layer from the output gradient and returns the gradient with
// respect to the network input (as long as the first activation vector).
std::vector<float> backpropagate(std::vector<DenseLayer>& layers,
                                 const std::vector<std::vector<float>>& activations,
                                 std::vector<float> output_gradient, float rate);

// One training step; returns the sample's loss before the update.
float train_neural_net_step(NeuralNet& net, const std::vector<float>& inputs,
                            const std::vector<float>& targets, float rate);

// The byte image of the network file ("KNN1") and its reader.
std::string serialize_neural_net(const NeuralNet& net);
std::optional<NeuralNet> parse_neural_net(std::string_view bytes);

// The process-wide registry of networks; a handle is an index in it.
std::int64_t register_neural_net(NeuralNet net);
void add_dense_layer(std::int64_t handle, std::uint64_t units, std::string_view activation);
std::vector<float> run_neural_net(std::int64_t handle, const std::vector<float>& inputs);
float train_neural_net(std::int64_t handle, const std::vector<float>& inputs,
                       const std::vector<float>& targets, float rate);
bool save_neural_net(std::int64_t handle, const std::string& path);
std::int64_t load_neural_net(const std::string& path);

}  // namespace kest::ai
