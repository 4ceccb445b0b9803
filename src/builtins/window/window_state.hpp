// The window and graphics state of a run: the one window, the frame buffer
// and depth buffer, the frame's draw list, the drawing state, the camera and
// the tone ramp. Every family that draws or reads the window reaches it with
// `window_cell(in)` and holds a borrow of the cell for the length of its call:
//
//   auto state = window_cell(in).borrow_mut();   // exclusive
//   gfx::fill_frame(state->frame, 0);
//
// A second borrow while a conflicting one is held ends the process (see
// runtime/borrow_cell.hpp); it is a programming error, never a script error.
// Releasing the service closes an open window.
#pragma once

#include <functional>

#include "gfx/canvas.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/lines_3d.hpp"
#include "gfx/mesh_bake.hpp"
#include "gfx/post_chain.hpp"
#include "gfx/scene3d.hpp"
#include "gfx/textures.hpp"
#include "runtime/borrow_cell.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/services.hpp"
#include "window/window.hpp"

namespace kest::builtins {

struct WindowState {
  // The window side: the shell window, its size (also the frame buffer's),
  // pacing, the close flag, focus hold-off, mouse tracking and frame blur.
  window::Window window;

  gfx::FrameBuffer frame;  // width x height, black when a window opens
  gfx::DepthBuffer depth;  // sized by the first depth-tested flush
  gfx::DrawList draw_list;
  gfx::DrawState draw;  // colour, alpha, blend, colour space, antialias, ...
  gfx::Camera camera;
  gfx::ToneRamp tone_ramp = gfx::reset_tone_ramp();

  bool depth_test = false;
  bool depth_clear_pending = true;  // the next flush with items clears the depth buffer
  bool post_already_run = false;    // the post chain ran earlier in this frame

  // The left button as of the start of the latest present, for widgets that
  // act once per press.
  bool mouse_was_down = false;

  // Work that later families plug into `present`, in its place in the frame:
  // the post-processing chain (skipped once when post_already_run is set) and
  // input bookkeeping after the mouse and focus steps. Empty hooks do nothing.
  std::function<void(WindowState&)> post_chain;
  std::function<void(WindowState&)> input_step;

  // The 3-D scene (draw3d and view3d families). The flat-shade switch and
  // the shadow rule live in `draw`.
  gfx::Scene3d scene;              // lights, ambient, rim, material, fog, ...
  gfx::SegmentSet drawn_segments;  // 3-D lines drawn since the last `clear`
  gfx::MeshBakes bakes;            // open bake, baked slots, mesh cache
  std::uint32_t cel_bands = 4;     // toon band count, at least 2
  std::uint8_t shade_mode = 2;     // shading mode of the lit shape meshes
  float mesh_hue_shift = 0.0f;     // radians, for loaded meshes
  float mesh_saturation = 1.0f;    // at least 0, for loaded meshes

  // The post chain's settings (the tone ramp above is the rest of them): a
  // set `post_chain` hook runs in place of the chain. The distortion keeps its
  // source frame in the scratch. (The depth fog is part of `scene`.)
  gfx::PostSettings post;
  std::vector<std::uint32_t> distort_scratch;
};

class WindowService final : public Service {
 public:
  BorrowCell<WindowState> cell;
};

inline BorrowCell<WindowState>& window_cell(Interpreter& in) {
  return in.services.get<WindowService>().cell;
}

}  // namespace kest::builtins
