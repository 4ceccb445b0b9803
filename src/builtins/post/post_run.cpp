/*
 * Picks one chain per call: the window's own post_chain hook when set, otherwise the default gfx
 * passes, never both.
 */
#include "builtins/post/post_run.hpp"

#include "gfx/post_chain.hpp"
#include "host/workers.hpp"

namespace kest::builtins {

void run_window_post_passes(WindowState& state) {
  if (state.post_chain) {
    state.post_chain(state);
    return;
  }
  gfx::run_post_passes(state.frame, state.depth, state.post, state.tone_ramp,
                       host::shared_workers());
}

}  // namespace kest::builtins
