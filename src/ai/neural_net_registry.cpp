// The process-wide registry of networks and the operations scripts reach it by.
#include "ai/file_io.hpp"
#include "ai/neural_net.hpp"
#include "ai/registry.hpp"

namespace kest::ai {
namespace {

// Created on first call as a function-local static, so every operation below shares one instance.
Registry<NeuralNet>& neural_nets() {
  static Registry<NeuralNet> registry;
  return registry;
}

}  // namespace

// Returns -1 and drops the network when the registry is broken.
std::int64_t register_neural_net(NeuralNet net) { return neural_nets().add(std::move(net)); }

void add_dense_layer(std::int64_t handle, std::uint64_t units, std::string_view activation) {
  // The name is mapped before the lock is taken, and any unrecognised name becomes a linear layer.
  const Activation a = activation_from_name(activation);
  // Whether add_dense_layer_to accepted the layer is not passed back to the caller.
  neural_nets().with(handle, false,
                     [&](NeuralNet& net) { return add_dense_layer_to(net, units, a); });
}

std::vector<float> run_neural_net(std::int64_t handle, const std::vector<float>& inputs) {
  // An empty vector is returned for an unknown handle, and also for a network whose last layer has
  // no units.
  return neural_nets().with(handle, std::vector<float>{},
                            [&](NeuralNet& net) { return forward_neural_net(net, inputs); });
}

float train_neural_net(std::int64_t handle, const std::vector<float>& inputs,
                       const std::vector<float>& targets, float rate) {
  // A handle that names nothing gives 0, the same value as a sample with no error.
  return neural_nets().with(handle, 0.0f, [&](NeuralNet& net) {
    return train_neural_net_step(net, inputs, targets, rate);
  });
}

bool save_neural_net(std::int64_t handle, const std::string& path) {
  return neural_nets().with(handle, false, [&](NeuralNet& net) {
    return write_whole_file(path, serialize_neural_net(net));
  });
}

std::int64_t load_neural_net(const std::string& path) {
  try {
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) return -1;
    // Before allocating, the parser checks counts against the bytes left, so an oversized header
    // gives -1.
    std::optional<NeuralNet> net = parse_neural_net(*bytes);
    if (!net) return -1;
    return register_neural_net(std::move(*net));
  } catch (...) {  // exhausted memory: a failed load
    return -1;
  }
}

}  // namespace kest::ai
