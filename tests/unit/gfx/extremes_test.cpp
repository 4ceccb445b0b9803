// Every drawing routine fed with non-finite and huge numbers: nothing may
// hang, crash or convert out of range (the sanitizer builds check the
// conversions), and pixels stay inside the frame.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "gfx/blend.hpp"
#include "gfx/contours.hpp"
#include "gfx/draw_state.hpp"
#include "gfx/gradients.hpp"
#include "gfx/lines.hpp"
#include "gfx/numeric.hpp"
#include "gfx/raster.hpp"
#include "gfx/shapes2d.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

// Every ordered pair of the nine values goes through each routine's coordinate, size, alpha and
// segment-count arguments, NaN with infinity and huge with tiny included.
TEST(ExtremeInputs, DrawWithoutHangingOrBadConversions) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float values[] = {nan, inf, -inf, 3e38f, -3e38f, 1e12f, -1e9f, 0.5f, 17.25f};
  FrameBuffer f = testing::make_frame(40, 300);
  Canvas c = whole_frame(f);
  DrawList list;
  for (float a : values) {
    for (float b : values) {
      raster_line_2d(c, 0xFFFFFF, a, b, 20, 20);
      blend_line_2d(c, 0xFFFFFF, 3, 0.5f, 10, a, b, 5);
      draw_line_aa(c, 0xFFFFFF, true, a, 3, 30, b);
      draw_line_aa(c, 0xFFFFFF, false, 2, a, b, 299);
      fill_triangle_2d(c, 0x123456, a, b, 30, 2, 5, 200);
      fill_gradient_triangle(c, FillBlend{5, true, a}, a, 1, b, 2, 30, 250, true, 1, 2, 3);
      fill_gradient_rect(c, FillBlend{2, false, 0.5f}, a, b, 30, a, true, 0xFF, 0xFF00, a > 0);
      fill_soft_ellipse(c, 0xFF, FillBlend{1, false, b}, a, 20, b, 7, a);
      raster_arc_polyline(c, 0xFF00FF, true, 20, 20, a, b, 6, false, 64);
      raster_arc_polyline(c, 0xFF00FF, false, a, 20, 5, 0, b, true, arc_segments(0, b, a, {}));
      // Integer routines get the extremes through to_i32, to_byte and to_u32, so those conversions
      // also see NaN and both infinities.
      fill_disc(c, to_i32(a), to_i32(b), to_i32(b), 0x0F0F0F, true);
      raster_circle_outline(c, to_i32(a), 20, to_i32(b), 0x0F0F0F, false);
      blend_pixel(c, to_i32(a), to_i32(b), a, 0xFF, 5, true);
      fill_contours(c, 0xFF, false, {{{a, b}, {30, 40}, {5, 200}, {a, b}}});
      fill_text_contours(c, 0xFF, true, {{{a, 1}, {b, 299}, {1e30f, -5}, {a, 1}}});
      // Over the 81 pairs the list collects 81 triangles, 81 fans and 81 lines, each with alpha
      // 0.5 and a blend byte taken from b.
      list.alpha = 0.5f;
      list.blend = static_cast<std::uint8_t>(to_byte(b));
      list.push_triangle(0xFF, a, b, a, 30, 2, b, 5, 280, 1);
      const ScreenVertex fan[4] = {
          {a, b, 1, 0xFF}, {30, 2, a, 0xFF00}, {5, 280, b, 0xFF0000}, {b, a, 2, 0x808080}};
      list.push_polygon_fan(fan, true, to_u32(b));
      list.push_line(0xFF, a, a, b, 20, 150);
    }
  }
  // The same list is flushed with 1 and 3 workers, once into an empty depth buffer with both flags
  // set and once with no depth buffer and both flags clear.
  for (std::size_t workers : {1u, 3u}) {
    host::WorkerPool pool(workers);
    DepthBuffer depth;
    flush_draw_list(list.items, f, &depth, true, true, pool);
    flush_draw_list(list.items, f, nullptr, false, false, pool);
  }
  // Only the frame size is asserted; the test passes by returning without a crash or hang.
  EXPECT_EQ(f.pixels.size(), 40u * 300u);
}

}  // namespace
}  // namespace kest::gfx
