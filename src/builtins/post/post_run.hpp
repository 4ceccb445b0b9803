// The post-processing chain over the window's frame, as `present` and
// `flush_post` run it.
#pragma once

#include "builtins/window/window_state.hpp"

namespace kest::builtins {

// Runs the chain once on the frame with the window's depth buffer, settings
// and tone ramp; a set `post_chain` hook runs in its place.
void run_window_post_passes(WindowState& state);

}  // namespace kest::builtins
