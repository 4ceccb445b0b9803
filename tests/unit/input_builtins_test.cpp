// Keyboard, mouse, text and gamepad builtins on fake windows and scripted
// pads: key names through key_down/key_pressed, the Enter fallback to the pad
// Start edge, typing with shift and its 240-character stop, the focus
// hold-off, the wheel, the mouse ray, and the pad builtins' argument rules.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "builtins/gamepad/gamepad_service.hpp"
#include "window/fake_pads.hpp"
#include "window_builtins_fixture.hpp"

namespace kest {
namespace {

using window::PadButton;

// A window-builtins fixture whose gamepad service reads the scripted pads in pads_ rather than
// real devices. Tests open a window before any frame() or shell() call.
class InputBuiltinsTest : public WindowBuiltinsTest {
 protected:
  // The service is fetched from in_, so every pad builtin the tests call goes through these hooks.
  // open_pads hands back the backend of pads_, and the clock points at the fixture's clock_.
  InputBuiltinsTest() {
    builtins::GamepadService& pads = builtins::gamepad_service(in_);
    pads.open_pads = [this] { return pads_.backend(); };
    pads.clock = &clock_;
  }
  // The layers go before the scripted pads they read.
  ~InputBuiltinsTest() override {
    builtins::GamepadService& pads = builtins::gamepad_service(in_);
    pads.layer.borrow_mut()->reset();
    pads.pads.borrow_mut()->reset();
  }
  window::FakeShell& shell() { return fakes_.last(); }
  // Presents one frame whose pump reports these key events.
  void frame(std::vector<std::pair<window::KeyCode, bool>> keys = {}) {
    // This replaces the previous script rather than adding to it. A bare frame() therefore reports
    // no key changes, and keys held earlier stay down.
    shell().script().key_events = std::move(keys);
    ok("present");
  }
  bool truth(std::string_view name, ValueList args = {}) {
    Value v = ok(name, std::move(args));
    // A result that is not a Bool counts as false. A builtin that answers with a number cannot
    // pass an EXPECT_TRUE here.
    return v.is(ValueKind::Bool) && v.truth();
  }

  window::FakePads pads_;
};

TEST_F(InputBuiltinsTest, KeyNamesAreExact) {
  ok("open_window", {num(320), num(200)});
  frame({{10, true}});
  // Names are case-sensitive, so "A" misses. A call with no name answers false.
  EXPECT_TRUE(truth("key_down", {text("a")}));
  EXPECT_FALSE(truth("key_down", {text("A")}));
  EXPECT_TRUE(truth("key_pressed", {text("a")}));
  EXPECT_FALSE(truth("key_down", {}));
  // With no events the key is still down, but key_pressed is an edge and holds for one frame only.
  frame();
  EXPECT_TRUE(truth("key_down", {text("a")}));
  EXPECT_FALSE(truth("key_pressed", {text("a")}));
  frame({{69, true}});
  // Without a pad only "enter" names this key. The next test shows both names answering to the
  // pad's Start.
  EXPECT_TRUE(truth("key_pressed", {text("enter")}));
  EXPECT_FALSE(truth("key_pressed", {text("return")}));  // no pad
  EXPECT_FALSE(truth("key_down", {text("return")}));
}

TEST_F(InputBuiltinsTest, EnterAndReturnFollowThePadStartEdge) {
  // Polling once before the press gives the next poll a change to report as an edge.
  window::PadId pad = pads_.attach();
  ok("gamepad_poll");
  pads_.button(pad, PadButton::start, true);
  ok("gamepad_poll");
  // No window at all: only the pad answers.
  EXPECT_TRUE(truth("key_pressed", {text("enter")}));
  EXPECT_TRUE(truth("key_pressed", {text("return")}));
  EXPECT_FALSE(truth("key_pressed", {text("a")}));
  // Start is still held, so this poll sees no new edge and the Enter fallback goes quiet.
  ok("gamepad_poll");
  EXPECT_FALSE(truth("key_pressed", {text("enter")}));
}

TEST_F(InputBuiltinsTest, FocusRegainHoldsKeysAndButtonsOffForFourFrames) {
  ok("open_window", {num(320), num(200)});
  shell().script().left = true;
  // While the window is inactive, this frame's key event is not reported.
  shell().script().active = false;
  frame({{10, true}});
  EXPECT_FALSE(truth("key_down", {text("a")}));  // no focus
  shell().script().active = true;
  std::vector<bool> seen;
  for (int i = 0; i < 6; ++i) {
    frame();
    // Both the held key and the scripted mouse button must read down. The hold-off is shown to
    // cover keys and the mouse alike.
    seen.push_back(truth("key_down", {text("a")}) && truth("mouse_down"));
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false, true, true}));
}

TEST_F(InputBuiltinsTest, TypingWithShiftBackspaceAndTheLimit) {
  ok("open_window", {num(320), num(200)});
  // The first key stays down while the next two are pressed, so those two come out shifted. The
  // last key is pressed after all three are released, giving the three characters checked below.
  frame({{82, true}, {2, true}, {55, true}, {82, false}, {2, false}, {55, false}, {10, true}});
  EXPECT_EQ(ok("text_poll").text(), "@\"a");
  EXPECT_EQ(ok("text_poll").text(), "@\"a");  // one pump is typed once
  // One press of 66 removes the last character, so "@\"a" becomes "@\"".
  frame({{10, false}, {66, true}, {66, false}});
  EXPECT_EQ(ok("text_poll").text(), "@\"");
  ok("text_clear");
  // Each frame types one character, and polling drains it. Of the 300 presses, only the first 240
  // land.
  for (int i = 0; i < 300; ++i) {
    frame({{11, true}, {11, false}});
    ok("text_poll");
  }
  EXPECT_EQ(ok("text_get").text().size(), 240u);
  // Removal still works at the limit, taking 240 down to 239.
  frame({{66, true}, {66, false}});
  EXPECT_EQ(ok("text_poll").text().size(), 239u);
  // text_set is not held to the limit. Typing then adds nothing to the 300 characters.
  ok("text_set", {Value::str(std::string(300, 'x'))});
  frame({{12, true}});
  EXPECT_EQ(ok("text_poll").text(), std::string(300, 'x'));
  ok("text_clear");
  // Removing from empty text leaves it empty, with no error.
  frame({{66, true}});
  EXPECT_EQ(ok("text_poll").text(), "");
}

TEST_F(InputBuiltinsTest, WithoutAWindowEverythingIsNeutral) {
  // Text set and polled round-trips even with no window, while mouse and key queries read zero or
  // false.
  ok("text_set", {text("kept")});
  EXPECT_EQ(ok("text_poll").text(), "kept");
  EXPECT_EQ(ok("mouse_x").num(), 0);
  EXPECT_EQ(ok("mouse_scroll").num(), 0);
  EXPECT_FALSE(truth("mouse_down_right"));
  EXPECT_FALSE(truth("key_down", {text("a")}));
  // The ray runs from the target along the camera axis.
  Value ray = ok("mouse_ray");
  ASSERT_EQ(ray.items().size(), 6u);
  EXPECT_EQ(ray.items()[5].num(), 1.0);
}

TEST_F(InputBuiltinsTest, WheelIsVerticalOnlyAndRayAtCentre) {
  ok("open_window", {num(400), num(300)});
  // A horizontal-only wheel move reports 0 scroll.
  shell().script().wheel = {3, 0};
  shell().script().mouse = window::MousePosition{200, 150};
  frame();
  EXPECT_EQ(ok("mouse_scroll").num(), 0);
  // Vertical motion is reported with its sign, so -2 stays -2.
  shell().script().wheel = {0, -2};
  frame();
  EXPECT_EQ(ok("mouse_scroll").num(), -2);
  // The mouse sits at the centre of the 400 by 300 window. The last three items of the ray are
  // then 0, 0, 1, the same axis the windowless ray ends with.
  Value ray = ok("mouse_ray");
  const ValueList& r = ray.items();
  EXPECT_EQ(r[3].num(), 0.0);
  EXPECT_EQ(r[4].num(), 0.0);
  EXPECT_EQ(r[5].num(), 1.0);
  EXPECT_EQ(ok("mouse_x").num(), 200);
}

TEST_F(InputBuiltinsTest, PadBuiltinsArgumentsAndSlots) {
  EXPECT_EQ(ok("pad_count").num(), 0);
  EXPECT_FALSE(truth("pad_connected", {num(0)}));
  // With no pad attached, queries answer false or 0 instead of failing.
  EXPECT_EQ(ok("gamepad_lx", {num(0)}).num(), 0);
  window::PadId pad = pads_.attach();
  // pad_poll answers the number of pads it now sees.
  EXPECT_EQ(ok("pad_poll").num(), 1);
  // Slot numbers 256 and, further down, -3 both reach the single attached pad, while slot 1 does
  // not.
  EXPECT_TRUE(truth("pad_connected", {num(256)}));
  EXPECT_FALSE(truth("pad_connected", {num(1)}));
  pads_.button(pad, PadButton::start, true);
  pads_.axis(pad, window::PadAxis::left_y, 0.5f);
  ok("pad_poll");
  // Here button names ignore case, and "options" answers for the Start button. An unknown name
  // reads false.
  EXPECT_TRUE(truth("pad_pressed", {num(0), text("START")}));
  EXPECT_TRUE(truth("pad_button", {num(0), text("options")}));
  EXPECT_FALSE(truth("pad_button", {num(256), text("start")}));
  EXPECT_FALSE(truth("pad_button", {num(0), text("nothing")}));
  // A left_y of 0.5 reads back as -0.5, so the vertical axis is flipped.
  EXPECT_EQ(ok("gamepad_ly", {num(0)}).num(), -0.5);
  EXPECT_EQ(ok("pad_ly", {num(-3)}).num(), -0.5);
  ok("pad_poll");
  EXPECT_FALSE(truth("pad_pressed", {num(0), text("start")}));
  // Rumble answers Unit, and a text where a number belongs is an error.
  EXPECT_TRUE(ok("pad_rumble", {num(0), num(1), num(1)}).is(ValueKind::Unit));
  EXPECT_NE(error("pad_rumble", {num(0), text("strong")}), "");
}

TEST_F(InputBuiltinsTest, GamepadBuiltinsAnswerNumbers) {
  // With no pads, gamepad_list still answers a text, starting with '('.
  EXPECT_EQ(ok("gamepad_any").num(), 0);
  EXPECT_EQ(ok("gamepad_list").text().front(), '(');
  window::PadId pad = pads_.attach("Pad");
  ok("gamepad_poll");
  EXPECT_EQ(ok("gamepad_any").num(), 0);  // connected, but no listed button held
  pads_.button(pad, PadButton::north, true);
  ok("gamepad_poll");
  EXPECT_EQ(ok("gamepad_any").num(), 1);
  // Unlike the pad_ builtins, gamepad_button names are case-sensitive.
  EXPECT_EQ(ok("gamepad_button", {text("y")}).num(), 1);
  EXPECT_EQ(ok("gamepad_button", {text("Y")}).num(), 0);
  // With no duration given, the rumble lasts 250 ms. A duration of -5 ends as 50 ms.
  ok("gamepad_rumble", {num(1), num(1)});
  ASSERT_EQ(pads_.rumbles.size(), 1u);
  EXPECT_EQ(pads_.rumbles[0].ms, 250u);
  ok("gamepad_rumble", {num(1), num(1), num(-5)});
  EXPECT_EQ(pads_.rumbles.back().ms, 50u);
  ok("gamepad_rumble", {num(1), num(0), num(300)});  // weak, strong, milliseconds
  // A strength of 1 becomes 65535 and 0 becomes 0.
  EXPECT_EQ(pads_.rumbles.back().weak, 65535u);
  EXPECT_EQ(pads_.rumbles.back().strong, 0u);
  EXPECT_EQ(pads_.rumbles.back().ms, 350u);  // as above: 50 more than asked
  EXPECT_NE(error("gamepad_rumble", {text("loud")}), "");
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// A virtual game controller through SDL: its Start button confirms Enter.
TEST_F(WindowBuiltinsTest, VirtualPadStartConfirmsEnter) {
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  // A real device would sit beside the virtual one and could answer the polls. The subsystem is
  // shut down first, so the skip leaves SDL as it found it.
  if (SDL_NumJoysticks() > 0) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    GTEST_SKIP() << "a real joystick is connected";
  }
  SDL_VirtualJoystickDesc desc;
  // Zeroing the descriptor leaves every field not set below empty.
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "Virtual Pad";
  int index = SDL_JoystickAttachVirtualEx(&desc);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  // Polling before the press makes the Start press below a fresh edge.
  ok("gamepad_poll");
  EXPECT_FALSE(ok("key_pressed", {text("enter")}).truth());
  SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
  ok("gamepad_poll");
  EXPECT_TRUE(ok("key_pressed", {text("enter")}).truth());
  EXPECT_TRUE(ok("key_pressed", {text("return")}).truth());
  EXPECT_EQ(ok("gamepad_button", {text("start")}).num(), 1);
  ok("gamepad_poll");
  EXPECT_FALSE(ok("key_pressed", {text("enter")}).truth());
  // Teardown runs in reverse order: the handle is closed, the virtual device detached, then the
  // subsystem quit.
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace
}  // namespace kest
