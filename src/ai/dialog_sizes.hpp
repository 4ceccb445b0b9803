// Size rules shared by the dialog model's files, training and replies.
#pragma once

#include <cstdint>

#include "ai/dialog_model.hpp"
#include "ai/limits.hpp"

namespace kest::ai {

// Context and embedding width at least 1; the input row (context x width)
// and the hidden layer's weights within the value bound.
bool dialog_sizes_fit(std::uint64_t context, std::uint64_t embed_dim, std::uint64_t hidden_dim);

// Appends "<pad>", "<bos>", "<eos>", "<unk>" as ids 0 to 3 of a new model.
void add_special_tokens(DialogModel& model);

// The network input for a window: each id's embedding row (when the model
// has it) at its position.
void fill_window_input(const DialogModel& model, const std::uint32_t* window,
                       std::vector<float>& x);

}  // namespace kest::ai
