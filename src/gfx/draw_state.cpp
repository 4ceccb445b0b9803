/*
 * Keeps the alpha and blend that the draw list stamps into its items equal to those of the drawing
 * state. At present time it hands the list's items to flush_draw_list.
 */
#include "gfx/draw_state.hpp"

#include "gfx/numeric.hpp"

namespace kest::gfx {

void set_alpha(DrawState& state, DrawList& list, float a) {
  state.alpha = clamp_or_low(a, 0.0f, 1.0f);
  list.alpha = state.alpha;
  list.blend = state.blend;
}

void set_blend(DrawState& state, DrawList& list, double mode) {
  state.blend = to_byte(mode);
  list.blend = state.blend;
  // state.alpha is a public field, so it is limited to 0..1 again here.
  list.alpha = clamp_or_low(state.alpha, 0.0f, 1.0f);
}

void restore_list_state(const DrawState& state, DrawList& list) {
  list.blend = state.blend;
  list.alpha = clamp_or_low(state.alpha, 0.0f, 1.0f);
}

std::optional<FlushTimes> flush_pending(DrawList& list, const DrawState& state, FrameBuffer& frame,
                                        DepthBuffer* depth_or_null, bool& depth_clear_request,
                                        host::WorkerPool& pool) {
  if (list.items.empty()) return std::nullopt;
  std::vector<DrawItem> items = list.take_items();
  FlushTimes times = flush_draw_list(std::move(items), frame, depth_or_null, depth_clear_request,
                                     state.antialias, pool);
  depth_clear_request = false;
  // take_items left the list at alpha 1 and blend 0, so the global values are written back.
  restore_list_state(state, list);
  return times;
}

}  // namespace kest::gfx
