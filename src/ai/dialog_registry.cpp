// The process-wide registry of dialog models and the operations scripts reach
// it by. Every operation on a model holds the registry lock throughout.
#include "ai/dialog_model.hpp"
#include "ai/file_io.hpp"
#include "ai/registry.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {
namespace {

// Created on first call as a function-local static, so every operation below shares one instance
// however early a script reaches it.
Registry<DialogModel>& dialog_models() {
  static Registry<DialogModel> registry;
  return registry;
}

}  // namespace

std::int64_t create_dialog_model(std::uint64_t context, std::uint64_t embed_dim,
                                 std::uint64_t hidden_dim, std::uint64_t seed) {
  try {
    // An empty result means the sizes were refused; an exception while building, such as exhausted
    // memory, also gives -1 and leaves the registry untouched.
    std::optional<DialogModel> model = make_dialog_model(context, embed_dim, hidden_dim, seed);
    if (!model) return -1;
    // Even a built model can come back as -1, when the registry is already broken; the model is
    // then dropped.
    return dialog_models().add(std::move(*model));
  } catch (...) {
    return -1;
  }
}

void learn_dialog_line(std::int64_t handle, std::string_view text) {
  // The lambda returns true only to match the type of the neutral false; an unknown handle is
  // silently ignored.
  dialog_models().with(handle, false, [&](DialogModel& model) {
    learn_dialog_text(model, text);
    return true;
  });
}

std::int64_t load_dialog_corpus(std::int64_t handle, const std::string& path) {
  std::vector<std::string> samples;
  try {
    // The file is read, checked as UTF-8 and parsed before the lock is taken, so a bad file
    // returns -1 without touching the model.
    std::optional<std::string> text = read_whole_file(path);
    if (!text || !is_valid_utf8(*text)) return -1;
    samples = join_dialogue_turns(parse_dialog_corpus(*text));
  } catch (...) {
    return -1;
  }
  // The result is the number of samples learned (three joined samples give 3), or -1 when the
  // handle names nothing.
  return dialog_models().with(handle, std::int64_t{-1}, [&](DialogModel& model) {
    for (const std::string& sample : samples) learn_dialog_text(model, sample);
    return static_cast<std::int64_t>(samples.size());
  });
}

float train_dialog_model(std::int64_t handle, std::uint64_t epochs, float rate) {
  // A result of 0 can also come from train_dialog itself, so it does not alone mean the handle was
  // bad.
  return dialog_models().with(
      handle, 0.0f, [&](DialogModel& model) { return train_dialog(model, epochs, rate); });
}

std::string say_dialog_reply(std::int64_t handle, std::string_view prompt, std::uint64_t max_tokens,
                             float temperature) {
  return dialog_models().with(handle, std::string(), [&](DialogModel& model) {
    return say_dialog(model, prompt, max_tokens, temperature);
  });
}

bool save_dialog_model(std::int64_t handle, const std::string& path) {
  return dialog_models().with(handle, false, [&](DialogModel& model) {
    // Serialising and writing both happen under the lock, so no other call can change the model
    // while its file is written.
    return write_whole_file(path, serialize_dialog_model(model));
  });
}

std::int64_t load_dialog_model_file(const std::string& path) {
  try {
    std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) return -1;
    std::optional<DialogModel> model = parse_dialog_model(*bytes);
    if (!model) return -1;
    return dialog_models().add(std::move(*model));
  } catch (...) {
    return -1;
  }
}

}  // namespace kest::ai
