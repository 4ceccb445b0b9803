#include "gfx/widget_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kest::gfx {
namespace {

using Segments = std::vector<StrokeSegment>;

// The label sizes of `ui_text`: cells 0.62 x size by size, 0.24 x size apart.
Segments label(std::string_view text, float x, float y, float size) {
  return build_stroke_text(text, x, y, 0.62f * size, size, 0.24f * size);
}

void expect_segments(const Segments& got, const Segments& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(got[i].x0, want[i].x0);
    EXPECT_FLOAT_EQ(got[i].y0, want[i].y0);
    EXPECT_FLOAT_EQ(got[i].x1, want[i].x1);
    EXPECT_FLOAT_EQ(got[i].y1, want[i].y1);
  }
}

// The box in the unit cell, shifted right by `pen`.
Segments unit_box(float pen) {
  return {{pen + 0.12f, 0.25f, pen + 0.88f, 0.25f},
          {pen + 0.88f, 0.25f, pen + 0.88f, 0.75f},
          {pen + 0.88f, 0.75f, pen + 0.12f, 0.75f},
          {pen + 0.12f, 0.75f, pen + 0.12f, 0.25f}};
}

TEST(StrokeText, SizeTenAbCells) {
  // A's cell spans x 0..6.2; B's starts at 8.6 = 6.2 + 2.4; both 10 high.
  expect_segments(label("AB", 0, 0, 10), {
                                             {0.744f, 10, 3.1f, 0},    // A: left leg
                                             {3.1f, 0, 5.456f, 10},    // right leg
                                             {1.612f, 5, 4.588f, 5},   // crossbar
                                             {9.344f, 0, 9.344f, 10},  // B: stem
                                             {9.344f, 0, 14.056f, 2.5f},
                                             {14.056f, 2.5f, 9.344f, 5},
                                             {9.344f, 5, 14.056f, 7.5f},
                                             {14.056f, 7.5f, 9.344f, 10},
                                         });
}

TEST(StrokeText, OriginAndCellSizeScaleEveryPoint) {
  // (x, y) is the cell's top-left corner; u scales by scale_x, v by scale_y.
  expect_segments(build_stroke_text("-/", 100, 50, 10, 20, 5), {
                                                                   {101.2f, 60, 108.8f, 60},
                                                                   {116.2f, 70, 123.8f, 50},
                                                               });
}

TEST(StrokeText, LowerCaseDrawsTheCapitals) {
  EXPECT_EQ(label("Ok", 3, 4, 16), label("OK", 3, 4, 16));
  EXPECT_EQ(label("abcdefghijklmnopqrstuvwxyz", 0, 0, 12),
            label("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0, 12));
  EXPECT_EQ(label("5", 0, 0, 16), label("S", 0, 0, 16));
  EXPECT_EQ(label("s", 0, 0, 16), label("5", 0, 0, 16));
}

TEST(StrokeText, TheSpaceMovesThePenOnly) {
  // "a b": the pen moves three times; B is drawn in the third cell.
  Segments got = build_stroke_text("a b", 0, 0, 1, 1, 0.5f);
  ASSERT_EQ(got.size(), 3u + 5u);
  EXPECT_FLOAT_EQ(got[3].x0, 3.0f + 0.12f);
  EXPECT_TRUE(build_stroke_text("   ", 0, 0, 1, 1, 0).empty());
  Segments after_spaces = build_stroke_text("  -", 0, 0, 1, 1, 1);
  ASSERT_EQ(after_spaces.size(), 1u);
  EXPECT_FLOAT_EQ(after_spaces[0].x0, 4.12f);
}

TEST(StrokeText, EmptyTextHasNoSegments) {
  EXPECT_TRUE(build_stroke_text("", 5, 5, 10, 10, 2).empty());
}

TEST(StrokeText, CharactersWithoutGlyphsDrawTheBoxInLine) {
  // Each is one character: the box in cell 0, then "-" in cell 1 (pen 2).
  const std::string texts[] = {"\"",
                               "#",
                               "$",
                               "%",
                               "&",
                               "'",
                               "(",
                               ")",
                               ";",
                               "@",
                               "[",
                               "\\",
                               "]",
                               "^",
                               "`",
                               "{",
                               "|",
                               "}",
                               "~",
                               "\t",
                               "\n",
                               "\x7f",
                               "\r",
                               "é",
                               "ж",
                               "日",
                               "😀",
                               "\xff",
                               std::string(1, '\0')};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    Segments want = unit_box(0);
    want.push_back({2.12f, 0.5f, 2.88f, 0.5f});
    expect_segments(build_stroke_text(t + "-", 0, 0, 1, 1, 1), want);
  }
  // A stray continuation byte is one malformed character per byte.
  EXPECT_EQ(build_stroke_text("\x80\x80", 0, 0, 1, 1, 1).size(), 8u);
  // A line feed breaks no line: the next character stays on the same row.
  Segments lines = build_stroke_text("A\nB", 0, 0, 1, 1, 0);
  ASSERT_EQ(lines.size(), 3u + 4u + 5u);
  EXPECT_FLOAT_EQ(lines[7].x0, 2.12f);
  EXPECT_FLOAT_EQ(lines[7].y0, 0.0f);
}

TEST(StrokeText, EveryGlyphHasItsOwnSegmentCount) {
  // Printable ASCII from '!' to '~' with the number of segments each draws
  // (4 for the box); lower case as upper case.
  const std::string chars =
      "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
      "abcdefghijklmnopqrstuvwxyz{|}~";
  const std::vector<std::size_t> counts = {
      2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1, 1, 1, 1,                                   // ! to /
      5, 3, 4, 5, 3, 5, 5, 2, 5, 5,                                                  // 0 to 9
      2, 4, 2, 2, 2, 5, 4,                                                           // : to @
      3, 5, 3, 4, 4, 3, 5, 3, 3, 3, 3, 2, 4, 3, 4, 3, 5, 4, 5, 2, 3, 2, 4, 2, 3, 3,  // A to Z
      4, 4, 4, 4, 1, 4,                                                              // [ to `
      3, 5, 3, 4, 4, 3, 5, 3, 3, 3, 3, 2, 4, 3, 4, 3, 5, 4, 5, 2, 3, 2, 4, 2, 3, 3,  // a to z
      4, 4, 4, 4};                                                                   // { to ~
  ASSERT_EQ(chars.size(), counts.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    SCOPED_TRACE(chars.substr(i, 1));
    EXPECT_EQ(build_stroke_text(chars.substr(i, 1), 0, 0, 1, 1, 0).size(), counts[i]);
  }
}

TEST(StrokeText, ZeroSizeCollapsesEverythingOntoTheOrigin) {
  Segments got = label("Hello, 5!", 7, 9, 0);
  ASSERT_FALSE(got.empty());
  for (const StrokeSegment& s : got) EXPECT_EQ(s, (StrokeSegment{7, 9, 7, 9}));
}

TEST(StrokeText, NegativeSizeMirrorsTheCellsUpAndLeft) {
  Segments got = label("AB", 0, 0, -10);
  ASSERT_EQ(got.size(), 8u);
  EXPECT_FLOAT_EQ(got[2].x0, -1.612f);  // crossbar
  EXPECT_FLOAT_EQ(got[2].y0, -5.0f);
  EXPECT_FLOAT_EQ(got[3].x0, -9.344f);  // B's stem, one cell to the left
  EXPECT_FLOAT_EQ(got[3].y1, -10.0f);
}

TEST(StrokeText, HugeSizes) {
  // Large but finite sizes stay finite; the pen still advances exactly.
  Segments big = label("AB", 0, 0, 1e30f);
  ASSERT_EQ(big.size(), 8u);
  for (const StrokeSegment& s : big) EXPECT_TRUE(std::isfinite(s.x0) && std::isfinite(s.y1));
  EXPECT_FLOAT_EQ(big[3].x0, 0.86e30f + 0.12f * 0.62e30f);
  // An infinite size leaves no finite segment to draw (0 x inf is NaN).
  for (const StrokeSegment& s : label("AB", 0, 0, INFINITY)) {
    EXPECT_FALSE(std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) &&
                 std::isfinite(s.y1));
  }
}

TEST(StrokeText, LongTextsKeepEveryCharacter) {
  // No limit on the number of characters: the last of 10000 is still drawn.
  Segments got = build_stroke_text(std::string(10000, '-'), 0, 0, 1, 1, 0);
  ASSERT_EQ(got.size(), 10000u);
  EXPECT_FLOAT_EQ(got.back().x0, 9999.12f);
}

}  // namespace
}  // namespace kest::gfx
