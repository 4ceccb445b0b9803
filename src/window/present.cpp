/*
 * Runs a window's per-frame present step. It reports and times phases through the meters, runs the
 * flush and post hooks, blends the frame with the previous output, and shows it. Then it updates
 * mouse movement and focus state before the input hook. The window holds the blur history and the
 * last mouse position, where a NaN x means no earlier position.
 */
#include "window/present.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace kest::window {
namespace {

constexpr std::uint8_t kHoldOffStart = 5;
constexpr float kEdge = 6.0f;
constexpr float kReseat = 8.0f;

// Within 6 px of an edge, a captured pointer jumps to 8 px from the opposite edge: with width 800,
// x = 3 becomes 792 and x = 797 becomes 8.
float reseat(float value, float size) {
  if (value < kEdge) return size - kReseat;
  if (value > size - kEdge) return kReseat;
  return value;
}

}  // namespace

void apply_frame_blur(std::span<std::uint32_t> frame, std::vector<std::uint32_t>& history,
                      float strength) {
  if (!(strength > 0)) return;
  // Strength is capped at 0.995, so k is at most 254 of 256 and old light always fades; 0.5 gives
  // 128.
  auto k = static_cast<std::uint32_t>(std::min(strength, 0.995f) * 256.0f);
  // A first or resized frame restarts the history from the current frame, leaving that frame
  // unchanged.
  if (history.size() != frame.size()) history.assign(frame.begin(), frame.end());
  std::size_t count = std::min(frame.size(), history.size());
  std::uint32_t* current = frame.data();
  std::uint32_t* previous = history.data();
  std::size_t i = 0;
  // Four pixels at a time: every byte widened to 16 bits, so channel x k
  // (at most 255 x 254) cannot overflow.
  const __m128i zero = _mm_setzero_si128();
  const __m128i factor = _mm_set1_epi16(static_cast<short>(k));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= count; i += 4) {
    __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i));
    __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + i));
    __m128i low = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), factor), 8);
    __m128i high = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(old, zero), factor), 8);
    // Each byte becomes the larger of the new value and the faded old one: with k 128, old 200 and
    // new 80 give 100. The mask clears the top byte. Storing the result as history makes trails
    // fade by k / 256 each frame.
    __m128i out = _mm_and_si128(_mm_max_epu8(now, _mm_packus_epi16(low, high)), colour);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(current + i), out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(previous + i), out);
  }
  for (; i < count; ++i) {
    std::uint32_t now = current[i];
    std::uint32_t old = previous[i];
    std::uint32_t r = std::max((now >> 16) & 0xFF, (((old >> 16) & 0xFF) * k) >> 8);
    std::uint32_t g = std::max((now >> 8) & 0xFF, (((old >> 8) & 0xFF) * k) >> 8);
    std::uint32_t b = std::max(now & 0xFF, ((old & 0xFF) * k) >> 8);
    std::uint32_t out = (r << 16) | (g << 8) | b;
    current[i] = out;
    previous[i] = out;
  }
}

void track_mouse(Window& window, std::optional<MousePosition> position) {
  if (!position) {
    window.mouse_delta = {};
    return;
  }
  MousePosition& last = window.mouse_last;
  if (std::isnan(last.x)) {
    window.mouse_delta = {};
    last = *position;
    return;
  }
  // The delta runs from the stored position, which after a reseat is the seat, so the jump itself
  // is never counted.
  window.mouse_delta = {position->x - last.x, position->y - last.y};
  if (!window.mouse_captured) {
    last = *position;
    return;
  }
  auto w = static_cast<float>(window.width);
  auto h = static_cast<float>(window.height);
  MousePosition seat{reseat(position->x, w), reseat(position->y, h)};
  last = seat;
  if ((seat.x != position->x || seat.y != position->y) && window.shell) {
    window.shell->warp_mouse(seat.x, seat.y);
  }
}

void track_focus(Window& window, bool active) {
  // Regaining focus sets 5 and the same call takes one off, so hold_off reads 4, 3, 2, 1, 0 over
  // successive presents.
  if (active && !window.was_active) window.hold_off = kHoldOffStart;
  window.was_active = active;
  if (window.hold_off > 0) window.hold_off -= 1;
}

PresentOutcome present_frame(Window& window, std::span<std::uint32_t> frame,
                             const PresentHooks& hooks, FrameMeters& meters) {
  Clock& clock = *window.clock;
  PresentOutcome outcome;
  outcome.left_was_down = window.shell && window.shell->mouse_down(MouseButton::left);

  meters.emit(meters.fps.tick(clock.wall_seconds()));
  meters.emit(meters.phases.report());

  if (hooks.flush) hooks.flush();

  auto post_start = clock.monotonic();
  if (hooks.post) hooks.post();
  meters.phases.record(Phase::toon, clock.monotonic() - post_start);

  apply_frame_blur(frame, window.blur_history, window.frame_blur);

  std::optional<MousePosition> position;
  if (window.shell) {
    auto blit_start = clock.monotonic();
    if (auto error = show_frame(window, frame)) {
      outcome.error = "present error: " + *error;
      // A failed blit skips mouse, focus and input tracking for this frame.
      return outcome;
    }
    meters.phases.record(Phase::blit, clock.monotonic() - blit_start);
    position = window.shell->mouse_position();
  }

  track_mouse(window, position);
  // Without a shell, the window counts as focused and the mouse delta stays zero.
  track_focus(window, window.shell ? window.shell->is_active() : true);
  if (hooks.input) hooks.input();
  return outcome;
}

}  // namespace kest::window
