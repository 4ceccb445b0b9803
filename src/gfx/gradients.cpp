/*
 * Draws fills straight into canvas rows. Each fill returns early on an empty canvas, non-finite or
 * empty geometry, or zero alpha. It then clips its pixel box to the canvas columns and to rows
 * row_begin..row_end, and blends each covered pixel centre. with_blend_mode turns the run-time
 * mode into a compile-time one for the ellipse and rectangle loops. cast_shadow_ellipse only works
 * out the ellipse a shadow fill takes.
 */
#include "gfx/gradients.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gfx/blend.hpp"
#include "gfx/numeric.hpp"
#include "gfx/triangle_spans.hpp"

namespace kest::gfx {

namespace {

bool finite4(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Row or column range [first, end) of floor(lo)..ceil(hi) within [0, limit),
// with saturating conversions.
void cell_range(double lo, double hi, int limit_lo, int limit_hi, int& first, int& end) {
  // Callers choose the limits: the ellipse passes inclusive bounds (width - 1) and loops with <=,
  // while the rectangle passes exclusive ones and loops with <. For lo -3.2, hi 10.7 and limits 0
  // and 8, first is 0 and end is 8.
  first = std::max(to_i32(std::floor(lo)), limit_lo);
  end = std::min(to_i32(std::ceil(hi)), limit_hi);
}

}  // namespace

void fill_soft_ellipse(const Canvas& canvas, Rgb colour, const FillBlend& blend, float cx, float cy,
                       float rx, float ry, float feather) {
  if (canvas.empty() || !finite4(cx, cy, rx, ry)) return;
  float alpha = clamp_or_low(blend.alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  // The 0.5 floor keeps the divisions by rx and ry below finite.
  rx = std::max(rx, 0.5f);
  ry = std::max(ry, 0.5f);
  int x_first, x_last, y_first, y_last;
  cell_range(cx - rx, cx + rx, 0, canvas.width - 1, x_first, x_last);
  cell_range(cy - ry, cy + ry, canvas.row_begin, canvas.row_end - 1, y_first, y_last);
  float f = clamp_or_low(feather, 0.0f, 1.0f);
  with_blend_mode(blend.mode, [&](auto mode) {
    for (int py = y_first; py <= y_last; ++py) {
      float ny = (static_cast<float>(py) + 0.5f - cy) / ry;
      std::uint32_t* line = &canvas.at(0, py);
      for (int px = x_first; px <= x_last; ++px) {
        float nx = (static_cast<float>(px) + 0.5f - cx) / rx;
        float d = std::sqrt(nx * nx + ny * ny);
        // Written as !(d < 1) so that a NaN distance is skipped as well.
        if (!(d < 1)) continue;
        float coverage = 1;
        // Coverage is full up to 1 - f, then falls linearly: with f 0.5, a pixel at d 0.75 gets (1
        // - 0.75) / 0.5 = 0.5. A feather of zero gives a hard edge.
        if (f > 1e-6f && d > 1 - f) coverage = clamp_or_low((1 - d) / f, 0.0f, 1.0f);
        float a = clamp_or_low(coverage * alpha, 0.0f, 1.0f);
        if (a <= 0) continue;
        line[px] = blend_word_as<decltype(mode)::value>(line[px], colour, a, blend.linear);
      }
    }
  });
}

// Negative heights count as 0. With the default ShadowParams and height 10 the result is rx 20, ry
// 12.4, alpha 0.43 and feather 0.49. Alpha never drops below 0.04, and feather never exceeds 0.95.
ShadowEllipse cast_shadow_ellipse(const ShadowParams& p, float height) {
  float h = std::max(height, 0.0f);
  float rx = std::max(p.base_radius + p.radius_growth * h, 0.5f);
  float alpha = clamp_or_low(p.base_alpha - p.alpha_fade * h, 0.04f, 1.0f);
  float feather = clamp_or_low(p.softness + 0.004f * h, 0.0f, 0.95f);
  return {rx, 0.62f * rx, alpha, feather};
}

void fill_gradient_rect(const Canvas& canvas, const FillBlend& blend, float x, float y, float w,
                        float h, bool oklab, Rgb colour0, Rgb colour1, bool vertical) {
  // The negated comparisons reject NaN as well as zero and negative sizes.
  if (canvas.empty() || !finite4(x, y, w, h) || !(w > 0) || !(h > 0)) return;
  float alpha = clamp_or_low(blend.alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  int x_first, x_end, y_first, y_end;
  cell_range(x, static_cast<double>(x) + w, 0, canvas.width, x_first, x_end);
  cell_range(y, static_cast<double>(y) + h, canvas.row_begin, canvas.row_end, y_first, y_end);
  if (x_first >= x_end || y_first >= y_end) return;
  const Oklab lab0 = rgb_to_oklab(colour0), lab1 = rgb_to_oklab(colour1);
  // t is taken at pixel centres, so the end colours are approached but not reached: for x 0 and w
  // 4 the columns take t 0.125, 0.375, 0.625 and 0.875. Per-channel mixing truncates toward 0.
  auto colour_at = [&](float t) {
    t = clamp_or_low(t, 0.0f, 1.0f);
    if (oklab) {
      return oklab_to_rgb({lab0.l + t * (lab1.l - lab0.l), lab0.a + t * (lab1.a - lab0.a),
                           lab0.b + t * (lab1.b - lab0.b)});
    }
    auto channel = [t](std::uint32_t c0, std::uint32_t c1) {
      float v = static_cast<float>(c0) + t * (static_cast<float>(c1) - static_cast<float>(c0));
      return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 255.0f));
    };
    return pack_rgb(channel(red_of(colour0), red_of(colour1)),
                    channel(green_of(colour0), green_of(colour1)),
                    channel(blue_of(colour0), blue_of(colour1)));
  };
  // A horizontal gradient has one colour per column: work them out once.
  std::vector<Rgb> columns;
  if (!vertical) {
    columns.resize(static_cast<std::size_t>(x_end - x_first));
    for (int px = x_first; px < x_end; ++px) {
      columns[static_cast<std::size_t>(px - x_first)] =
          colour_at((static_cast<float>(px) + 0.5f - x) / w);
    }
  }
  // An opaque normal fill in sRGB replaces the pixels, as the blend would
  // (old * 0 + colour * 1): copy the colours instead.
  const bool replaces = alpha >= 1.0f && !blend.linear && (blend.mode == kBlendNormal ||
                                                            blend.mode > kBlendOverlay);
  with_blend_mode(blend.mode, [&](auto mode) {
    constexpr std::uint8_t m = decltype(mode)::value;
    for (int py = y_first; py < y_end; ++py) {
      std::uint32_t* line = &canvas.at(0, py);
      if (replaces) {
        if (vertical) {
          std::fill(line + x_first, line + x_end,
                    colour_at((static_cast<float>(py) + 0.5f - y) / h) & 0xFFFFFFu);
        } else {
          std::copy(columns.begin(), columns.end(), line + x_first);
        }
      } else if (vertical) {
        Rgb c = colour_at((static_cast<float>(py) + 0.5f - y) / h);
        for (int px = x_first; px < x_end; ++px) {
          line[px] = blend_word_as<m>(line[px], c, alpha, blend.linear);
        }
      } else {
        const Rgb* c = columns.data() - x_first;
        for (int px = x_first; px < x_end; ++px) {
          line[px] = blend_word_as<m>(line[px], c[px], alpha, blend.linear);
        }
      }
    }
  });
}

void fill_gradient_triangle(const Canvas& canvas, const FillBlend& blend, float x0, float y0,
                            float x1, float y1, float x2, float y2, bool oklab, Rgb colour0,
                            Rgb colour1, Rgb colour2) {
  float alpha = clamp_or_low(blend.alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
  TriangleSetup t;
  if (!setup_triangle(canvas, xs, ys, t)) return;
  const Rgb colours[3] = {colour0, colour1, colour2};
  Oklab labs[3];
  if (oklab) {
    for (int i = 0; i < 3; ++i) labs[i] = rgb_to_oklab(colours[i]);
  }
  TriangleRow row;
  for (int py = t.min_y; py <= t.max_y; ++py) {
    int first, last;
    if (!triangle_row_span(t, py, row, first, last)) continue;
    std::uint32_t* line = &canvas.at(0, py);
    for (int px = first; px <= last; ++px) {
      float e01 = row.edge(0, px), e12 = row.edge(1, px), e20 = row.edge(2, px);
      float s = e01 + e12 + e20;
      // A sum near zero, or NaN, gives no usable weights, so the pixel is left as it is.
      if (!(std::fabs(s) > 1e-6f)) continue;
      float inv = 1.0f / s;
      // Dividing by the sum makes the three weights add to 1. Each corner takes the edge function
      // of the edge it does not touch, e01 for corner 2.
      float w0 = e12 * inv, w1 = e20 * inv, w2 = e01 * inv;
      Rgb c;
      if (oklab) {
        c = oklab_to_rgb({w0 * labs[0].l + w1 * labs[1].l + w2 * labs[2].l,
                          w0 * labs[0].a + w1 * labs[1].a + w2 * labs[2].a,
                          w0 * labs[0].b + w1 * labs[1].b + w2 * labs[2].b});
      } else {
        auto channel = [&](std::uint32_t (*of)(Rgb)) {
          float v = w0 * static_cast<float>(of(colour0)) + w1 * static_cast<float>(of(colour1)) +
                    w2 * static_cast<float>(of(colour2));
          return static_cast<std::uint32_t>(clamp_or_low(v, 0.0f, 255.0f));
        };
        c = pack_rgb(channel(red_of), channel(green_of), channel(blue_of));
      }
      line[px] = blend_word(line[px], c, alpha, blend.mode, blend.linear);
    }
  }
}

}  // namespace kest::gfx
