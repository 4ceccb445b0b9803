// The typewriter dialog box: markup, the typewriter and page turns, runs of
// shown text, and the box drawn with a vector font and with stroke lettering
// (pixel probes of the frame, the style colours and the continue marker on
// a fixed clock).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gfx/dialog_box.hpp"
#include "gfx/dialog_box_draw.hpp"
#include "gfx_test_support.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;

// Quiet NaN and infinity feed the speed, step and rectangle cases below, where the box must
// neither store a NaN nor crash.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A page as text, each character preceded by its style digit when not 0.
std::string page_text(const DialogPage& page) {
  std::string out;
  for (DialogChar c : page) {
    if (c.style != 0) out += static_cast<char>('0' + c.style);
    // Code points of 0x80 and above print as '?', so the expected strings stay ASCII; a non-ASCII
    // letter inside braces therefore shows as "{?}".
    out += c.code_point < 0x80 ? static_cast<char>(c.code_point) : '?';
  }
  return out;
}

// Parses at speed 32, which only affects typing, so only the page split and the styles reach the
// compared strings.
std::vector<std::string> pages_of(std::string_view text) {
  std::vector<std::string> out;
  for (const DialogPage& p : DialogBox::set_text(text, 32).pages) out.push_back(page_text(p));
  return out;
}

// "||" breaks a page, so "a|||b" leaves a leading "|" on the second page and "a||||b" yields an
// empty middle page; unknown or unclosed tags stay as literal text, {n} sets style 1, {p} 2, {i} 3
// and {/} returns to 0.
TEST(DialogMarkup, PagesStylesAndPlainText) {
  struct Case {
    const char* text;
    std::vector<std::string> pages;
  } cases[] = {
      {"Hello {n}Ann{/}||Bye", {"Hello 1A1n1n", "Bye"}},
      {"a|||b", {"a", "|b"}},
      {"a||||b", {"a", "", "b"}},
      {"a|b", {"a|b"}},
      {"ab||", {"ab", ""}},
      {"", {""}},
      {"{x}{}{n", {"{x}{}{n"}},
      {"{p}a||b{i}c", {"2a", "2b3c"}},  // the style carries over the page break
      {"{{n}x", {"{1x"}},
      {"{\xc3\xa9}", {"{?}"}},  // a tag is one ASCII letter between braces
  };
  for (const Case& c : cases) EXPECT_EQ(pages_of(c.text), c.pages) << c.text;
}

TEST(DialogMarkup, SpeedIsAtLeastOne) {
  // Zero, negative, NaN and speeds below one all come out as 1; larger finite values and infinity
  // are kept as given.
  for (float s : {0.0f, -5.0f, kNaN, 0.5f}) EXPECT_EQ(DialogBox::set_text("x", s).speed, 1.0f);
  EXPECT_EQ(DialogBox::set_text("x", 32).speed, 32.0f);
  EXPECT_EQ(DialogBox::set_text("x", kInf).speed, kInf);
  // A new box starts on page 0 with nothing revealed, auto-advance on with a 1.4 second delay, and
  // not finished.
  DialogBox box = DialogBox::set_text("x", 7);
  EXPECT_EQ(box.page, 0u);
  EXPECT_EQ(box.revealed, 0.0f);
  EXPECT_EQ(box.auto_delay, 1.4f);
  EXPECT_TRUE(box.auto_advance);
  EXPECT_FALSE(box.finished);
}

TEST(DialogTypewriter, FortyCharactersTypeInSeventyNineStepsAndWaitEightyEight) {
  DialogBox box = DialogBox::set_text(std::string(40, 'x') + "||" + std::string(3, 'y'), 32);
  int steps = 0;
  while (box.typing()) {
    box.update(0.016f);
    ++steps;
  }
  // Each step reveals 32 × 0.016 = 0.512 characters: after 78 steps 39.936 is still below 40,
  // after 79 steps 40.448 covers the page and typing ends.
  EXPECT_EQ(steps, 79);
  EXPECT_NEAR(box.revealed, 40.45f, 0.01f);
  EXPECT_EQ(box.visible_count(), 40u);
  // The wait then grows by 0.016 a step: 87 steps give 1.392, still under the 1.4 delay, so the
  // page holds.
  for (int i = 0; i < 87; ++i) box.update(0.016f);
  EXPECT_EQ(box.page, 0u);
  // The 88th step brings the wait to 1.408, past the delay, so the page turns and both revealed
  // and wait reset to zero.
  box.update(0.016f);
  EXPECT_EQ(box.page, 1u);
  EXPECT_EQ(box.revealed, 0.0f);
  EXPECT_EQ(box.wait, 0.0f);
  EXPECT_TRUE(box.typing());
  // The last page finishes the box after its wait; then steps do nothing.
  box.update(1.0f);
  box.update(1.4f);
  EXPECT_TRUE(box.finished);
  // Once finished, even a 5-second step leaves the page index at 1.
  box.update(5.0f);
  EXPECT_EQ(box.page, 1u);
}

TEST(DialogTypewriter, AdvanceShowsTheRestThenTurns) {
  DialogBox box = DialogBox::set_text("abcdefghij||xy", 10);
  // Speed 10 for 0.5 seconds reveals 5 of the 10 characters.
  box.update(0.5f);
  EXPECT_EQ(box.visible_count(), 5u);
  // An advance on a page still typing only reveals the rest; only the next advance turns the page.
  box.advance_page();
  EXPECT_EQ(box.page, 0u);
  EXPECT_EQ(box.visible_count(), 10u);
  EXPECT_FALSE(box.typing());
  box.advance_page();
  EXPECT_EQ(box.page, 1u);
  EXPECT_TRUE(box.typing());
  // On the last page the first advance completes the typing and the second finishes the box;
  // further advances leave the page at 1.
  box.advance_page();
  box.advance_page();
  EXPECT_TRUE(box.finished);
  box.advance_page();
  EXPECT_EQ(box.page, 1u);
  // An empty page is never typing: one advance leaves it.
  DialogBox empty = DialogBox::set_text("", 32);
  EXPECT_FALSE(empty.typing());
  empty.advance_page();
  EXPECT_TRUE(empty.finished);
}

TEST(DialogTypewriter, ExtremeSpeedsAndStepsNeitherPoisonNorCrash) {
  DialogBox box = DialogBox::set_text("abc", kInf);
  box.update(0);  // 0 x infinity: no NaN
  EXPECT_EQ(box.revealed, 0.0f);
  // A NaN step is ignored, so revealed stays 0.
  box.update(kNaN);
  EXPECT_EQ(box.revealed, 0.0f);
  // At infinite speed any positive step reveals all three characters.
  box.update(0.016f);
  EXPECT_EQ(box.visible_count(), 3u);
  box.update(kNaN);  // a NaN wait is ignored too
  EXPECT_EQ(box.wait, 0.0f);
  // An infinite step fills the wait and finishes the box.
  box.update(kInf);
  EXPECT_TRUE(box.finished);

  DialogBox back = DialogBox::set_text("abc", 32);
  // A step of minus infinity reveals nothing and leaves the box typing, so one advance still shows
  // all three characters.
  back.update(-kInf);
  EXPECT_EQ(back.visible_count(), 0u);
  EXPECT_TRUE(back.typing());
  back.advance_page();
  EXPECT_EQ(back.visible_count(), 3u);
  // With the page shown, the largest finite float as a step fills the wait and finishes the box.
  back.update(std::numeric_limits<float>::max());
  EXPECT_TRUE(back.finished);
}

// 2^24 + 1 characters is the first count a float cannot hold exactly, yet one advance must still
// mark the page fully shown so typing() is false and the next advance turns it.
TEST(DialogTypewriter, AdvanceShowsAPageLongerThanAFloatCounts) {
  DialogBox box;
  box.pages = {DialogPage((1u << 24) + 1, DialogChar{'x', 0}), DialogPage(1, DialogChar{'y', 0})};
  box.advance_page();
  EXPECT_FALSE(box.typing());
  box.advance_page();
  EXPECT_EQ(box.page, 1u);
}

TEST(DialogRuns, StylesAndLineFeedsSplitRuns) {
  // The three line feeds between a and b yield a single new-line run; the style changes at {n} and
  // {/} split runs without starting a line.
  DialogBox box = DialogBox::set_text("a\n\n\nb{n}c{/}\nd", 32);
  box.advance_page();
  std::vector<DialogRun> runs = dialog_runs(box);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_FALSE(runs[0].new_line);
  EXPECT_EQ(runs[1].text, "b");
  EXPECT_TRUE(runs[1].new_line);
  EXPECT_EQ(runs[2].text, "c");
  EXPECT_EQ(runs[2].style, 1);
  EXPECT_FALSE(runs[2].new_line);
  EXPECT_EQ(runs[3].text, "d");
  EXPECT_TRUE(runs[3].new_line);
  // Only shown characters count; UTF-8 comes back whole.
  DialogBox part = DialogBox::set_text("\xc3\xa9t\xc3\xa9", 1);
  part.update(2.5f);
  ASSERT_EQ(dialog_runs(part).size(), 1u);
  EXPECT_EQ(dialog_runs(part)[0].text, "\xc3\xa9t");
  part.advance_page();
  part.advance_page();
  EXPECT_TRUE(dialog_runs(part).empty());
}

TEST(DialogLayout, StrokePieceWidths) {
  EXPECT_EQ(dialog_piece_width(nullptr, ""), 0.0f);
  // Stroke widths use 13.2-unit cells with 5.28 between neighbours: n characters take n × 13.2 +
  // (n − 1) × 5.28, and a multi-byte UTF-8 character counts as one.
  EXPECT_FLOAT_EQ(dialog_piece_width(nullptr, "a"), 13.2f);
  EXPECT_FLOAT_EQ(dialog_piece_width(nullptr, "Hello "), 6 * 13.2f + 5 * 5.28f);
  EXPECT_FLOAT_EQ(dialog_piece_width(nullptr, "\xc3\xa9t"), 2 * 13.2f + 5.28f);
}

// Stroke lettering for the tests: one horizontal segment through the middle
// of every character's cell, each call remembered.
struct FakeLettering {
  struct Call {
    std::string text;
    float x, y, cell_width, cell_height, spacing;
  };
  // One entry per call of the lettering, with the arguments it received.
  std::vector<Call> calls;

  // The returned callable captures this, so the FakeLettering must outlive every look holding it.
  StrokeLettering lettering() {
    return [this](std::string_view text, float x, float y, float w, float h, float s) {
      calls.push_back({std::string(text), x, y, w, h, s});
      StrokeSegments out;
      float pen = x;
      for (char c : text) {
        // Spaces move the pen without a segment, so drawn pixels come only from visible
        // characters.
        if (c != ' ') out.push_back({pen, y + h / 2, pen + w, y + h / 2});
        pen += w + s;
      }
      return out;
    };
  }
};

// Speed 32, then one advance, which on a page still typing reveals the whole page without turning
// it.
DialogBox shown(std::string_view text) {
  DialogBox box = DialogBox::set_text(text, 32);
  box.advance_page();
  return box;
}

constexpr std::uint32_t kMark = kMarkBit;
constexpr DialogRect kRect{10, 10, 300, 120};  // right 310, bottom 130

TEST(DialogDraw, PanelBorderAndOutsideCorners) {
  FrameBuffer frame = make_frame(320, 140);
  // An empty box still paints its panel and border, and every pixel it writes carries the mark
  // bit.
  draw_dialog_box(whole_frame(frame), DialogBox::set_text("", 32), kRect, {}, {});
  EXPECT_EQ(frame.at(100, 10), kDialogBorderColour | kMark);  // top edge
  EXPECT_EQ(frame.at(10, 60), kDialogBorderColour | kMark);   // left edge
  EXPECT_EQ(frame.at(310, 60), kDialogBorderColour | kMark);  // right edge
  EXPECT_EQ(frame.at(150, 70), kDialogPanelColour | kMark);   // inside
  EXPECT_EQ(frame.at(11, 11), 0u);                            // cut-off corner
  EXPECT_EQ(frame.at(308, 128), 0u);
  EXPECT_EQ(frame.at(5, 60), 0u);  // outside
}

TEST(DialogDraw, StrokeLayoutColoursWrapsAndCutsOff) {
  FakeLettering fake;
  DialogLook look;
  look.stroke = fake.lettering();
  FrameBuffer frame = make_frame(320, 140);
  // Text starts 20 units inside the rectangle, at (30, 30), and "Next" on the second page is never
  // passed to the lettering.
  draw_dialog_box(whole_frame(frame), shown("Hello {n}Ann{/} Bye||Next"), kRect, look, {});
  ASSERT_EQ(fake.calls.size(), 4u);  // page 1 only, cut after every space
  EXPECT_EQ(fake.calls[0].text, "Hello ");
  EXPECT_FLOAT_EQ(fake.calls[0].x, 30);
  EXPECT_FLOAT_EQ(fake.calls[0].y, 30);
  EXPECT_FLOAT_EQ(fake.calls[0].cell_width, 13.2f);
  EXPECT_FLOAT_EQ(fake.calls[0].cell_height, 22);
  EXPECT_FLOAT_EQ(fake.calls[0].spacing, 5.28f);
  EXPECT_EQ(fake.calls[1].text, "Ann");
  EXPECT_FLOAT_EQ(fake.calls[1].x, 30 + 6 * 13.2f + 5 * 5.28f);
  EXPECT_EQ(fake.calls[2].text, " ");
  EXPECT_EQ(fake.calls[3].text, "Bye");
  // Colours per style on the middle row of the first line (y 41).
  EXPECT_EQ(frame.at(32, 41), kDefaultDialogColours[0] | kMark);
  // Row 41 is 30 + 22 / 2, where the fake draws its segments; x + 2 lands inside the first
  // character of each run.
  EXPECT_EQ(frame.at(static_cast<int>(fake.calls[1].x) + 2, 41), kDefaultDialogColours[1] | kMark);
  EXPECT_EQ(frame.at(static_cast<int>(fake.calls[3].x) + 2, 41), kDefaultDialogColours[0] | kMark);

  // A word too wide for the line stays at the line start; the next wraps.
  fake.calls.clear();
  DialogLook coloured = look;
  coloured.colours = {0x111111, 0x222222, 0x333333, 0x444444};
  // The 17-letter word needs 17 × 13.2 + 16 × 5.28 = 308.88 units, more than the 200-wide box, yet
  // it stays at x 20.
  draw_dialog_box(whole_frame(frame), shown("{i}abcdefghijklmnopq rs tu vwxyz"), {0, 0, 200, 200},
                  coloured, {});
  ASSERT_EQ(fake.calls.size(), 4u);
  EXPECT_FLOAT_EQ(fake.calls[0].x, 20);
  EXPECT_FLOAT_EQ(fake.calls[1].x, 20);  // "rs " wrapped
  EXPECT_FLOAT_EQ(fake.calls[1].y, 20 + 31.9f);
  EXPECT_FLOAT_EQ(fake.calls[2].y, 20 + 31.9f);  // "tu " fits beside it
  EXPECT_FLOAT_EQ(fake.calls[3].y, 20 + 2 * 31.9f);
  // {i} selects style 3, the fourth colour; on a rectangle at the origin the first segment row is
  // 20 + 11 = 31.
  EXPECT_EQ(frame.at(22, 31), 0x444444u | kMark);

  // Line feeds: one line down however many; lines past the bottom are cut.
  fake.calls.clear();
  // Lines step 31.9 apart, so d would start at 30 + 3 × 31.9 = 125.7 and end at 147.7, past the
  // bottom at 130.
  draw_dialog_box(whole_frame(frame), shown("a\n\n\nb\nc\nd"), kRect, look, {});
  ASSERT_EQ(fake.calls.size(), 3u);  // d would end below 130
  EXPECT_FLOAT_EQ(fake.calls[1].y, 30 + 31.9f);
  EXPECT_FLOAT_EQ(fake.calls[1].x, 30);
  EXPECT_FLOAT_EQ(fake.calls[2].y, 30 + 2 * 31.9f);
}

TEST(DialogDraw, MarkerBlinksOnTheClockOnceThePageIsShown) {
  // Each clock returns one fixed time, so the blink phase is decided only by the case.
  auto at = [](double t) { return DialogClock([t] { return t; }); };
  const int mx = 310 - 26, my = 130 - 20;  // inside the marker triangle
  struct Case {
    bool typed;
    DialogClock clock;
    bool marker;
  } cases[] = {
      {true, at(0.5), true},    // sin(1.5) > 0
      {true, at(1.5), false},   // sin(4.5) < 0
      {true, at(0.0), false},   // sin(0) is not above 0
      {true, {}, false},        // no clock reads 0
      {false, at(0.5), false},  // still typing
  };
  for (const Case& c : cases) {
    DialogBox box = DialogBox::set_text("hi", 32);
    // Only a fully shown page may show the marker, so one advance completes the typing first.
    if (c.typed) box.advance_page();
    FrameBuffer frame = make_frame(320, 140);
    draw_dialog_box(whole_frame(frame), box, kRect, {}, c.clock);
    EXPECT_EQ(frame.at(mx, my), (c.marker ? kDialogBorderColour : kDialogPanelColour) | kMark);
  }
}

TEST(DialogDraw, FinishedBoxDrawsNothing) {
  DialogBox box = shown("x");
  // The second advance on the only page finishes the box, after which drawing writes no pixel at
  // all.
  box.advance_page();
  ASSERT_TRUE(box.finished);
  FrameBuffer frame = make_frame(320, 140);
  draw_dialog_box(whole_frame(frame), box, kRect, {}, [] { return 0.5; });
  EXPECT_TRUE(testing::touched(frame).empty());
}

TEST(DialogDraw, VectorFontColoursEachStyle) {
  testing::ScopedWorkDir dir;
  // Static load of the test font inside a scoped work folder, because glyph lookups write cache
  // files under the current directory.
  VFont font = std::move(std::get<VFont>(load_font(testing::kDejaVu, false, 0)));
  DialogLook look;
  look.font = &font;
  FakeLettering fake;
  look.stroke = fake.lettering();  // not used while a font is given
  FrameBuffer frame = make_frame(320, 140);
  draw_dialog_box(whole_frame(frame), shown("Hello {n}Ann{/} Bye"), kRect, look, {});
  EXPECT_TRUE(fake.calls.empty());
  const float ann_x = 30 + dialog_piece_width(&font, "Hello ");
  const float bye_x = ann_x + dialog_piece_width(&font, "Ann");
  EXPECT_FLOAT_EQ(dialog_piece_width(&font, "Ann"),
                  22 * (font.glyph('A').advance + 2 * font.glyph('n').advance));
  int plain = 0, named = 0, other = 0;
  // Rows 30 to 61 hold the first text line; each style colour must fall only inside its own run's
  // x range, and styles 2 and 3 must never appear.
  for (int y = 30; y < 62; ++y) {
    for (int x = 0; x < 320; ++x) {
      std::uint32_t p = frame.at(x, y);
      if (p == (kDefaultDialogColours[0] | kMark)) {
        ++plain;
        EXPECT_TRUE(x < ann_x || x >= bye_x) << x;
      } else if (p == (kDefaultDialogColours[1] | kMark)) {
        ++named;
        EXPECT_TRUE(x >= ann_x && x < bye_x) << x;
      } else if (p == (kDefaultDialogColours[2] | kMark) ||
                 p == (kDefaultDialogColours[3] | kMark)) {
        ++other;
      }
    }
  }
  EXPECT_GT(plain, 20);
  EXPECT_GT(named, 10);
  EXPECT_EQ(other, 0);

  // Additive text adds its colour to the panel.
  look.additive = true;
  FrameBuffer added = make_frame(320, 140);
  draw_dialog_box(whole_frame(added), shown("H"), kRect, look, {});
  int sums = 0;
  // Counts pixels equal to the additive sum 0xF0FFFF with the mark; more than five must occur.
  for (std::uint32_t p : added.pixels) sums += p == (0xF0FFFFu | kMark);
  EXPECT_GT(sums, 5);
}

TEST(DialogDraw, NonFiniteAndHugeBoxesDrawSafely) {
  FakeLettering fake;
  DialogLook look;
  look.stroke = fake.lettering();
  DialogBox box = shown("some words to lay out\nand more");
  // A NaN origin, infinite, 1e30 and negative sizes and a maximum-float width must all draw
  // without crash or hang, with a clock reading 1e300.
  const DialogRect rects[] = {
      {kNaN, 0, 100, 100},        {0, 0, kInf, kInf},
      {-kInf, -kInf, kInf, kInf}, {1e30f, 1e30f, 1e30f, 1e30f},
      {0, 0, -500, -500},         {0, 0, std::numeric_limits<float>::max(), 150}};
  for (const DialogRect& r : rects) {
    FrameBuffer frame = make_frame(64, 48);
    draw_dialog_box(whole_frame(frame), box, r, look, [] { return 1e300; });
  }
  // A frame with no pixels must also be accepted.
  FrameBuffer empty;
  draw_dialog_box(whole_frame(empty), box, kRect, look, {});
  SUCCEED();
}

}  // namespace
}  // namespace kest::gfx
