// Both gamepad layers over SDL with virtual game controllers: no pad, no
// display and no device access needed. The rumble callback records what
// reached the device.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "window/gamepad_layer.hpp"
#include "window/pad_input.hpp"
#include "window/sdl_pads.hpp"

namespace kest::window {
namespace {

// Holds one call of the rumble callback: the low- and high-frequency motor values.
struct RumbleCall {
  Uint16 low;
  Uint16 high;
};

// One virtual controller with every button and axis, attached for the
// length of its life.
class VirtualPad {
 public:
  // Builds an SDL virtual game controller with every button and axis. userdata is this, so the
  // capture-free callback can reach the instance, which is also why copying is deleted.
  explicit VirtualPad(const char* name) {
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    desc.userdata = this;
    // Having no captures lets the lambda convert to the plain function pointer SDL stores.
    // Returning 0 reports success.
    desc.Rumble = [](void* self, Uint16 low, Uint16 high) {
      static_cast<VirtualPad*>(self)->rumbles.push_back({low, high});
      return 0;
    };
    int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    // The instance id is kept because device indexes shift as other pads come and go. detach finds
    // its device again by this id.
    id_ = SDL_JoystickGetDeviceInstanceID(index);
    joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(joystick_, nullptr) << SDL_GetError();
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;
  ~VirtualPad() { detach(); }

  void button(SDL_GameControllerButton b, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
  }
  void axis(SDL_GameControllerAxis a, Sint16 value) {
    SDL_JoystickSetVirtualAxis(joystick_, a, value);
  }
  // Calling detach twice is harmless because joystick_ is cleared. The destructor calls it too.
  void detach() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
    }
  }

  std::vector<RumbleCall> rumbles;

 private:
  SDL_JoystickID id_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

class SdlPadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HIDAPI joystick drivers are turned off before the subsystem starts, so only plain joysticks
    // are enumerated.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    // A real joystick would shift the counts and slots the tests expect.
    if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is connected";
  }
  // Each test starts and stops the subsystem, so its pads do not carry into the next test.
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
};

TEST_F(SdlPadsTest, GamepadLayerNamesSignsTriggersAndStart) {
  VirtualPad pad("Virtual One");
  GamepadLayer layer;
  layer.poll();
  pad.button(SDL_CONTROLLER_BUTTON_X, true);
  pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
  // On SDL, -32767 on left Y is pushed up, and the layer reports it as ly 1.0.
  pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // pushed up
  layer.poll();
  EXPECT_TRUE(layer.button("x"));  // the left face button
  EXPECT_FALSE(layer.button("y"));
  EXPECT_TRUE(layer.button("l1"));
  EXPECT_FALSE(layer.button("l2"));
  EXPECT_FLOAT_EQ(layer.axis("ly"), 1.0f);
  EXPECT_EQ(layer.any(), true);

  // The virtual trigger's full joystick range maps onto 0..1.
  float trigger[] = {0.73f, 0.76f, 0.67f, 0.64f, 0.79f};
  bool held[] = {false, true, true, false, true};
  for (int i = 0; i < 5; ++i) {
    // Maps 0..1 onto -32768..32767; for example, 0.76 * 65535 - 32768 = 17038. The hysteresis
    // matches the fake: 0.73 is up, 0.76 presses, 0.67 is held, 0.64 releases and 0.79 presses.
    // EXPECT_NEAR absorbs the truncation.
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, static_cast<Sint16>(trigger[i] * 65535 - 32768));
    layer.poll();
    EXPECT_EQ(layer.button("r2"), held[i]) << trigger[i];
    EXPECT_NEAR(layer.axis("r2"), trigger[i], 0.001);
  }
  pad.button(SDL_CONTROLLER_BUTTON_START, true);
  layer.poll();
  EXPECT_TRUE(layer.start_pressed());
  layer.poll();
  EXPECT_FALSE(layer.start_pressed());
}

TEST_F(SdlPadsTest, ActivePadFollowsTheLastSender) {
  VirtualPad one("Virtual One");
  VirtualPad two("Virtual Two");
  GamepadLayer layer;
  // list() already shows both pads before any poll.
  EXPECT_EQ(layer.list(),
            "1: \"Virtual One\" connected=true rumble=true map=SdlMappings\n"
            "2: \"Virtual Two\" connected=true rumble=true map=SdlMappings\n");
  one.button(SDL_CONTROLLER_BUTTON_A, true);
  layer.poll();
  EXPECT_TRUE(layer.button("a"));
  two.button(SDL_CONTROLLER_BUTTON_B, true);
  layer.poll();
  EXPECT_TRUE(layer.button("b"));
  EXPECT_FALSE(layer.button("a"));
}

TEST_F(SdlPadsTest, ListWithoutPadsIsTheHint) {
  GamepadLayer layer;
  std::string text = layer.list();
  EXPECT_EQ(text.front(), '(');
  // The no-pad hint never mentions SDL.
  EXPECT_EQ(text.find("SDL"), std::string::npos);
}

TEST_F(SdlPadsTest, RumbleReachesTheDeviceAndThePollStopsIt) {
  VirtualPad pad("Virtual One");
  GamepadLayer layer;
  layer.poll();
  // On SDL the weak motor is the high-frequency one, so low is 0 and high is 65535.
  layer.rumble(2.0f, -1.0f, 120);  // weak (high-frequency) motor full
  ASSERT_EQ(pad.rumbles.size(), 1u);
  EXPECT_EQ(pad.rumbles[0].low, 0);
  EXPECT_EQ(pad.rumbles[0].high, 65535);
  // A poll right after starting the rumble sends no stop.
  layer.poll();
  EXPECT_EQ(pad.rumbles.size(), 1u);
  // 180 ms passes the 170 ms end, so the next poll sends a zero rumble.
  std::this_thread::sleep_for(std::chrono::milliseconds(180));
  layer.poll();
  ASSERT_GE(pad.rumbles.size(), 2u);
  EXPECT_EQ(pad.rumbles.back().low, 0);
  EXPECT_EQ(pad.rumbles.back().high, 0);
}

TEST_F(SdlPadsTest, RumbleEndsWithoutAnyGamepadPoll) {
  VirtualPad pad("Virtual One");
  GamepadLayer layer;
  layer.poll();
  layer.rumble(1.0f, 1.0f, 50);
  ASSERT_EQ(pad.rumbles.size(), 1u);
  // Once the duration handed to the device has run out, SDL's own pump sends the zero call with no
  // layer poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  SDL_PumpEvents();  // any pump, e.g. the window's present
  ASSERT_EQ(pad.rumbles.size(), 2u);
  EXPECT_EQ(pad.rumbles.back().low, 0);
}

TEST_F(SdlPadsTest, PadInputSlotsSignsAndFifthPad) {
  auto first = std::make_unique<VirtualPad>("P1");
  VirtualPad second("P2");
  PadInput input(open_sdl_pads().backend);
  EXPECT_EQ(input.poll(), 2u);
  // PadInput negates Y, so up reads -1.0. 16384 on right X is about 0.5.
  first->axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // up
  first->axis(SDL_CONTROLLER_AXIS_RIGHTX, 16384);
  second.button(SDL_CONTROLLER_BUTTON_Y, true);
  input.poll();
  EXPECT_FLOAT_EQ(input.record(0)->ly, -1.0f);
  EXPECT_NEAR(input.record(0)->rx, 0.5f, 1e-4);
  EXPECT_TRUE(input.button_down(1, 3));

  // The detached pad frees slot 0, and the next attach takes it back.
  first->detach();
  EXPECT_EQ(input.poll(), 1u);
  EXPECT_FALSE(input.slot_connected(0));
  VirtualPad again("P1 again");
  EXPECT_EQ(input.poll(), 2u);
  EXPECT_TRUE(input.slot_connected(0));

  VirtualPad third("P3");
  VirtualPad fourth("P4");
  VirtualPad fifth("P5");
  // All five pads are counted, but the fifth pad's A reaches none of the four slots.
  EXPECT_EQ(input.poll(), 5u);
  EXPECT_TRUE(input.slot_connected(4));
  fifth.button(SDL_CONTROLLER_BUTTON_A, true);
  input.poll();
  for (std::uint64_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(input.button_down(slot, 0));
}

// A layer and a PadInput run on the same SDL, and each sees the press. The layer's poll pumps
// first, yet PadInput still gets the event.
TEST_F(SdlPadsTest, TwoLayersEachSeeEveryEvent) {
  VirtualPad pad("Virtual One");
  GamepadLayer layer;
  PadInput input(open_sdl_pads().backend);
  layer.poll();
  input.poll();
  pad.button(SDL_CONTROLLER_BUTTON_A, true);
  layer.poll();  // pumps SDL first
  input.poll();
  EXPECT_TRUE(layer.button("a"));
  EXPECT_TRUE(input.button_down(0, 0));
}

}  // namespace
}  // namespace kest::window
