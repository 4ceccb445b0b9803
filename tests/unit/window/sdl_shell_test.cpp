// The SDL shell under SDL's dummy video driver (no display needed), and the
// error texts when no display can be opened.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "env_guard.hpp"
#include "window/pacing.hpp"
#include "window/sdl_shell.hpp"
#include "window/window.hpp"

namespace kest::window {
namespace {

class SdlShellTest : public ::testing::Test {
 protected:
  // The driver variables are set in the constructor, before any test body calls open_sdl_shell, so
  // SDL starts on the dummy video driver with the software renderer and needs no display.
  SdlShellTest() {
    env_.set("SDL_VIDEODRIVER", "dummy");
    env_.set("SDL_RENDER_DRIVER", "software");
  }

  // Opens a window and pumps once, so that pushed events can follow.
  std::unique_ptr<Shell> open(std::uint64_t width = 1360, std::uint64_t height = 820) {
    // An empty error string means success; frame_ is only sized when a shell came back, and it
    // holds width*height pixels so that update calls get a buffer matching the window.
    ShellOpen made = open_sdl_shell("kest test", width, height, windowed_settings());
    EXPECT_EQ(made.error, "");
    if (made.shell) frame_.assign(width * height, 0x00336699);
    return std::move(made.shell);
  }
  // Pushed events only queue in SDL; the shell sees them at its next update, which pumps the
  // queue.
  void push_window_event(Uint8 which) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = which;
    event.window.windowID = window_id();
    SDL_PushEvent(&event);
  }
  // Under the dummy driver the keyboard focus can be null, so window ID 1 is tried next; 0 is
  // returned when neither finds a window.
  Uint32 window_id() {
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetWindowFromID(1);
    return window ? SDL_GetWindowID(window) : 0;
  }

  EnvGuard env_;
  std::vector<std::uint32_t> frame_;
};

TEST_F(SdlShellTest, OpensAndPresents1360x820) {
  auto shell = open();
  ASSERT_NE(shell, nullptr);
  // The uncapped interval keeps these three updates from waiting on pacing.
  shell->set_update_interval(kUncappedInterval);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shell->update(frame_, 1360, 820), std::nullopt);
  EXPECT_TRUE(shell->is_open());
  EXPECT_TRUE(shell->is_active());
  EXPECT_FALSE(shell->escape_held());
  auto position = shell->mouse_position();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->x, 0.0f);
}

// The window's surface holds the frame: copied as it is at the window's
// size, stretched nearest-neighbour otherwise; the top byte is ignored.
TEST_F(SdlShellTest, ShowsTheFrameInTheWindowSurface) {
  auto shell = open(64, 48);
  ASSERT_NE(shell, nullptr);
  shell->set_update_interval(kUncappedInterval);
  SDL_Window* window = SDL_GetWindowFromID(window_id());
  ASSERT_NE(window, nullptr);
  // Reads the 32-bit word at (x, y) through the surface pitch and decodes it with SDL_GetRGB, so
  // the check holds whatever channel order the surface uses; the result is packed as 0xRRGGBB to
  // compare with a frame pixel's low 24 bits.
  auto surface_pixel = [&](int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    Uint32 word = 0;
    std::memcpy(&word, row + x * 4, 4);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(word, surface->format, &r, &g, &b);
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  };
  for (std::size_t i = 0; i < frame_.size(); ++i) {
    // The multiply spreads values so neighbouring pixels differ, and the top byte is forced to
    // 0xFF so that the comparison, which masks it off, shows it is ignored.
    frame_[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8);
  }
  ASSERT_EQ(shell->update(frame_, 64, 48), std::nullopt);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(surface_pixel(x, y), frame_[static_cast<std::size_t>(y * 64 + x)] & 0xFFFFFFu)
          << x << "," << y;
    }
  }
  std::vector<std::uint32_t> half(32 * 24);
  // At 32x24 each source pixel covers a 2x2 block of the 64x48 surface: surface pixel (5, 3) reads
  // half[1 * 32 + 2], which is half[34].
  for (std::size_t i = 0; i < half.size(); ++i) half[i] = static_cast<std::uint32_t>(i * 40503u);
  ASSERT_EQ(shell->update(half, 32, 24), std::nullopt);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(surface_pixel(x, y), half[static_cast<std::size_t>(y / 2 * 32 + x / 2)] & 0xFFFFFFu)
          << x << "," << y;
    }
  }
}

TEST_F(SdlShellTest, SmallBufferIsAnError) {
  auto shell = open(64, 48);
  ASSERT_NE(shell, nullptr);
  std::vector<std::uint32_t> small(64 * 47);
  // 64x47 gives 3008 pixels, fewer than the 3072 that 64x48 needs; 32x94 is exactly 3008, so the
  // same buffer then passes and is stretched.
  EXPECT_EQ(shell->update(small, 64, 48), "buffer of 3008 pixels is smaller than 64x48");
  // Another size than the window's is stretched over it.
  EXPECT_EQ(shell->update(small, 32, 94), std::nullopt);
}

TEST_F(SdlShellTest, EventsBecomeShellState) {
  auto shell = open(200, 100);
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ(shell->update(frame_, 200, 100), std::nullopt);

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  key.key.windowID = window_id();
  SDL_PushEvent(&key);
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = window_id();
  motion.motion.x = 500;  // beyond the window: clamped
  motion.motion.y = 40;
  SDL_PushEvent(&motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.windowID = window_id();
  button.button.button = SDL_BUTTON_LEFT;
  // Column 199 is the last of a 200-wide window, so the clamped motion and the button both leave
  // the pointer at x = 199.
  button.button.x = 199;
  button.button.y = 40;
  SDL_PushEvent(&button);
  push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(shell->escape_held());  // not before the pump
  EXPECT_EQ(shell->update(frame_, 200, 100), std::nullopt);
  EXPECT_TRUE(shell->escape_held());
  EXPECT_FALSE(shell->is_active());
  EXPECT_TRUE(shell->mouse_down(MouseButton::left));
  EXPECT_FALSE(shell->mouse_down(MouseButton::right));
  EXPECT_EQ(shell->mouse_position()->x, 199.0f);
  EXPECT_EQ(shell->mouse_position()->y, 40.0f);

  // The same key event is reused as a release; the focus and close events go into the same pump,
  // so the next update sees all three changes at once.
  key.type = SDL_KEYUP;
  SDL_PushEvent(&key);
  push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
  push_window_event(SDL_WINDOWEVENT_CLOSE);
  EXPECT_EQ(shell->update(frame_, 200, 100), std::nullopt);
  EXPECT_FALSE(shell->escape_held());
  EXPECT_TRUE(shell->is_active());
  EXPECT_FALSE(shell->is_open());
}

TEST_F(SdlShellTest, WarpMovesTheReportedPointer) {
  auto shell = open(200, 100);
  ASSERT_NE(shell, nullptr);
  // The warp shows up in the reported position only after the next update.
  shell->warp_mouse(192, 8);
  EXPECT_EQ(shell->update(frame_, 200, 100), std::nullopt);
  EXPECT_EQ(shell->mouse_position()->x, 192.0f);
  EXPECT_EQ(shell->mouse_position()->y, 8.0f);
}

TEST_F(SdlShellTest, TheWindowRecordOnSdl) {
  // A cap of "0" leaves presents unpaced, so these opens never wait.
  env_.set("KEST_FPS_CAP", "0");
  Window window;
  ASSERT_EQ(open_window(window, "kest", 1360, 820), std::nullopt);
  EXPECT_TRUE(window_is_open(window));
  EXPECT_EQ(window.width, 1360u);
  // Opening again replaces the window; the old one is released after.
  ASSERT_EQ(open_window(window, "kest", 640, 480, WindowKind::fullscreen), std::nullopt);
  EXPECT_EQ(window.width, 640u);
  EXPECT_TRUE(window_is_open(window));
}

TEST_F(SdlShellTest, BadSizesAreErrors) {
  // Both sizes fail the size check before any window is made: a zero side is empty, and 20000
  // exceeds the 16384 limit.
  EXPECT_EQ(open_sdl_shell("x", 0, 10, windowed_settings()).error, "window size 0x10 is empty");
  EXPECT_EQ(open_sdl_shell("x", 20000, 10, windowed_settings()).error,
            "window size 20000x10 is larger than 16384x16384");
}

TEST_F(SdlShellTest, NoDisplayGivesTheErrorText) {
  // With all three variables unset there is no display to try, and the text names both variables.
  env_.unset("SDL_VIDEODRIVER");
  env_.unset("DISPLAY");
  env_.unset("WAYLAND_DISPLAY");
  Window window;
  EXPECT_EQ(open_window(window, "kest", 1360, 820),
            "cannot open window: no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  EXPECT_FALSE(window_is_open(window));

  // DISPLAY now points at a display with no server behind it, so the x11 driver fails instead.
  env_.set("DISPLAY", ":97");  // no X server there
  EXPECT_EQ(open_window(window, "kest", 1360, 820), "cannot open window: x11 not available");

  env_.unset("DISPLAY");
  // The unknown driver name is echoed in the error, and the fullscreen kind changes the prefix.
  env_.set("SDL_VIDEODRIVER", "no-such-driver");
  EXPECT_EQ(open_window(window, "kest", 1360, 820, WindowKind::fullscreen),
            "cannot open fullscreen: no-such-driver not available");
  // A failed open leaves the record with no shell.
  EXPECT_EQ(window.shell, nullptr);
}

}  // namespace
}  // namespace kest::window
