// The drawing state that the 2-D builtins read and the state builtins set,
// with the setters that keep the draw list's stamped alpha and blend mode in
// step, and the present-time road of the draw list.
#pragma once

#include <cstdint>
#include <optional>

#include "gfx/canvas.hpp"
#include "gfx/colour.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/gradients.hpp"
#include "gfx/raster.hpp"

namespace kest::gfx {

struct DrawState {
  Rgb colour = 0xFFFFFF;        // current drawing colour
  float alpha = 1.0f;           // global alpha, 0..1
  std::uint8_t blend = 0;       // global blend mode
  bool linear_light = false;    // blended fills mix in linear light
  bool oklab_gradients = true;  // gradients mix in OKLab
  bool antialias = false;       // lines, circles, arcs and draw-list lines
  bool flat_shade = false;      // polygon pushes mark their pixels
  ShadowParams shadow;

  // The blend settings of the gradient fills (global alpha) and of the
  // shadow fills (their own alpha).
  FillBlend gradient_blend() const { return {blend, linear_light, alpha}; }
  FillBlend shadow_blend(float shadow_alpha) const { return {blend, linear_light, shadow_alpha}; }
};

// `set_alpha`: global alpha = a limited to 0..1 (NaN 0); the list takes it and
// the global blend mode.
void set_alpha(DrawState& state, DrawList& list, float a);
// `set_blend`: mode limited to 0..255 and truncated (NaN 0); the list takes it
// and the global alpha.
void set_blend(DrawState& state, DrawList& list, double mode);
// After a flush the list's alpha and blend return to the global values.
void restore_list_state(const DrawState& state, DrawList& list);

// The present-time road: when the list holds items, moves them out, flushes
// them into the frame (with the depth buffer when depth testing is on),
// clears the depth-clear request and restores the list's alpha and blend.
// An empty list draws nothing and leaves the request pending.
std::optional<FlushTimes> flush_pending(DrawList& list, const DrawState& state, FrameBuffer& frame,
                                        DepthBuffer* depth_or_null, bool& depth_clear_request,
                                        host::WorkerPool& pool);

}  // namespace kest::gfx
