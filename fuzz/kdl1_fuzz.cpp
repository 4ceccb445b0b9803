// libFuzzer target: the KDL1 dialog-model file reader, then a reply, a
// learned line and a training epoch on the model it gives.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ai/dialog_model.hpp"
#include "ai/neural_net.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<kest::ai::DialogModel> model = kest::ai::parse_dialog_model(bytes);
  if (!model) return 0;
  // Replies and training cost the network's size, which the header may set
  // up to the bound of 2^26 weights per layer: they are fuzzed on small models.
  constexpr std::uint64_t kLargestRun = 1 << 12;
  if (model->context * model->embed_dim > kLargestRun || model->hidden_dim > kLargestRun ||
      model->tokens.size() > kLargestRun) {
    return 0;
  }
  if (model->network) {
    for (const kest::ai::DenseLayer& layer : model->network->layers) {
      if (layer.inputs > kLargestRun || layer.units > kLargestRun) return 0;
    }
  }
  (void)kest::ai::say_dialog(*model, "hello there", 4, 0.8f);
  kest::ai::learn_dialog_text(*model, "hello there, friend");
  (void)kest::ai::train_dialog(*model, 1, 0.05f);
  (void)kest::ai::serialize_dialog_model(*model);
  return 0;
}
