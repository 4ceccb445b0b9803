// The end of every frame: the reports, the draw-list flush and the post chain
// (hooks of the graphics side), the frame blur, the window update (which paces
// and pumps events), then the mouse, focus and hold-off bookkeeping that the
// input queries read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/meters.hpp"
#include "window/window.hpp"

namespace kest::window {

// Work of other parts, called in their place in the frame; empty hooks are
// skipped. The flush records its own sort and flush phases.
struct PresentHooks {
  std::function<void()> flush;  // rasterise the frame's draw list, when it has items
  std::function<void()> post;   // the post chain, unless it already ran this frame (timed as toon)
  std::function<void()> input;  // further input bookkeeping, after mouse and focus
};

struct PresentOutcome {
  // "present error: {}" when the window update failed; the frame then does
  // not count and the mouse and focus state are left as they were.
  std::optional<std::string> error;
  // The left button as the previous pump left it, read before anything else:
  // the interpreter keeps it as the previous frame's button state.
  bool left_was_down = false;
};

// Presents `frame` (width x height of the record, row-major 0x00RRGGBB). The
// caller counts the frame when there is no error.
PresentOutcome present_frame(Window& window, std::span<std::uint32_t> frame,
                             const PresentHooks& hooks,
                             FrameMeters& meters = thread_frame_meters());

// The fading trail: each channel becomes max(current, previous x k >> 8) with
// k = trunc(min(strength, 0.995) x 256); both buffers get the result. A
// history of another length restarts from a copy of the frame.
void apply_frame_blur(std::span<std::uint32_t> frame, std::vector<std::uint32_t>& history,
                      float strength);

// Movement since the previous present and the kept position, from the mouse
// position of this pump (none without a window). In captured mode a position
// within 6 pixels of an edge is re-seated near the opposite edge and the
// pointer is moved there too, so that a resting pointer reports no movement.
void track_mouse(Window& window, std::optional<MousePosition> position);

// Focus regain starts a hold-off of 4 presents after this one.
void track_focus(Window& window, bool active);

}  // namespace kest::window
