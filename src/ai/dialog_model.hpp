// A tiny next-word predictor: a growing vocabulary of word tokens, one
// embedding row per token, the learned samples, and a network that maps the
// embeddings of the previous `context` tokens to a score per token. Scripts
// teach it lines or a corpus of dialogues, train it and ask it for replies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ai/neural_net.hpp"

namespace kest::ai {

inline constexpr std::uint32_t kPadId = 0;
inline constexpr std::uint32_t kBosId = 1;
inline constexpr std::uint32_t kEosId = 2;
inline constexpr std::uint32_t kUnkId = 3;

struct DialogModel {
  std::vector<std::string> tokens;  // a token's id is its index
  std::unordered_map<std::string, std::uint32_t> token_ids;
  std::vector<float> embeddings;                      // row-major, embed_dim values per token id
  std::vector<std::vector<std::uint32_t>> sequences;  // each ends with kEosId
  std::optional<NeuralNet> network;
  std::uint64_t context = 0;
  std::uint64_t embed_dim = 0;
  std::uint64_t hidden_dim = 0;
  std::uint64_t seed = 0;
  std::uint64_t built_vocab = 0;
  std::uint64_t rng_state = 0;
};

// A model holding only the four special tokens; nothing when a size is 0 or
// the sizes are past the bound.
std::optional<DialogModel> make_dialog_model(std::uint64_t context, std::uint64_t embed_dim,
                                             std::uint64_t hidden_dim, std::uint64_t seed);

// Word tokens: split at white space, words lower-cased, punctuation one
// character per token, the special tokens kept whole.
std::vector<std::string> tokenize_dialog_text(std::string_view text);
std::uint32_t intern_token(DialogModel& model, const std::string& text);
// Tokenises the text and stores it as one sample ending in "<eos>".
void learn_dialog_text(DialogModel& model, std::string_view text);

// Training over all learned samples for at least one epoch; the mean
// cross-entropy of the last epoch.
float train_dialog(DialogModel& model, std::uint64_t epochs, float rate);
// A reply of at most `max_tokens` tokens sampled at the temperature.
std::string say_dialog(DialogModel& model, std::string_view prompt, std::uint64_t max_tokens,
                       float temperature);

// The byte image of the model file ("KDL1") and its reader.
std::string serialize_dialog_model(const DialogModel& model);
std::optional<DialogModel> parse_dialog_model(std::string_view bytes);

// A corpus file of dialogues.
struct DialogueTurn {
  std::string speaker;
  std::string text;
};
struct Dialogue {
  std::vector<DialogueTurn> turns;
  std::optional<std::string> name;
};
struct DialogCorpus {
  std::vector<std::pair<std::string, std::string>> metadata;
  std::vector<Dialogue> dialogues;
};
DialogCorpus parse_dialog_corpus(std::string_view text);
// One sample per dialogue with turns: its turn texts joined by " <eos> ".
std::vector<std::string> join_dialogue_turns(const DialogCorpus& corpus);

// The process-wide registry of models; a handle is an index in it.
std::int64_t create_dialog_model(std::uint64_t context, std::uint64_t embed_dim,
                                 std::uint64_t hidden_dim, std::uint64_t seed);
void learn_dialog_line(std::int64_t handle, std::string_view text);
std::int64_t load_dialog_corpus(std::int64_t handle, const std::string& path);
float train_dialog_model(std::int64_t handle, std::uint64_t epochs, float rate);
std::string say_dialog_reply(std::int64_t handle, std::string_view prompt, std::uint64_t max_tokens,
                             float temperature);
bool save_dialog_model(std::int64_t handle, const std::string& path);
std::int64_t load_dialog_model_file(const std::string& path);

}  // namespace kest::ai
