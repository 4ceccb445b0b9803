// What the dialog model's files, training and replies share: the size rule
// and the network input of a context window.
#pragma once

#include <cstdint>

#include "ai/dialog_model.hpp"
#include "ai/limits.hpp"

namespace kest::ai {

// Context and embedding width at least 1; the input row (context x width)
// and the hidden layer's weights within the value bound.
bool dialog_sizes_fit(std::uint64_t context, std::uint64_t embed_dim, std::uint64_t hidden_dim);

// The network input for a window: each id's embedding row (when the model
// has it) at its position.
void fill_window_input(const DialogModel& model, const std::uint32_t* window,
                       std::vector<float>& x);

}  // namespace kest::ai
