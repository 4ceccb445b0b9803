// Translucent flat triangles blend through a table when they have many
// pixels in the band and pixel by pixel when they have few; both must give
// blend_pixel at the item's alpha on exactly the pixels an opaque copy of
// the item covers, with and without the depth test, whole and band by band.
#include <gtest/gtest.h>

#include <limits>

#include "gfx/blend.hpp"
#include "gfx/draw_list.hpp"
#include "gfx/raster.hpp"
#include "gfx_test_support.hpp"

namespace kest::gfx {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

DrawItem flat(const float v[6], float depth, Rgb colour, float alpha, std::uint8_t blend) {
  DrawList list;
  list.alpha = alpha;
  list.blend = blend;
  list.push_flat_triangle(colour, depth, v[0], v[1], v[2], v[3], v[4], v[5]);
  return list.items[0];
}

TEST(TranslucentFlat, EqualsBlendPixelOnTheCoveredPixels) {
  // Small (a few pixels), thin, band-crossing and large triangles.
  const float shapes[][6] = {{3.2f, 4.1f, 7.9f, 5.0f, 4.0f, 9.5f},
                             {1, 1, 40, 2.5f, 2, 3},
                             {10.5f, 20, 70, 30, 30, 75},
                             {0, 0, 79, 0, 0, 79},
                             {60, 5, 62, 70, 58.5f, 38}};
  const float alphas[] = {0.5f, 0.3f, 0.998f};
  for (std::uint8_t mode : {0, 2, 3, 4, 5, 6, 99}) {
    for (float alpha : alphas) {
      for (const auto& shape : shapes) {
        for (bool with_depth : {false, true}) {
          for (int band_rows : {80, 7}) {
            FrameBuffer got = testing::make_frame(80, 80), want = testing::make_frame(80, 80);
            for (std::size_t i = 0; i < got.pixels.size(); ++i) {
              got.pixels[i] = want.pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
            }
            std::vector<float> depth(80 * 80, kInf), where_depth(80 * 80, kInf);
            const DrawItem item = flat(shape, 2, 0xC04A7E, alpha, mode);
            for (int top = 0; top < 80; top += band_rows) {
              const Canvas band = canvas_rows(whole_frame(got), top, std::min(top + band_rows, 80));
              raster_draw_item(item, band, with_depth ? depth.data() + top * 80 : nullptr, false);
            }
            // The covered pixels: an opaque copy in a colour nothing else has.
            FrameBuffer where = testing::make_frame(80, 80);
            raster_draw_item(flat(shape, 2, 0xFFFFFF, 1, 0), whole_frame(where),
                             with_depth ? where_depth.data() : nullptr, false);
            for (const auto& [x, y] : testing::touched(where)) {
              blend_pixel(whole_frame(want), x, y, alpha, 0xC04A7E, mode, false);
            }
            ASSERT_EQ(got.pixels, want.pixels) << int(mode) << " " << alpha << " " << shape[0]
                                               << " " << with_depth << " " << band_rows;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kest::gfx
