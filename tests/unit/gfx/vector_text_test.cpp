// Glyph outlines and text: the outline builder, line merging, flattening and
// its cache keys, metrics, the bounded outline cache and 3-D text geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/text_draw.hpp"
#include "gfx/text_metrics.hpp"
#include "gfx/vector_font.hpp"
#include "gfx_test_support.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::kDejaVu;
using testing::ScopedWorkDir;

VFont dejavu() { return std::move(std::get<VFont>(load_font(kDejaVu, false, 0))); }

TEST(GlyphOutlineBuilder, ClosesContoursLikeTheFontsImplicitEdge) {
  GlyphOutlineBuilder b;
  b.move_to(0, 0);  // no segments: dropped at the next move
  b.move_to(0, 0);
  b.line_to(10, 0);
  b.line_to(10, 10);
  b.line_to(0, 0);  // FreeType's closing line: the implicit edge draws it
  b.move_to(5, 5);
  b.quad_to(6, 6, 5, 5);  // a curve back to the start is kept
  b.close();
  b.line_to(1, 1);  // no open contour: ignored
  b.move_to(2, 2);
  b.curve_to(3, 3, 4, 4, 5, 2);  // open at the end: kept
  auto contours = b.finish();
  ASSERT_EQ(contours.size(), 3u);
  EXPECT_EQ(contours[0].segments.size(), 2u);
  EXPECT_EQ(contours[1].segments[0].kind, SegmentKind::Quad);
  EXPECT_EQ(contours[2].segments[0].kind, SegmentKind::Cubic);
}

TEST(MergeCollinearLines, JoinsStraightRunsOnly) {
  auto line = [](float x, float y) { return GlyphSegment{SegmentKind::Line, {x, y}, {}, {}}; };
  GlyphContour straight{{0, 0}, {line(0.1f, 0), line(0.2f, 0), line(0.3f, 0.0001f)}};
  merge_collinear_lines(straight);
  ASSERT_EQ(straight.segments.size(), 1u);
  EXPECT_EQ(straight.segments[0].p1.x, 0.3f);
  GlyphContour back{{0, 0}, {line(0.1f, 0), line(0, 0)}};  // turning back stays two lines
  merge_collinear_lines(back);
  EXPECT_EQ(back.segments.size(), 2u);
  GlyphContour bend{{0, 0}, {line(0.1f, 0), line(0.2f, 0.01f)}};
  merge_collinear_lines(bend);
  EXPECT_EQ(bend.segments.size(), 2u);
  GlyphContour curve{
      {0, 0}, {line(0.1f, 0), {SegmentKind::Quad, {0.15f, 0}, {0.2f, 0}, {}}, line(0.3f, 0)}};
  merge_collinear_lines(curve);
  EXPECT_EQ(curve.segments.size(), 3u);
}

TEST(Flattening, ToleranceKeysAndEdgeCases) {
  struct Case {
    float tolerance;
    std::uint32_t key;
  } cases[] = {{0.01f, 1000},      {0.010001f, 1000},    {0, 1},           {-1, 1},
               {std::nanf(""), 1}, {1e30f, 4294967295u}, {0.3f / 14, 2142}};
  for (auto c : cases) EXPECT_EQ(tolerance_key(c.tolerance), c.key) << c.tolerance;

  Contour out;
  flatten_quad({0, 0}, {100, 100}, {0, 0}, 0.01f, out);  // chord shorter than 1e-6
  EXPECT_EQ(out.size(), 1u);
  // A single line gives start, p1, start.
  GlyphRecord r;
  r.contours.push_back({{0, 0}, {{SegmentKind::Line, {1, 0}, {}, {}}}});
  r.contours.push_back({{5, 5}, {}});
  FlatOutline f = flatten_glyph(r, 0.01f);
  ASSERT_EQ(f.contours.size(), 2u);
  EXPECT_EQ(f.contours[0].size(), 3u);
  EXPECT_EQ(f.contours[1].size(), 1u);
  // Huge coordinates (as an edited cache file may hold) end at the depth cap.
  Contour big;
  flatten_cubic({0, 0}, {3e38f, -3e38f}, {-3e38f, 3e38f}, {1e30f, 0}, 1e-5f, big);
  EXPECT_LE(big.size(), 4096u);
  EXPECT_EQ(big.back().x, 1e30f);
}

TEST(VectorText, GlyphOutlinesAndMetrics) {
  ScopedWorkDir dir;
  VFont f = dejavu();
  EXPECT_EQ(glyph_outline_numbers(f, "l", 0.01f).size(), 1u);
  auto o = glyph_outline_numbers(f, "o", 0.01f);
  ASSERT_EQ(o.size(), 2u);
  for (const auto& c : o) {
    EXPECT_EQ(c[0], c[c.size() - 2]);
    EXPECT_EQ(c[1], c[c.size() - 1]);
  }
  EXPECT_TRUE(glyph_outline_numbers(f, " ", 0.01f).empty());
  EXPECT_TRUE(glyph_outline_numbers(f, "", 0.01f).empty());  // the space
  EXPECT_GE(glyph_outline_numbers(f, "S", 0.0001f)[0].size(),
            glyph_outline_numbers(f, "S", 0.05f)[0].size());
  double zero = 0, nan = std::nan("");
  EXPECT_EQ(outline_tolerance(nullptr), 0.01f);
  EXPECT_EQ(outline_tolerance(&zero), 0.0001f);
  EXPECT_EQ(outline_tolerance(&nan), 0.0001f);

  float w = text_width(f, "", 16);
  EXPECT_EQ(w, 0.0f);
  EXPECT_TRUE(std::signbit(w));
  EXPECT_EQ(glyph_advance(f, first_code_point_or_space("")), glyph_advance(f, U' '));
  EXPECT_EQ(text_width(f, "ab", 32), 32 * (glyph_advance(f, U'a') + glyph_advance(f, U'b')));
  // The same glyph and tolerance come back equal from the outline cache.
  const FlatOutline& a1 = f.glyph_outline(U'a', 0.01f);
  Contour first = a1.contours[0];
  const Contour& again = f.glyph_outline(U'a', 0.010001f).contours[0];
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(again[i].x, first[i].x);
    EXPECT_EQ(again[i].y, first[i].y);
  }
}

TEST(VectorText, OutlineCacheIsBoundedUnderAnimatedSizes) {
  ScopedWorkDir dir;
  VFont f = dejavu();
  auto frame = testing::make_frame(300, 60);
  std::vector<std::uint32_t> reference;
  for (int step = 0; step < 400; ++step) {
    float size = 10 + 0.05f * static_cast<float>(step);
    fill_text(whole_frame(frame), f, "Hello", 4, 4, size, 0xFFFFFF, true, false);
    if (step == 0) reference = frame.pixels;
  }
  EXPECT_LE(f.cached_outlines(), VFont::kMaxToleranceGenerations * 5);
  // After eviction the first size draws exactly what it drew before.
  fill_frame(frame, 0);
  fill_text(whole_frame(frame), f, "Hello", 4, 4, 10, 0xFFFFFF, true, false);
  EXPECT_EQ(frame.pixels, reference);
}

TEST(VectorText, FillKeepsHolesAndSizeZeroDrawsNothing) {
  ScopedWorkDir dir;
  VFont f = dejavu();
  auto frame = testing::make_frame(80, 80);
  fill_text(whole_frame(frame), f, "o", 0, 0, 0, 0xFFFFFF, false, false);
  stroke_text(whole_frame(frame), f, "o", 0, 0, -3, 0xFFFFFF, true, false);
  EXPECT_TRUE(testing::touched(frame).empty());
  fill_text(whole_frame(frame), f, "o", 0, 0, 64, 0xFFFFFF, false, false);
  // The ring is filled; its centre (the hole) is not.
  float cx = (glyph_advance(f, U'o') / 2) * 64;
  float cy = (f.ascender() - 0.27f) * 64;
  EXPECT_EQ(frame.at(static_cast<int>(cx), static_cast<int>(cy)), 0u);
  EXPECT_FALSE(testing::touched(frame).empty());
}

TEST(VectorText, Text3dHatchAndNearPlane) {
  ScopedWorkDir dir;
  VFont f = dejavu();
  Point3 o{0, 0, 0}, r{1, 0, 0}, u{0, 1, 0};
  EXPECT_TRUE(text_3d_segments(f, "o", o, r, u, 0, 3).empty());
  auto plain = text_3d_segments(f, "o", o, r, u, 1, 0);
  auto hatched = text_3d_segments(f, "o", o, r, u, 1, 3);
  // The o's hole splits each of the three scan lines into two spans.
  ASSERT_EQ(hatched.size(), plain.size() + 6);
  float a = f.ascender();
  for (std::size_t i = plain.size(); i < hatched.size(); ++i) {
    EXPECT_EQ(hatched[i].a.y, hatched[i].b.y);
    EXPECT_LE(hatched[i].a.x, hatched[i].b.x);
    EXPECT_LT(hatched[i].a.y, 0);  // below the ascender line
    EXPECT_GT(hatched[i].a.y, -a - 0.3f);
  }
  Camera cam;  // distance 5: the near plane lies at depth -4.95
  DrawList list;
  push_text_3d(list, cam, 0xFFFFFF,
               {{{0, 0, -10}, {1, 0, -10}}, {{0, 0, -10}, {0, 0, 0}}, {{0, 0, 0}, {1, 1, 0}}});
  auto items = list.take_items();
  ASSERT_EQ(items.size(), 2u);  // the first lies wholly behind
}

}  // namespace
}  // namespace kest::gfx
