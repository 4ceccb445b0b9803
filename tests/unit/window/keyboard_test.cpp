// Key names and characters, and the keyboard state of a fake window over its
// pumps: held versus just pressed, quick taps, the repeat timing, typing
// order and shift, and the mouse ray.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "window/fake_shell.hpp"
#include "window/keys.hpp"
#include "window/mouse_ray.hpp"

namespace kest::window {
namespace {

// Lookup is exact and case-sensitive, so capitalised names, unknown names and near misses all give
// 255. Short and long spellings such as lctrl and rightctrl, or kp0 and numpad9, are both
// accepted.
TEST(KeyNames, TableIsExactAndLowerCase) {
  struct Row {
    const char* name;
    int code;
  } rows[] = {
      {"0", 0},          {"9", 9},
      {"a", 10},         {"z", 35},
      {"up", 54},        {"down", 51},
      {"left", 52},      {"right", 53},
      {"backspace", 66}, {"enter", 69},
      {"escape", 70},    {"pagedown", 74},
      {"pageup", 75},    {"space", 77},
      {"tab", 78},       {"leftshift", 82},
      {"rshift", 83},    {"lctrl", 84},
      {"rightctrl", 85}, {"lalt", 102},
      {"rightalt", 103}, {"kp0", 86},
      {"numpad9", 95},   {"kp/", 97},
      {"numpad*", 98},   {"kp-", 99},
      {"numpad+", 100},  {"A", 255},
      {"Enter", 255},    {"return", 255},
      {"", 255},         {"f1", 255},
      {"numpad10", 255}, {"rightshiftx", 255},
      {"comma", 255},
  };
  for (const Row& row : rows) EXPECT_EQ(key_from_name(row.name), row.code) << row.name;
}

// Every name in the table fits in ten characters and maps to a real key.
TEST(KeyNames, EveryNameIsShortAndNamesAKey) {
  for (const KeyName& row : key_names()) {
    EXPECT_LE(row.name.size(), 10u);
    EXPECT_NE(row.code, kNoKey);
  }
}

// key_to_char follows the US layout: shift turns digits into the symbols above them and letters
// into capitals, and space stays a space. Keys without a character give nullopt.
TEST(KeyChars, UsLayoutWithShift) {
  struct Row {
    KeyCode key;
    char plain;
    char shifted;
  } rows[] = {{0, '0', ')'},   {2, '2', '@'},  {9, '9', '('},   {10, 'a', 'A'}, {35, 'z', 'Z'},
              {55, '\'', '"'}, {56, '`', '~'}, {57, '\\', '|'}, {58, ',', '<'}, {59, '=', '+'},
              {60, '[', '{'},  {61, '-', '_'}, {62, '.', '>'},  {63, ']', '}'}, {64, ';', ':'},
              {65, '/', '?'},  {77, ' ', ' '}};
  for (const Row& row : rows) {
    EXPECT_EQ(key_to_char(row.key, false), row.plain) << int(row.key);
    EXPECT_EQ(key_to_char(row.key, true), row.shifted) << int(row.key);
  }
  for (KeyCode none : {KeyCode{66}, KeyCode{69}, KeyCode{78}, KeyCode{86}, KeyCode{254}}) {
    EXPECT_EQ(key_to_char(none, false), std::nullopt) << int(none);
  }
}

class KeyboardTest : public ::testing::Test {
 protected:
  // One pump after `step` of time, with these key events.
  void pump(std::vector<std::pair<KeyCode, bool>> events = {},
            std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
    clock_.advance(step);
    shell_.script().key_events = std::move(events);
    // A 1 x 1 frame is enough here, because the update runs only for its input pump and must not
    // report a failure.
    ASSERT_EQ(shell_.update(pixel_, 1, 1), std::nullopt);
  }
  // Turns the presses of the latest pump into text, each with the shift state of its own moment,
  // and skips keys that have no character.
  std::string typed() const {
    std::string out;
    for (const KeyPress& p : shell_.keyboard().presses()) {
      if (auto c = key_to_char(p.key, p.shift)) out += *c;
    }
    return out;
  }
  const KeyboardState& keys() const { return shell_.keyboard(); }

  // These are declared before shell_ because members are built in declaration order and shell_ is
  // built from both.
  FakeClock clock_;
  FakeRecord record_;
  FakeShell shell_{clock_, record_};
  std::vector<std::uint32_t> pixel_{0};
};

// held_time is 0 on the pump that presses the key, grows with each 10 ms step to 0.03 after three
// more pumps, and reads -1 once the key is released.
TEST_F(KeyboardTest, JustPressedOnceHeldThroughout) {
  pump({{10, true}});
  EXPECT_TRUE(keys().held(10));
  EXPECT_TRUE(keys().went_down(10));
  EXPECT_EQ(keys().held_time(10), 0.0);
  for (int i = 0; i < 3; ++i) {
    pump();
    EXPECT_TRUE(keys().held(10));
    EXPECT_FALSE(keys().went_down(10));
  }
  EXPECT_NEAR(keys().held_time(10), 0.03, 1e-9);
  pump({{10, false}});
  EXPECT_FALSE(keys().held(10));
  EXPECT_EQ(keys().held_time(10), -1.0);
}

// A press and release within one pump still counts as gone down, though the key ends up not held.
TEST_F(KeyboardTest, QuickTapWithinOnePumpStillCounts) {
  pump({{69, true}, {69, false}});
  EXPECT_FALSE(keys().held(69));
  EXPECT_TRUE(keys().went_down(69));
  pump();
  EXPECT_FALSE(keys().went_down(69));
}

// With 10 ms pumps, the first repeat comes 250 ms after the press, and later repeats follow every
// 50 ms, at 300, 350 and 400.
TEST_F(KeyboardTest, RepeatAfterQuarterSecondThenEveryFiftieth) {
  pump({{10, true}});  // t = 0
  std::vector<int> typed_at;
  for (int ms = 10; ms <= 400; ms += 10) {
    pump();
    if (!keys().presses().empty()) typed_at.push_back(ms);
  }
  EXPECT_EQ(typed_at, (std::vector<int>{250, 300, 350, 400}));
}

// A 600 ms gap spans several repeat intervals, yet the pump adds only one press.
TEST_F(KeyboardTest, SlowFramesRepeatOncePerPump) {
  pump({{10, true}});
  pump({}, std::chrono::milliseconds(600));
  EXPECT_EQ(keys().presses().size(), 1u);
}

TEST_F(KeyboardTest, TypingKeepsArrivalOrderAndShiftOfItsMoment) {
  // "Hello" typed within one pump, shift only around the H.
  pump({{82, true},
        {17, true},
        {17, false},
        {82, false},
        {14, true},
        {14, false},
        {21, true},
        {21, false},
        {21, true},
        {21, false},
        {24, true},
        {24, false}});
  // Shift is released before the e goes down, so only the H is a capital.
  EXPECT_EQ(typed(), "Hello");
}

// Right shift pressed in an earlier pump still applies, so 2 gives @ and 55 gives a double quote.
TEST_F(KeyboardTest, ShiftHeldOverPumpsShiftsDigitsAndQuote) {
  pump({{83, true}});
  pump({{2, true}, {55, true}});
  EXPECT_EQ(typed(), "@\"");
}

// mouse_ray returns six floats: the origin at the target, then a direction. At the window centre,
// the direction is the camera axis built from yaw and pitch.
TEST(MouseRay, WindowCentreLooksAlongTheCameraAxis) {
  RayCamera camera;
  float yaw = 0.5f;
  float pitch = 0.3f;
  camera.cos_yaw = std::cos(yaw);
  camera.sin_yaw = std::sin(yaw);
  camera.cos_pitch = std::cos(pitch);
  camera.sin_pitch = std::sin(pitch);
  camera.centre_x = 400;
  camera.centre_y = 300;
  camera.focal = 600;
  camera.target_x = 1;
  camera.target_y = 2;
  camera.target_z = 3;
  auto ray = mouse_ray(camera, 400, 300);
  EXPECT_EQ(ray[0], 1.0f);
  EXPECT_EQ(ray[1], 2.0f);
  EXPECT_EQ(ray[2], 3.0f);
  EXPECT_NEAR(ray[3], std::sin(yaw) * std::cos(pitch), 1e-6);
  EXPECT_NEAR(ray[4], std::sin(pitch), 1e-6);
  EXPECT_NEAR(ray[5], std::cos(yaw) * std::cos(pitch), 1e-6);
  // A point right of centre turns the ray towards +x of the view.
  auto right = mouse_ray(RayCamera{1, 0, 1, 0, 400, 300, 600}, 1000, 300);
  EXPECT_NEAR(right[3], std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(right[5], std::sqrt(0.5f), 1e-6);
}

}  // namespace
}  // namespace kest::window
