// SDL's keys in the shell's codes, and key and wheel events through the SDL
// shell under the dummy video driver: held keys, typing with shift, SDL's own
// repeats ignored, and the wheel's sign.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "env_guard.hpp"
#include "window/pacing.hpp"
#include "window/sdl_keys.hpp"
#include "window/sdl_shell.hpp"

namespace kest::window {
namespace {

// sdl_key_code maps a key and scancode into the shell's numbering: digits 0..9, then letters from
// 10 (z is 35). For keycodes outside ASCII the scancode decides, so 0xE9 on the 2 key gives 2,
// while 0xFC on the left bracket gives 255.
TEST(SdlKeys, CodesFollowTheShellOrder) {
  struct Row {
    SDL_Keycode key;
    SDL_Scancode scancode;
    int code;
  } rows[] = {
      {SDLK_0, SDL_SCANCODE_0, 0},
      {SDLK_a, SDL_SCANCODE_A, 10},
      {SDLK_z, SDL_SCANCODE_Z, 35},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 51},
      {SDLK_UP, SDL_SCANCODE_UP, 54},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 55},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, 65},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 69},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 70},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 77},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 83},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 86},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 100},
      {SDLK_RALT, SDL_SCANCODE_RALT, 103},
      // A layout whose key gives another character keeps the US place.
      {0xFC, SDL_SCANCODE_LEFTBRACKET, 255},
      {0xE9, SDL_SCANCODE_2, 2},
      {SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 80},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(sdl_key_code(row.key, row.scancode), row.code) << row.key;
  }
}

class SdlKeyEventsTest : public ::testing::Test {
 protected:
  // The dummy video and software render drivers let the shell open a window without a display.
  SdlKeyEventsTest() {
    env_.set("SDL_VIDEODRIVER", "dummy");
    env_.set("SDL_RENDER_DRIVER", "software");
  }
  // Events are pushed straight into SDL's queue and addressed to the shell's window, so the next
  // update reads them.
  void key(SDL_Keycode sym, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = sym;
    event.key.repeat = repeat ? 1 : 0;
    event.key.windowID = window_id();
    SDL_PushEvent(&event);
  }
  // The window is looked up through keyboard focus, then id 1, then 0 when no window exists.
  Uint32 window_id() {
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetWindowFromID(1);
    return window ? SDL_GetWindowID(window) : 0;
  }
  EnvGuard env_;
  std::vector<std::uint32_t> frame_ = std::vector<std::uint32_t>(64 * 48);
};

TEST_F(SdlKeyEventsTest, KeysTypingAndWheel) {
  ShellOpen made = open_sdl_shell("kest keys", 64, 48, windowed_settings());
  ASSERT_NE(made.shell, nullptr) << made.error;
  Shell& shell = *made.shell;
  // Uncapped, so update never sleeps in the test.
  shell.set_update_interval(kUncappedInterval);
  ASSERT_EQ(shell.update(frame_, 64, 48), std::nullopt);

  // Shift is held around h, so the press types 'H'. The second i carries SDL's repeat flag and is
  // ignored, which leaves "Hi".
  key(SDLK_LSHIFT, true);
  key(SDLK_h, true);
  key(SDLK_h, false);
  key(SDLK_LSHIFT, false);
  key(SDLK_i, true);
  key(SDLK_i, true, true);  // the system's repeat: ignored
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = window_id();
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1;
  // With the flipped direction, a y of 1 is reported as -1.
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_PushEvent(&wheel);
  ASSERT_EQ(shell.update(frame_, 64, 48), std::nullopt);
  std::string typed;
  for (const KeyPress& p : shell.keyboard().presses()) {
    if (auto c = key_to_char(p.key, p.shift)) typed += *c;
  }
  EXPECT_EQ(typed, "Hi");
  // In the shell's numbering, 18 is i (still held) and 17 is h. h was released in the same update,
  // yet went_down still reports it.
  EXPECT_TRUE(shell.keyboard().held(18));
  EXPECT_FALSE(shell.keyboard().held(17));
  EXPECT_TRUE(shell.keyboard().went_down(17));
  EXPECT_EQ(shell.wheel().y, -1.0f);  // flipped: towards the user
  // The next update starts empty: no presses and no wheel.
  ASSERT_EQ(shell.update(frame_, 64, 48), std::nullopt);
  EXPECT_TRUE(shell.keyboard().presses().empty());
  EXPECT_EQ(shell.wheel().y, 0.0f);
}

}  // namespace
}  // namespace kest::window
