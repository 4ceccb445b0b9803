// Both gamepad layers on scripted pads: names, stick signs, trigger
// hysteresis, the active pad, the Start edge, the list, rumble timing and
// stops, and the player slots across attach and detach.
#include <gtest/gtest.h>

#include <chrono>

#include "window/fake_pads.hpp"
#include "window/gamepad_layer.hpp"
#include "window/pad_input.hpp"

namespace kest::window {
namespace {

using std::chrono::milliseconds;

// The members are declared before layer_ because its initializer calls opener(), which captures
// this, and reads clock_. Setting fails_ makes the opener return nullptr, which simulates a
// backend that cannot start.
class GamepadLayerTest : public ::testing::Test {
 protected:
  PadOpener opener() {
    // fails_ is read on each call, so a test can flip it between polls.
    return [this] { return fails_ ? nullptr : pads_.backend(); };
  }
  FakePads pads_;
  FakeClock clock_;
  bool fails_ = false;
  GamepadLayer layer_{opener(), clock_};
};

TEST_F(GamepadLayerTest, ButtonNamesReadTheCommonLayout) {
  PadId pad = pads_.attach();
  layer_.poll();
  struct Row {
    const char* name;
    PadButton button;
  } rows[] = {{"a", PadButton::south},          {"b", PadButton::east},
              {"x", PadButton::west},           {"y", PadButton::north},
              {"l1", PadButton::left_shoulder}, {"r1", PadButton::right_shoulder},
              {"l3", PadButton::left_stick},    {"r3", PadButton::right_stick},
              {"select", PadButton::select},    {"start", PadButton::start},
              {"dup", PadButton::dpad_up},      {"ddown", PadButton::dpad_down},
              {"dleft", PadButton::dpad_left},  {"dright", PadButton::dpad_right}};
  // Each button is pressed alone, polled, then released and polled again. any() must report every
  // press except the stick clicks l3 and r3, which it may leave out.
  for (const Row& row : rows) {
    pads_.button(pad, row.button, true);
    layer_.poll();
    EXPECT_TRUE(layer_.button(row.name)) << row.name;
    EXPECT_TRUE(layer_.any() || row.button == PadButton::left_stick ||
                row.button == PadButton::right_stick)
        << row.name;
    pads_.button(pad, row.button, false);
    layer_.poll();
    EXPECT_FALSE(layer_.button(row.name)) << row.name;
  }
  // Names are the lower-case layer names only: neither upper case nor the PadButton names match.
  EXPECT_FALSE(layer_.button("A"));
  EXPECT_FALSE(layer_.button("south"));
}

// Until the first poll the layer is not created, so every read is false or zero even with a pad
// held.
TEST_F(GamepadLayerTest, NothingBeforeTheFirstPoll) {
  PadId pad = pads_.attach();
  pads_.button(pad, PadButton::south, true);
  EXPECT_FALSE(layer_.created());
  EXPECT_FALSE(layer_.button("a"));
  EXPECT_FALSE(layer_.any());
  EXPECT_EQ(layer_.axis("lx"), 0.0f);
}

// Walking the steps: 0.74 stays up, 0.75 presses, and 0.7 and 0.66 stay held while above two
// thirds. 0.65 releases and 0.8 presses again. The axis itself always reports the raw value.
TEST_F(GamepadLayerTest, TriggersPressAtThreeQuartersReleaseBelowTwoThirds) {
  PadId pad = pads_.attach();
  layer_.poll();
  float steps[] = {0.5f, 0.74f, 0.75f, 0.7f, 0.66f, 0.65f, 0.8f};
  bool held[] = {false, false, true, true, true, false, true};
  for (int i = 0; i < 7; ++i) {
    pads_.axis(pad, PadAxis::left_z, steps[i]);
    layer_.poll();
    EXPECT_EQ(layer_.button("l2"), held[i]) << steps[i];
    EXPECT_FLOAT_EQ(layer_.axis("l2"), steps[i]);
  }
}

// The layer passes the fake's left_y of 0.5 through unchanged, whereas PadInput negates the same
// input. Axis names are case-sensitive.
TEST_F(GamepadLayerTest, SticksReportUpAsPositive) {
  PadId pad = pads_.attach();
  pads_.axis(pad, PadAxis::left_y, 0.5f);
  pads_.axis(pad, PadAxis::right_x, -0.25f);
  layer_.poll();
  EXPECT_FLOAT_EQ(layer_.axis("ly"), 0.5f);
  EXPECT_FLOAT_EQ(layer_.axis("rx"), -0.25f);
  EXPECT_EQ(layer_.axis("LY"), 0.0f);
}

// The active pad is the one that last sent input, so pressing east on the second pad hides the
// first pad's held a.
TEST_F(GamepadLayerTest, ActivePadFollowsTheLastSenderButNotJitter) {
  PadId first = pads_.attach("one");
  PadId second = pads_.attach("two");
  layer_.poll();
  pads_.button(first, PadButton::south, true);
  layer_.poll();
  EXPECT_TRUE(layer_.button("a"));
  pads_.button(second, PadButton::east, true);
  layer_.poll();
  EXPECT_FALSE(layer_.button("a"));
  EXPECT_TRUE(layer_.button("b"));
  // An idle stick's tiny drift on the first pad does not take it back.
  pads_.axis(first, PadAxis::left_x, 0.004f);
  layer_.poll();
  EXPECT_TRUE(layer_.button("b"));
}

// start_pressed is true only on the poll that first sees the press. It fires again only after a
// release has been polled.
TEST_F(GamepadLayerTest, StartEdgeOncePerPress) {
  PadId pad = pads_.attach();
  layer_.poll();
  pads_.button(pad, PadButton::start, true);
  layer_.poll();
  EXPECT_TRUE(layer_.start_pressed());
  layer_.poll();
  EXPECT_FALSE(layer_.start_pressed());
  pads_.button(pad, PadButton::start, false);
  layer_.poll();
  pads_.button(pad, PadButton::start, true);
  layer_.poll();
  EXPECT_TRUE(layer_.start_pressed());
}

// With no pads the list is a single line in parentheses naming X-input. Otherwise there is one
// line per pad, numbered from 1, with the rumble flag taken from the second argument of attach.
TEST_F(GamepadLayerTest, ListsPadsOrSaysWhy) {
  std::string none = layer_.list();
  EXPECT_EQ(std::count(none.begin(), none.end(), '\n'), 1);
  EXPECT_EQ(none.front(), '(');
  EXPECT_NE(none.find("X-input"), std::string::npos);
  pads_.attach("Pad One");
  pads_.attach("Pad Two", false);
  layer_.poll();
  EXPECT_EQ(layer_.list(),
            "1: \"Pad One\" connected=true rumble=true map=SdlMappings\n"
            "2: \"Pad Two\" connected=true rumble=false map=SdlMappings\n");
}

// A failed open leaves the layer uncreated, and the next poll tries again.
TEST_F(GamepadLayerTest, FailedStartIsRetried) {
  fails_ = true;
  layer_.poll();
  EXPECT_FALSE(layer_.created());
  EXPECT_EQ(layer_.list().front(), '(');
  fails_ = false;
  layer_.poll();
  EXPECT_TRUE(layer_.created());
}

// Magnitudes are clamped to 0..1 and scaled to 65535 with truncation: 2.0 gives 65535, -1 gives 0,
// 0.5 gives 32767 and 0.25 gives 16383. The device gets the request plus 50 ms (120 gives 170, 0
// gives 50). The layer's own stop comes on the first poll at or after that end.
TEST_F(GamepadLayerTest, RumbleMagnitudesDurationAndStop) {
  PadId pad = pads_.attach();
  layer_.poll();
  layer_.rumble(2.0f, -1.0f, 120);  // weak full, strong off
  ASSERT_EQ(pads_.rumbles.size(), 1u);
  EXPECT_EQ(pads_.rumbles[0].weak, 65535);
  EXPECT_EQ(pads_.rumbles[0].strong, 0);
  EXPECT_EQ(pads_.rumbles[0].ms, 170u);  // the device stops by itself too
  clock_.advance(milliseconds(169));
  layer_.poll();
  EXPECT_TRUE(pads_.stops.empty());
  clock_.advance(milliseconds(1));
  layer_.poll();
  EXPECT_EQ(pads_.stops, std::vector<PadId>{pad});
  layer_.rumble(0.5f, 0.25f, 0);
  EXPECT_EQ(pads_.rumbles.back().weak, 32767);
  EXPECT_EQ(pads_.rumbles.back().strong, 16383);
  EXPECT_EQ(pads_.rumbles.back().ms, 50u);
}

// The first rumble would end at 150 ms. The second, started at 100, ends at 100 + 1000 + 50 =
// 1150, so the poll at 200 sends no stop and the poll at 1200 sends exactly one.
TEST_F(GamepadLayerTest, NewerRumbleOutlivesTheOlderOnesEnd) {
  PadId pad = pads_.attach();
  layer_.poll();
  layer_.rumble(1, 1, 100);
  clock_.advance(milliseconds(100));
  layer_.rumble(1, 1, 1000);
  clock_.advance(milliseconds(100));  // the first one's end has passed
  layer_.poll();
  EXPECT_TRUE(pads_.stops.empty());
  clock_.advance(milliseconds(1000));
  layer_.poll();
  EXPECT_EQ(pads_.stops, std::vector<PadId>{pad});
}

// A pad attached without force feedback receives no rumble call at all.
TEST_F(GamepadLayerTest, NoRumbleWithoutForceFeedback) {
  pads_.attach("plain", false);
  layer_.poll();
  layer_.rumble(1, 1, 200);
  EXPECT_TRUE(pads_.rumbles.empty());
}

// Several aliases map to one index, and 255 means unknown. Only ASCII letters are lower-cased, so
// lower-case "démarrer" and "начать" match while their upper-case forms do not. "dup", which the
// layer accepts, is unknown here.
TEST(PadButtonNames, LowerCasesAsciiOnly) {
  struct Row {
    const char* name;
    int index;
  } rows[] = {{"a", 0},        {"CROSS", 0},        {"Circle", 1},   {"square", 2},
              {"TRIANGLE", 3}, {"lb", 4},           {"R1", 5},       {"left_trigger", 6},
              {"rt", 7},       {"share", 8},        {"START", 9},    {"démarrer", 9},
              {"начать", 9},   {"DÉMARRER", 255},   {"НАЧАТЬ", 255}, {"guide", 10},
              {"l3", 11},      {"right_stick", 12}, {"DPAD_UP", 13}, {"down", 14},
              {"left", 15},    {"dpad_right", 16},  {"", 255},       {"dup", 255}};
  for (const Row& row : rows) EXPECT_EQ(pad_button_from_name(row.name), row.index) << row.name;
}

class PadInputTest : public ::testing::Test {
 protected:
  FakePads pads_;
  PadInput input_{pads_.backend()};
};

// Slots go to the lowest free index. After a detaches, slot 0 is free and the count drops to 1,
// and the new pad c takes slot 0 again. devices() still lists all three, with c numbered 2 in slot
// 0, and each pad's buttons land in its own slot.
TEST_F(PadInputTest, SlotsInOrderAndFreedSlotsReused) {
  PadId a = pads_.attach();
  PadId b = pads_.attach();
  EXPECT_EQ(input_.poll(), 2u);
  EXPECT_TRUE(input_.slot_connected(0));
  EXPECT_TRUE(input_.slot_connected(1));
  pads_.detach(a);
  EXPECT_EQ(input_.poll(), 1u);
  EXPECT_FALSE(input_.slot_connected(0));
  PadId c = pads_.attach();  // plugged in again: a new identity
  EXPECT_EQ(input_.poll(), 2u);
  EXPECT_TRUE(input_.slot_connected(0));
  ASSERT_EQ(input_.devices().size(), 3u);
  EXPECT_EQ(input_.devices()[2].number, 2u);
  EXPECT_EQ(input_.devices()[2].slot, 0);
  pads_.button(c, PadButton::south, true);
  pads_.button(b, PadButton::east, true);
  input_.poll();
  EXPECT_TRUE(input_.button_down(0, 0));
  EXPECT_TRUE(input_.button_down(1, 1));
}

// The fifth pad is counted and its slot reads connected, but it has no record, so its press
// reaches none of the four slots and button_down(4, 0) stays false.
TEST_F(PadInputTest, FifthPadCountsButMovesNoRecord) {
  PadId pads[5];
  for (PadId& p : pads) p = pads_.attach();
  EXPECT_EQ(input_.poll(), 5u);
  EXPECT_TRUE(input_.slot_connected(4));
  pads_.button(pads[4], PadButton::south, true);
  input_.poll();
  for (std::uint64_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(input_.button_down(slot, 0));
  EXPECT_EQ(input_.record(4), nullptr);
  EXPECT_FALSE(input_.button_down(4, 0));
}

// b's press and stick move were queued before its detach in the same poll. They are dropped rather
// than applied to b's old slot or moved to slot 0.
TEST_F(PadInputTest, EventsOfAPadThatLeftInThePollAreDropped) {
  PadId a = pads_.attach();
  PadId b = pads_.attach();
  input_.poll();
  pads_.button(b, PadButton::south, true);
  pads_.axis(b, PadAxis::left_x, 0.9f);
  pads_.detach(b);
  input_.poll();
  for (std::uint64_t slot = 0; slot < 4; ++slot) EXPECT_FALSE(input_.button_down(slot, 0));
  EXPECT_EQ(input_.record(0)->lx, 0.0f);  // never applied to slot 0
  EXPECT_EQ(input_.record(1)->lx, 0.0f);
  EXPECT_TRUE(input_.slot_connected(0));
  (void)a;
}

// pressed is true only on the poll where the button is first seen down. A press and release that
// both happen between two polls is never seen.
TEST_F(PadInputTest, PressedOncePerPressDownWhileHeldQuickTapUnseen) {
  PadId pad = pads_.attach();
  input_.poll();
  pads_.button(pad, PadButton::start, true);
  input_.poll();
  EXPECT_TRUE(input_.button_pressed(0, 9));
  EXPECT_TRUE(input_.button_down(0, 9));
  input_.poll();
  EXPECT_FALSE(input_.button_pressed(0, 9));
  EXPECT_TRUE(input_.button_down(0, 9));
  pads_.button(pad, PadButton::start, false);
  input_.poll();
  pads_.button(pad, PadButton::north, true);
  pads_.button(pad, PadButton::north, false);
  input_.poll();
  EXPECT_FALSE(input_.button_down(0, 3));
}

// Both Y axes are negated, while X and the triggers pass through as reported. The 0.8 right
// trigger also counts as button 7.
TEST_F(PadInputTest, StickYIsNegatedTriggersAsReported) {
  PadId pad = pads_.attach();
  pads_.axis(pad, PadAxis::left_y, 0.5f);
  pads_.axis(pad, PadAxis::right_y, -0.25f);
  pads_.axis(pad, PadAxis::left_x, 0.3f);
  pads_.axis(pad, PadAxis::right_z, 0.8f);
  input_.poll();
  const PadRecord* r = input_.record(0);
  EXPECT_FLOAT_EQ(r->ly, -0.5f);
  EXPECT_FLOAT_EQ(r->ry, 0.25f);
  EXPECT_FLOAT_EQ(r->lx, 0.3f);
  EXPECT_FLOAT_EQ(r->rt, 0.8f);
  EXPECT_TRUE(input_.button_down(0, 7));  // the trigger as a button
}

// After a detach the slot keeps its last state, so west stays down while the connected count is 0.
TEST_F(PadInputTest, HeldButtonStaysDownInTheSlotAfterDetach) {
  PadId pad = pads_.attach();
  pads_.button(pad, PadButton::west, true);
  input_.poll();
  pads_.detach(pad);
  input_.poll();
  EXPECT_TRUE(input_.button_down(0, 2));
  EXPECT_EQ(input_.connected_count(), 0u);
}

}  // namespace
}  // namespace kest::window
