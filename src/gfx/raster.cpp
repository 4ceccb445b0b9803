#include "gfx/raster.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "gfx/blend.hpp"
#include "gfx/lanes.hpp"
#include "gfx/lines.hpp"
#include "gfx/numeric.hpp"
#include "gfx/shapes2d.hpp"
#include "gfx/triangle_spans.hpp"
#include "host/sort_orders.hpp"

namespace kest::gfx {

namespace {

// Below this |e01 + e12 + e20| a triangle counts as degenerate where weights
// are needed.
constexpr float kDegenerate = 1e-6f;

float* depth_row(float* depth, const Canvas& canvas, int py) {
  return depth +
         static_cast<std::size_t>(py - canvas.row_begin) * static_cast<std::size_t>(canvas.width);
}

// Per-pixel weights (w0 is 1 at vertex 0); false for a degenerate pixel.
struct Weights {
  float w0, w1, w2;
};
inline bool pixel_weights(const TriangleRow& row, int px, Weights& w) {
  float e01 = row.edge(0, px), e12 = row.edge(1, px), e20 = row.edge(2, px);
  float s = e01 + e12 + e20;
  if (!(std::fabs(s) > kDegenerate)) return false;
  float inv = 1.0f / s;
  w = {e12 * inv, e20 * inv, e01 * inv};
  return true;
}

// How many rows ahead for_each_inside asks for the frame and depth rows.
constexpr int kPrefetchRows = 3;

// Calls pixel(line, zline, px, row) for every inside pixel of the triangle's
// rows in the canvas; zline is null without a depth slice.
template <typename Pixel>
void for_each_inside(const Canvas& canvas, float* depth, const float xs[3], const float ys[3],
                     Pixel pixel) {
  TriangleSetup t;
  if (!setup_triangle(canvas, xs, ys, t)) return;
  TriangleRow row;
  for (int py = t.min_y; py <= t.max_y; ++py) {
    int first, last;
    if (!triangle_row_span(t, py, row, first, last)) continue;
    std::uint32_t* line = &canvas.at(0, py);
    float* zline = depth ? depth_row(depth, canvas, py) : nullptr;
    // Items come far-first from all over the band, so their rows are seldom
    // in cache: ask for the span of a row further down ahead of time.
    if (py + kPrefetchRows <= t.max_y) {
      const std::size_t ahead =
          static_cast<std::size_t>(kPrefetchRows) * static_cast<std::size_t>(canvas.width);
      for (int px = first;; px = std::min(px + 16, last)) {
        __builtin_prefetch(line + ahead + px, 1);
        if (zline) __builtin_prefetch(zline + ahead + px, 0);
        if (px == last) break;
      }
    }
    for (int px = first; px <= last; ++px) pixel(line, zline, px, row);
  }
}

// True when no pixel of the triangle's box can have a degenerate weight sum:
// the sum of the three edge values is the same for every pixel in exact
// arithmetic (twice the area), and its float evaluation errs by at most about
// 7.2 units of rounding times the sum of the products' magnitudes; twice that
// bound is allowed for.
bool never_degenerate(const float xs[3], const float ys[3]) {
  double lo_x = std::min({xs[0], xs[1], xs[2]}) - 1.0, hi_x = std::max({xs[0], xs[1], xs[2]}) + 1.0;
  double lo_y = std::min({ys[0], ys[1], ys[2]}) - 1.0, hi_y = std::max({ys[0], ys[1], ys[2]}) + 1.0;
  double twice_area = 0, magnitude = 0;
  for (int k = 0; k < 3; ++k) {
    int b = (k + 1) % 3;
    double ax = xs[k], ay = ys[k];
    double ex = static_cast<double>(xs[b]) - ax, ey = static_cast<double>(ys[b]) - ay;
    twice_area += ax * static_cast<double>(ys[b]) - static_cast<double>(xs[b]) * ay;
    magnitude += std::max(std::fabs(lo_y - ay), std::fabs(hi_y - ay)) * std::fabs(ex) +
                 std::max(std::fabs(lo_x - ax), std::fabs(hi_x - ax)) * std::fabs(ey);
  }
  constexpr double kUnit = 1.0 / 16777216.0;  // 2^-24
  return std::isfinite(magnitude) &&
         std::fabs(twice_area) - 16.0 * kUnit * magnitude > 2.0 * kDegenerate;
}

// True when a triangle covers at most about 64 pixels of the band (half its
// box there): fewer than building a blend table costs.
bool few_pixels_in_band(const float xs[3], const float ys[3], const Canvas& canvas) {
  const float lo_y =
      std::max(std::min({ys[0], ys[1], ys[2]}), static_cast<float>(canvas.row_begin));
  const float hi_y = std::min(std::max({ys[0], ys[1], ys[2]}), static_cast<float>(canvas.row_end));
  const float w = std::max({xs[0], xs[1], xs[2]}) - std::min({xs[0], xs[1], xs[2]});
  return (hi_y - lo_y + 1.0f) * (w + 1.0f) < 128.0f;
}

void raster_flat(const DrawItem& item, const Canvas& canvas, float* depth) {
  const auto& v = item.v;
  bool translucent = is_translucent(item);
  if (!translucent && !depth) {
    fill_triangle_2d(canvas, item.colour, v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
    return;
  }
  const float xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y};
  // The depth test where a depth slice is given: degenerate pixels and pixels
  // not strictly nearer fail; z is the interpolated depth. A triangle at one
  // depth (`depth_triangle`) takes that depth exactly, so an item at the same
  // depth as the stored one never passes through rounding of the weights.
  const bool one_depth = v[0].depth == v[1].depth && v[1].depth == v[2].depth;
  const bool sure_area = one_depth && never_degenerate(xs, ys);
  auto depth_pass = [&](const TriangleRow& row, int px, float* zline, float& z) {
    if (one_depth) {
      float s = sure_area ? 1.0f : row.edge(0, px) + row.edge(1, px) + row.edge(2, px);
      if (!(std::fabs(s) > kDegenerate)) return false;
      z = v[0].depth;
      return z < zline[px];
    }
    Weights w;
    if (!pixel_weights(row, px, w)) return false;
    z = w.w0 * v[0].depth + w.w1 * v[1].depth + w.w2 * v[2].depth;
    return z < zline[px];
  };
  if (!translucent) {
    for_each_inside(canvas, depth, xs, ys,
                    [&](std::uint32_t* line, float* zline, int px, const TriangleRow& row) {
                      float z;
                      if (!depth_pass(row, px, zline, z)) return;
                      zline[px] = z;
                      line[px] = item.colour;
                    });
    return;
  }
  float alpha = clamp_or_low(item.alpha, 0.0f, 1.0f);
  if (alpha <= 0) return;
  if (item.blend == kBlendAdditive) {
    Rgb add = alpha < kOpaqueAlpha ? scale_colour(item.colour, alpha) : item.colour;
    for_each_inside(canvas, depth, xs, ys,
                    [&](std::uint32_t* line, float* zline, int px, const TriangleRow& row) {
                      float z;
                      if (zline && !depth_pass(row, px, zline, z)) return;
                      line[px] = add_saturating(line[px], add);
                    });
    return;
  }
  // One colour at one coverage: the blend is a table lookup per channel,
  // unless the item has too few pixels in this band to pay for the table.
  if (few_pixels_in_band(xs, ys, canvas)) {
    with_blend_mode(item.blend, [&](auto mode) {
      for_each_inside(canvas, depth, xs, ys,
                      [&](std::uint32_t* line, float* zline, int px, const TriangleRow& row) {
                        float z;
                        if (zline && !depth_pass(row, px, zline, z)) return;
                        line[px] = blend_word_as<decltype(mode)::value>(line[px], item.colour,
                                                                        alpha, false);
                      });
    });
    return;
  }
  BlendTable table;
  make_blend_table(table, item.colour, alpha, item.blend, false);
  for_each_inside(canvas, depth, xs, ys,
                  [&](std::uint32_t* line, float* zline, int px, const TriangleRow& row) {
                    float z;
                    if (zline && !depth_pass(row, px, zline, z)) return;
                    line[px] = table.apply(line[px]);
                  });
}

// What a shaded item's pixels share: the vertex channels as floats and the
// tone-band settings.
struct ShadeSetup {
  float ch[3][3];  // [channel red, green, blue][vertex]
  bool banded;
  float levels, mix;
  // (band + 0.5) / levels for the first bands, worked out once per item.
  static constexpr std::uint32_t kTargets = 16;
  float targets[kTargets];
  float target(float band) const {
    return band < static_cast<float>(kTargets) ? targets[static_cast<int>(band)]
                                               : (band + 0.5f) / levels;
  }
  explicit ShadeSetup(const DrawItem& item) {
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < 3; ++i) {
        ch[k][i] =
            static_cast<float>((item.v[static_cast<std::size_t>(i)].colour >> (16 - 8 * k)) & 0xFF);
      }
    }
    banded = item.band_count >= 2;
    levels = static_cast<float>(item.band_count);
    mix = clamp_or_low(item.band_mix, 0.0f, 1.0f);
    // Only banded items read the targets, and only bands below the count.
    std::uint32_t used = banded ? std::min(item.band_count, kTargets) : 0;
    for (std::uint32_t b = 0; b < used; ++b) {
      targets[b] = (static_cast<float>(b) + 0.5f) / levels;
    }
  }
};

// The interpolated colour of a shaded pixel with its tone bands.
[[gnu::always_inline]] inline Rgb shade_colour(const ShadeSetup& sh, const Weights& w) {
  float c[3];
  for (int k = 0; k < 3; ++k) c[k] = w.w0 * sh.ch[k][0] + w.w1 * sh.ch[k][1] + w.w2 * sh.ch[k][2];
  if (sh.banded) {
    for (float& ch : c) ch *= 1.0f / 255.0f;
    float lum = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    if (lum >= 1e-5f) {
      // lum x levels is positive and below 2^33 here: truncation is floor.
      auto whole = static_cast<float>(static_cast<std::int64_t>(lum * sh.levels));
      float band = std::min(whole, sh.levels - 1);
      float target = sh.target(band);
      float scale = clamp_or_low(target / lum, 0.0f, 4.0f);
      for (float& ch : c) {
        float banded = std::min(ch * scale, 1.0f);
        ch = sh.mix > 0 ? banded + (ch - banded) * sh.mix : banded;
      }
    }
    for (float& ch : c) ch *= 255.0f;
  }
  auto byte = [](float ch) { return static_cast<std::uint32_t>(clamp_or_low(ch, 0.0f, 255.0f)); };
  return pack_rgb(byte(c[0]), byte(c[1]), byte(c[2]));
}

// One row's opaque span and where it goes.
struct OpaqueSpan {
  const TriangleRow* row;
  const DrawItem* item;
  const ShadeSetup* shade;
  std::uint32_t* line;
  float* zline;  // null without the depth test
  int first, last, width;
  std::int32_t mark;
};

// Four (or eight) neighbouring pixels of a shaded row at once: the same
// operations as pixel_weights and shade_colour in the same order, lane by
// lane, so every lane equals the one-pixel result exactly (no fused
// multiply-add is formed: neither target enables it). The helpers below are
// always inlined, so how eight-lane vectors would be passed between functions
// outside the AVX2 code never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename FloatV, typename IntV>
struct ShadedLanes {
  FloatV s, z;
  IntV colour;  // packed 0x00RRGGBB per lane
};
using Shaded4 = ShadedLanes<Float4, Int4>;

// Lanes whose levels fit in 32-bit band arithmetic take this path.
inline bool vector_shading(const ShadeSetup& sh) { return !sh.banded || sh.levels <= 1048576.0f; }

template <typename FloatV>
[[gnu::always_inline]] inline FloatV limit_lanes(FloatV v, float lo, float hi) {
  FloatV lov = FloatV{} + lo, hiv = FloatV{} + hi;
  v = (v >= lov) ? v : lov;  // NaN gives lo
  return (v > hiv) ? hiv : v;
}

// Pixels in lanes: lane i is column px[i] of the row whose values
// (TriangleRow::c) are c_row[0..2][i].
template <typename FloatV, typename IntV>
[[gnu::always_inline]] inline ShadedLanes<FloatV, IntV> shade_lanes(const TriangleSetup& t,
                                                                    const FloatV (&c_row)[3],
                                                                    IntV px, const DrawItem& item,
                                                                    const ShadeSetup& sh) {
  FloatV pxc = __builtin_convertvector(px, FloatV) + 0.5f;
  FloatV e[3];
  for (int k = 0; k < 3; ++k) e[k] = c_row[k] - (pxc - t.ax[k]) * t.ey[k];
  ShadedLanes<FloatV, IntV> out;
  out.s = e[0] + e[1] + e[2];
  FloatV inv = 1.0f / out.s;
  FloatV w0 = e[1] * inv, w1 = e[2] * inv, w2 = e[0] * inv;
  const auto& v = item.v;
  out.z = w0 * v[0].depth + w1 * v[1].depth + w2 * v[2].depth;
  FloatV c[3];
  for (int k = 0; k < 3; ++k) c[k] = w0 * sh.ch[k][0] + w1 * sh.ch[k][1] + w2 * sh.ch[k][2];
  if (sh.banded) {
    for (FloatV& ch : c) ch *= 1.0f / 255.0f;
    FloatV lum = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    FloatV product = lum * sh.levels;
    // Only lanes with lum >= 1e-5 use the band. Lanes of degenerate pixels
    // (dropped later) may hold anything: keep the conversion in range.
    product = (lum >= 1e-5f && lum <= 4.0f) ? product : FloatV{};
    FloatV whole = __builtin_convertvector(__builtin_convertvector(product, IntV), FloatV);
    FloatV band = (whole < sh.levels - 1) ? whole : FloatV{} + (sh.levels - 1);
    FloatV target = (band + 0.5f) / sh.levels;
    FloatV scale = limit_lanes(target / lum, 0.0f, 4.0f);
    for (FloatV& ch : c) {
      FloatV scaled = ch * scale;
      FloatV banded = (scaled < 1.0f) ? scaled : FloatV{} + 1.0f;
      if (sh.mix > 0) banded = banded + (ch - banded) * sh.mix;
      ch = (lum >= 1e-5f) ? banded : ch;
    }
    for (FloatV& ch : c) ch *= 255.0f;
  }
  IntV r = __builtin_convertvector(limit_lanes(c[0], 0.0f, 255.0f), IntV);
  IntV g = __builtin_convertvector(limit_lanes(c[1], 0.0f, 255.0f), IntV);
  IntV b = __builtin_convertvector(limit_lanes(c[2], 0.0f, 255.0f), IntV);
  out.colour = (r << 16) | (g << 8) | b;
  return out;
}

// The opaque pixels first .. last of a row, a group of lanes at a time while
// the row has room for a whole group (lanes past `last` are masked off):
// the degenerate and depth tests of the one-pixel path, lane by lane.
// Returns the first pixel left for the one-pixel path.
template <typename FloatV, typename IntV>
[[gnu::always_inline]] inline int shade_opaque_span(const OpaqueSpan& span) {
  constexpr int kLanes = static_cast<int>(sizeof(FloatV) / sizeof(float));
  IntV lane{};
  for (int i = 0; i < kLanes; ++i) lane[i] = i;
  const TriangleRow& row = *span.row;
  const FloatV c_row[3] = {FloatV{} + row.c[0], FloatV{} + row.c[1], FloatV{} + row.c[2]};
  int px = span.first;
  for (; px <= span.last && px + kLanes <= span.width; px += kLanes) {
    const IntV column = lane + px;
    ShadedLanes<FloatV, IntV> q = shade_lanes(*row.t, c_row, column, *span.item, *span.shade);
    const FloatV s_abs = reinterpret_cast<FloatV>(reinterpret_cast<IntV>(q.s) &
                                                  static_cast<std::int32_t>(0x7FFFFFFF));
    IntV on = (column <= span.last) & (s_abs > kDegenerate);
    if (span.zline) {
      FloatV old_z;
      std::memcpy(&old_z, span.zline + px, sizeof old_z);
      on &= q.z < old_z;
      const FloatV z = on ? q.z : old_z;
      std::memcpy(span.zline + px, &z, sizeof z);
    }
    IntV old_colour;
    std::memcpy(&old_colour, span.line + px, sizeof old_colour);
    const IntV colour = on ? (q.colour | span.mark) : old_colour;
    std::memcpy(span.line + px, &colour, sizeof colour);
  }
  return px;
}

int shade_opaque_span_4(const OpaqueSpan& span) { return shade_opaque_span<Float4, Int4>(span); }
[[gnu::target("avx2")]] int shade_opaque_span_8(const OpaqueSpan& span) {
  return shade_opaque_span<Float8, Int8>(span);
}
// Eight lanes where the processor has them.
int (*const shade_opaque_span_best)(const OpaqueSpan&) = __builtin_cpu_supports("avx2")
                                                             ? shade_opaque_span_8
                                                             : shade_opaque_span_4;

// Columns px .. px + 3 of one row.
[[gnu::always_inline]] inline Shaded4 shade_four(const TriangleRow& row, const DrawItem& item,
                                                 const ShadeSetup& sh, int px) {
  const Float4 c_row[3] = {Float4{} + row.c[0], Float4{} + row.c[1], Float4{} + row.c[2]};
  return shade_lanes(*row.t, c_row, Int4{0, 1, 2, 3} + px, item, sh);
}

// Pixels of several rows gathered into the lanes of one group, for
// triangles whose rows hold a pixel or two each.
struct PixelLanes {
  Float4 c_row[3] = {};
  Int4 px = {};
  int py[4] = {};
  int count = 0;
};

void raster_shaded(const DrawItem& item, const Canvas& canvas, float* depth) {
  const auto& v = item.v;
  bool translucent = is_translucent(item);
  float alpha = clamp_or_low(item.alpha, 0.0f, 1.0f);
  if (translucent && alpha <= 0) return;
  std::uint32_t mark = item.mark ? kMarkBit : 0;
  const ShadeSetup shade(item);
  const bool four_at_once = vector_shading(shade);
  const float xs[3] = {v[0].x, v[1].x, v[2].x}, ys[3] = {v[0].y, v[1].y, v[2].y};
  TriangleSetup t;
  if (!setup_triangle(canvas, xs, ys, t)) return;
  // Writes pixel px of row py through `put(old word, colour)` after the
  // degenerate and depth tests; opaque pixels also write their depth.
  auto write_pixel = [&](auto put, int py, int px, float s, float z, Rgb colour) {
    if (!(std::fabs(s) > kDegenerate)) return;
    std::uint32_t* line = &canvas.at(0, py);
    if (depth) {
      float* zline = depth_row(depth, canvas, py);
      if (!(z < zline[px])) return;
      if (!translucent) zline[px] = z;
    }
    line[px] = put(line[px], colour) | mark;
  };
  // A triangle at most 8 columns wide (most of a detailed mesh): its pixels
  // are shaded four at a time across rows.
  const bool narrow = four_at_once && narrow_triangle(t) && t.max_x - t.min_x < 8;
  auto draw_narrow = [&](auto put) {
    TriangleRow row;
    PixelLanes lanes;
    auto shade_lanes_now = [&] {
      Shaded4 q = shade_lanes(t, lanes.c_row, lanes.px, item, shade);
      for (int i = 0; i < lanes.count; ++i) {
        write_pixel(put, lanes.py[i], lanes.px[i], q.s[i], q.z[i], static_cast<Rgb>(q.colour[i]));
      }
      lanes.count = 0;
    };
    for (int py = t.min_y; py <= t.max_y; ++py) {
      int first, last;
      if (!narrow_row_span(t, py, row, first, last)) continue;
      for (int px = first; px <= last; ++px) {
        const int i = lanes.count++;
        for (int k = 0; k < 3; ++k) lanes.c_row[k][i] = row.c[k];
        lanes.px[i] = px;
        lanes.py[i] = py;
        if (lanes.count == 4) shade_lanes_now();
      }
    }
    if (lanes.count > 0) shade_lanes_now();
  };
  auto draw = [&](auto put) {
    if (narrow) {
      draw_narrow(put);
      return;
    }
    TriangleRow row;
    for (int py = t.min_y; py <= t.max_y; ++py) {
      int first, last;
      if (!triangle_row_span(t, py, row, first, last)) continue;
      std::uint32_t* line = &canvas.at(0, py);
      float* zline = depth ? depth_row(depth, canvas, py) : nullptr;
      int px = first;
      if (four_at_once && !translucent) {
        px = shade_opaque_span_best(OpaqueSpan{&row, &item, &shade, line, zline, first, last,
                                               canvas.width, static_cast<std::int32_t>(mark)});
      } else if (four_at_once) {
        for (; px + 3 <= last; px += 4) {
          Shaded4 q = shade_four(row, item, shade, px);
          for (int i = 0; i < 4; ++i) {
            write_pixel(put, py, px + i, q.s[i], q.z[i], static_cast<Rgb>(q.colour[i]));
          }
        }
      }
      for (; px <= last; ++px) {
        Weights w;
        if (!pixel_weights(row, px, w)) continue;
        float z = w.w0 * v[0].depth + w.w1 * v[1].depth + w.w2 * v[2].depth;
        write_pixel(put, py, px, 1.0f, z, shade_colour(shade, w));
      }
    }
  };
  if (!translucent) {
    draw([](std::uint32_t, Rgb c) { return c; });
    return;
  }
  with_blend_mode(item.blend, [&](auto mode) {
    draw([&](std::uint32_t old, Rgb c) {
      return blend_word_as<decltype(mode)::value>(old, c, alpha, false);
    });
  });
}

void raster_line_item(const DrawItem& item, const Canvas& canvas, bool antialias) {
  const auto& v = item.v;
  if (antialias) {
    draw_line_aa(canvas, item.colour, item.blend == kBlendAdditive, v[0].x, v[0].y, v[1].x, v[1].y);
  } else if (is_translucent(item)) {
    blend_line_2d(canvas, item.colour, item.blend, item.alpha, v[0].x, v[0].y, v[1].x, v[1].y);
  } else {
    raster_line_2d(canvas, item.colour, v[0].x, v[0].y, v[1].x, v[1].y);
  }
}

// The rows an item may draw on, with room to spare: a triangle's box rows
// are its y range truncated, a line's anti-aliased pixels reach a row past
// its ends. A non-finite y reaches everywhere and its routine decides.
struct ItemRows {
  float lo, hi;
};
ItemRows item_rows(const DrawItem& item) {
  constexpr float kRoom = 3.0f;
  const auto& v = item.v;
  bool triangle = item.kind == DrawKind::kFlatTriangle || item.kind == DrawKind::kShadedTriangle;
  float lo = std::min(v[0].y, v[1].y), hi = std::max(v[0].y, v[1].y);
  if (triangle) lo = std::min(lo, v[2].y), hi = std::max(hi, v[2].y);
  bool finite =
      std::isfinite(v[0].y) && std::isfinite(v[1].y) && (!triangle || std::isfinite(v[2].y));
  if (!finite) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {-inf, inf};
  }
  return {lo - kRoom, hi + kRoom};
}

std::int64_t nanos_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              start)
      .count();
}

}  // namespace

void raster_draw_item(const DrawItem& item, const Canvas& canvas, float* depth, bool antialias) {
  if (canvas.empty()) return;
  switch (item.kind) {
    case DrawKind::kFlatTriangle:
      raster_flat(item, canvas, depth);
      break;
    case DrawKind::kShadedTriangle:
      raster_shaded(item, canvas, depth);
      break;
    default:
      raster_line_item(item, canvas, antialias);
      break;
  }
}

namespace {

// One task per band of `rows_per_band` rows, each drawing, in order, the
// items whose rows reach it (reach[i] of items[i]); with `clear_depth` a
// band first fills its depth rows with +infinity.
void band_pass(std::span<const DrawItem> items, std::span<const ItemRows> reach,
               const Canvas& frame, float* depth, bool clear_depth, int rows_per_band,
               bool antialias, host::WorkerPool& pool) {
  auto rows = static_cast<std::size_t>(frame.row_end - frame.row_begin);
  pool.run_row_ranges(rows, static_cast<std::size_t>(std::max(rows_per_band, 1)),
                      [&](std::size_t first, std::size_t end) {
                        int b0 = frame.row_begin + static_cast<int>(first);
                        int b1 = frame.row_begin + static_cast<int>(end);
                        Canvas band = canvas_rows(frame, b0, b1);
                        float* band_depth = depth ? depth_row(depth, frame, b0) : nullptr;
                        if (band_depth && clear_depth) {
                          std::fill_n(band_depth,
                                      (end - first) * static_cast<std::size_t>(band.width),
                                      std::numeric_limits<float>::infinity());
                        }
                        const auto top = static_cast<float>(b0), bottom = static_cast<float>(b1);
                        for (std::size_t i = 0; i < items.size(); ++i) {
                          if (reach[i].hi < top || reach[i].lo > bottom) continue;
                          raster_draw_item(items[i], band, band_depth, antialias);
                        }
                      });
}

// The order of the far-first sort: the keys sorted, the records not moved.
std::vector<std::uint32_t> far_first_order(std::span<const DrawItem> items) {
  std::vector<float> keys(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys[i] = items[i].sort_depth;
  std::vector<std::uint32_t> order;
  order_far_first(keys, order);
  return order;
}

// Items far-first with their rows, moved into place (by the workers when
// there are many).
struct SortedItems {
  std::vector<DrawItem> items;
  std::vector<ItemRows> reach;
};
SortedItems sort_with_rows(std::vector<DrawItem> items, host::WorkerPool& pool) {
  SortedItems out;
  const std::size_t n = items.size();
  if (n <= 20) {
    insertion_sort_far_first(items);
    out.reach.resize(n);
    for (std::size_t i = 0; i < n; ++i) out.reach[i] = item_rows(items[i]);
    out.items = std::move(items);
    return out;
  }
  const std::vector<std::uint32_t> order = far_first_order(items);
  out.reach.resize(n);
  // Below this many items, waking the workers costs more than the move.
  constexpr std::size_t kParallelMove = 32768;
  if (n < kParallelMove) {
    out.items.reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
      out.items.push_back(items[order[j]]);
      out.reach[j] = item_rows(out.items[j]);
    }
    return out;
  }
  out.items.resize(n);
  constexpr std::size_t kChunk = 4096;
  pool.run_tasks((n + kChunk - 1) / kChunk, [&](std::size_t task) {
    const std::size_t end = std::min(n, (task + 1) * kChunk);
    for (std::size_t j = task * kChunk; j < end; ++j) {
      out.items[j] = items[order[j]];
      out.reach[j] = item_rows(out.items[j]);
    }
  });
  return out;
}

}  // namespace

void raster_band_pass(std::span<const DrawItem> items, const Canvas& frame, float* depth,
                      int rows_per_band, bool antialias, host::WorkerPool& pool) {
  if (frame.empty()) return;
  // Every band visits only the items whose rows come near it.
  std::vector<ItemRows> reach(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) reach[i] = item_rows(items[i]);
  band_pass(items, reach, frame, depth, false, rows_per_band, antialias, pool);
}

void draw_in_bands(const Canvas& canvas, host::WorkerPool& pool,
                   const std::function<void(const Canvas&)>& draw, int min_rows) {
  if (canvas.empty()) return;
  int rows = canvas.row_end - canvas.row_begin;
  int bands =
      std::max(1, std::min<int>(static_cast<int>(pool.workers()), rows / std::max(min_rows, 1)));
  if (bands == 1) {
    draw(canvas);
    return;
  }
  int per_band = (rows + bands - 1) / bands;
  pool.run_row_ranges(static_cast<std::size_t>(rows), static_cast<std::size_t>(per_band),
                      [&](std::size_t first, std::size_t end) {
                        draw(canvas_rows(canvas, canvas.row_begin + static_cast<int>(first),
                                         canvas.row_begin + static_cast<int>(end)));
                      });
}

void insertion_sort_far_first(std::span<DrawItem> items) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    DrawItem item = items[i];
    std::size_t j = i;
    while (j > 0 && items[j - 1].sort_depth < item.sort_depth) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = item;
  }
}

void sort_far_first(std::vector<DrawItem>& items) {
  if (items.size() < 2) return;
  if (items.size() <= 20) {
    insertion_sort_far_first(items);
    return;
  }
  // Sort the keys, then move each record once.
  const std::vector<std::uint32_t> order = far_first_order(items);
  std::vector<DrawItem> sorted;
  sorted.reserve(items.capacity());
  for (std::uint32_t i : order) sorted.push_back(items[i]);
  items.swap(sorted);
}

namespace {
// std::fmin and std::fmax without the library calls: a NaN gives the other.
inline float min_skipping_nan(float a, float b) { return (b < a || a != a) ? b : a; }
inline float max_skipping_nan(float a, float b) { return (b > a || a != a) ? b : a; }
}  // namespace

int band_count(std::span<const DrawItem> items, int width, int height, std::size_t workers) {
  if (height < 256 || width <= 0 || workers <= 1) return 1;
  // Many small items cost set-up per item in every band they touch, so they
  // also earn bands: one per 2,000. Bands only select rows; pixels never
  // depend on how many there are.
  std::uint64_t by_items = items.size() / 2000 + 1;
  // More small items than the workers' share: three narrower bands per
  // worker, handed out as workers free up, since such scenes rarely spread
  // evenly down the frame. Large items would pay their set-up again in every
  // band they cross.
  if (by_items > workers) {
    return static_cast<int>(
        std::max<std::uint64_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(workers) * 3,
                                                        static_cast<std::uint64_t>(height) / 32),
                                1));
  }
  float area = 0;
  for (const DrawItem& item : items) {
    if (item.kind != DrawKind::kFlatTriangle && item.kind != DrawKind::kShadedTriangle) continue;
    float lo_x = min_skipping_nan(min_skipping_nan(item.v[0].x, item.v[1].x), item.v[2].x);
    float hi_x = max_skipping_nan(max_skipping_nan(item.v[0].x, item.v[1].x), item.v[2].x);
    float lo_y = min_skipping_nan(min_skipping_nan(item.v[0].y, item.v[1].y), item.v[2].y);
    float hi_y = max_skipping_nan(max_skipping_nan(item.v[0].y, item.v[1].y), item.v[2].y);
    area += 0.5f * (hi_x - lo_x) * (hi_y - lo_y);
  }
  auto sum = saturate_to<std::uint64_t>(area > 0 ? area : 0.0f);
  std::uint64_t frame = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  std::uint64_t by_area = sum < frame ? 1 : sum / frame + 1;
  std::uint64_t bands =
      std::min<std::uint64_t>({std::max(by_area, by_items), static_cast<std::uint64_t>(height) / 96,
                               static_cast<std::uint64_t>(workers)});
  return static_cast<int>(std::max<std::uint64_t>(bands, 1));
}

FlushTimes flush_draw_list(std::vector<DrawItem> items, FrameBuffer& frame, DepthBuffer* depth,
                           bool clear_depth, bool antialias, host::WorkerPool& pool) {
  FlushTimes times;
  Canvas canvas = whole_frame(frame);
  const int bands = band_count(items, frame.width, frame.height, pool.workers());
  float* depth_data = nullptr;
  bool clear_in_bands = false;
  if (depth) {
    std::size_t need =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    constexpr float inf = std::numeric_limits<float>::infinity();
    if (depth->size() != need) {
      depth->assign(need, inf);
    } else if (clear_depth) {
      // Bands refill their own rows; one pass refills them all.
      clear_in_bands = bands > 1 && !canvas.empty();
      if (!clear_in_bands) std::fill(depth->begin(), depth->end(), inf);
    }
    depth_data = depth->data();
  }
  if (bands <= 1 || canvas.empty()) {
    auto sort_start = std::chrono::steady_clock::now();
    sort_far_first(items);
    times.sort_ns = nanos_since(sort_start);
    auto raster_start = std::chrono::steady_clock::now();
    if (!canvas.empty()) {
      for (const DrawItem& item : items) raster_draw_item(item, canvas, depth_data, antialias);
    }
    times.raster_ns = nanos_since(raster_start);
    return times;
  }
  auto sort_start = std::chrono::steady_clock::now();
  SortedItems sorted = sort_with_rows(std::move(items), pool);
  times.sort_ns = nanos_since(sort_start);
  auto raster_start = std::chrono::steady_clock::now();
  int rows_per_band = (frame.height + bands - 1) / bands;
  band_pass(sorted.items, sorted.reach, canvas, depth_data, clear_in_bands, rows_per_band,
            antialias, pool);
  times.raster_ns = nanos_since(raster_start);
  return times;
}

}  // namespace kest::gfx
