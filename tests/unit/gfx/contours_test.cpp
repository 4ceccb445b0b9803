// Scanline fills of contours (anti-aliased and hard-edged) and the layout of
// text outlines from a font's glyphs.
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "gfx/contours.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

using testing::make_frame;
using testing::touched;

Contour square(float x0, float y0, float x1, float y1, bool clockwise = true) {
  if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}};
}

TEST(FillContours, OpenSquareFillsNothingClosedSquareFillsItsCells) {
  FrameBuffer f = make_frame(16, 16);
  fill_contours(whole_frame(f), 0xFFFFFF, false, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
  EXPECT_TRUE(touched(f).empty());
  fill_contours(whole_frame(f), 0xFFFFFF, false, {square(0, 0, 10, 10)});
  EXPECT_EQ(touched(f).size(), 100u);
  EXPECT_EQ(f.at(9, 9), 0x01FFFFFFu);
  EXPECT_EQ(f.at(10, 9), 0u);
}

TEST(FillContours, NonZeroWinding) {
  FrameBuffer same = make_frame(16, 16), opposite = make_frame(16, 16);
  fill_contours(whole_frame(same), 0xFFFFFF, false, {square(0, 0, 12, 12), square(4, 4, 8, 8)});
  fill_contours(whole_frame(opposite), 0xFFFFFF, false,
                {square(0, 0, 12, 12), square(4, 4, 8, 8, false)});
  EXPECT_EQ(same.at(5, 5), 0x01FFFFFFu);
  EXPECT_EQ(opposite.at(5, 5), 0u);
  EXPECT_EQ(opposite.at(1, 1), 0x01FFFFFFu);
}

TEST(FillContours, PartialCoverageAndAdditive) {
  FrameBuffer f = make_frame(8, 8, 0x202020);
  // Half a pixel wide: coverage 0.5 in column 2.
  fill_contours(whole_frame(f), 0xFFFFFF, false, {square(2, 0, 2.5f, 4)});
  EXPECT_EQ(f.at(2, 1), 0x018F8F8Fu);  // 32 x 0.5 + 255 x 0.5 = 143.5
  FrameBuffer g = make_frame(8, 8, 0xF00000);
  fill_contours(whole_frame(g), 0x202020, true, {square(0, 0, 4, 4)});
  EXPECT_EQ(g.at(1, 1), 0x01FF2020u);
}

TEST(FillContours, HorizontalAndNonFiniteEdgesDrawNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FrameBuffer f = make_frame(8, 8);
  fill_contours(whole_frame(f), 0xFFFFFF, false, {{{0, 3}, {7, 3}, {2, 3}}});
  fill_contours(whole_frame(f), 0xFFFFFF, false, {{{nan, 0}, {5, 5}}, {{1, 1}}});
  fill_text_contours(whole_frame(f), 0xFFFFFF, false, {{{0, 3}, {7, 3}}});
  EXPECT_TRUE(touched(f).empty());
}

TEST(FillContours, ManyCrossingsAndFarCoordinates) {
  // 12 thin squares in one row give 24 crossings (the stable sort path).
  std::vector<Contour> bars;
  for (int i = 0; i < 12; ++i) bars.push_back(square(2.0f * i, 0, 2.0f * i + 1, 2));
  bars.push_back(square(-1e30f, 4, 1e30f, 6));
  FrameBuffer f = make_frame(24, 8);
  fill_contours(whole_frame(f), 0xFFFFFF, false, bars);
  EXPECT_EQ(f.at(4, 1), 0x01FFFFFFu);
  EXPECT_EQ(f.at(5, 1), 0u);
  EXPECT_EQ(f.at(23, 5), 0x01FFFFFFu);
}

TEST(FillTextContours, HardEdgedRoundedSpans) {
  FrameBuffer f = make_frame(16, 8);
  fill_text_contours(whole_frame(f), 0x00FF00, false, {square(1.4f, 0, 5.6f, 3)});
  // Columns round(1.4) = 1 up to round(5.6) = 6, exclusive.
  EXPECT_EQ(f.at(1, 1), 0x0100FF00u);
  EXPECT_EQ(f.at(5, 2), 0x0100FF00u);
  EXPECT_EQ(f.at(6, 1), 0u);
  EXPECT_EQ(f.at(1, 3), 0u);
}

// A font of unit squares: glyph 'A' one square, ' ' nothing, advance 0.5 em.
class SquareFont : public OutlineFont {
 public:
  const GlyphOutline& glyph_outline(char32_t cp, float tolerance) override {
    last_tolerance = tolerance;
    auto [it, fresh] = cache_.try_emplace(cp);
    if (fresh) {
      it->second.advance = 0.5f;
      if (cp != U' ') it->second.contours = {square(0, 0, 0.25f, 0.5f)};
    }
    seen.push_back(cp);
    return it->second;
  }
  float ascent_em() const override { return 0.75f; }
  std::vector<char32_t> seen;
  float last_tolerance = 0;

 private:
  std::map<char32_t, GlyphOutline> cache_;
};

TEST(TextOutline, PlacesGlyphsByAdvanceAndAscent) {
  SquareFont font;
  TextOutline out = build_text_outline(font, "A é", 10, 20, 40);
  EXPECT_EQ(font.seen, (std::vector<char32_t>{U'A', U' ', U'é'}));
  EXPECT_FLOAT_EQ(font.last_tolerance, 0.3f / 40);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[1].empty());
  ASSERT_EQ(out[0].size(), 1u);
  // Glyph point (0, 0) maps to (x, y + ascent x size); (0.25, 0.5) up and right.
  EXPECT_FLOAT_EQ(out[0][0][0].x, 10);
  EXPECT_FLOAT_EQ(out[0][0][0].y, 50);
  EXPECT_FLOAT_EQ(out[0][0][2].x, 20);
  EXPECT_FLOAT_EQ(out[0][0][2].y, 30);
  EXPECT_FLOAT_EQ(out[2][0][0].x, 10 + 2 * 0.5f * 40);  // after two advances
  EXPECT_EQ(flatten_text_outline(font, "A é", 10, 20, 40).size(), 2u);
  EXPECT_TRUE(build_text_outline(font, "", 0, 0, 10).empty());
}

}  // namespace
}  // namespace kest::gfx
