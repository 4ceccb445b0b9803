/*
 * Paints procedural textures, each a per-pixel function of the pixel's place in a texture
 * rectangle, into the frame's pixel words. Every painter hands a lambda to for_each_visible, which
 * clips the rectangle to the frame and passes each visible pixel's (i, j) and its frame word. Most
 * painters turn a number into a colour through cosine_palette and texture_pixel; escape_steps
 * serves both fractals, and the Voronoi painter builds its NearestPointGrid once before the loop.
 */
#include "gfx/textures_2d.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "gfx/colour.hpp"
#include "gfx/numeric.hpp"

namespace kest::gfx {
namespace {

// Runs fn(i, j, pixel) over the texture pixels that land inside the frame.
template <typename Fn>
void for_each_visible(FrameBuffer& frame, TextureRect rect, Fn&& fn) {
  // Negative frame sizes count as 0, so such a frame draws nothing.
  auto fw = static_cast<std::uint32_t>(std::max(frame.width, 0));
  auto fh = static_cast<std::uint32_t>(std::max(frame.height, 0));
  if (rect.x >= fw || rect.y >= fh) return;
  // rect.x < fw here, so the subtraction cannot wrap: a 640-wide frame with x 600 and width 256
  // visits 40 columns.
  std::uint32_t cols = std::min(rect.width, fw - rect.x);
  std::uint32_t rows = std::min(rect.height, fh - rect.y);
  for (std::uint32_t j = 0; j < rows; ++j) {
    std::uint32_t* row = frame.pixels.data() + static_cast<std::size_t>(rect.y + j) * fw + rect.x;
    for (std::uint32_t i = 0; i < cols; ++i) fn(i, j, row[i]);
  }
}

std::uint32_t palette_pixel(std::string_view palette, float t) {
  std::array<float, 3> c = cosine_palette(palette, t);
  return texture_pixel(c[0], c[1], c[2]);
}

// Steps z -> z^2 + c until |z|^2 reaches 4 or `limit` steps are taken and
// answers the steps; z is left at the last value. An orbit that comes back to
// a value it had, bit for bit, goes round that cycle for ever without
// escaping, so it answers `limit` at once: a huge limit costs what the
// escaping and the wandering orbits need. (Brent's cycle search: the value
// kept for comparison moves on after 1, 2, 4, ... steps.)
std::uint32_t escape_steps(double& zr, double& zi, double cr, double ci, std::uint32_t limit) {
  std::uint64_t kept_r = std::bit_cast<std::uint64_t>(zr),
                kept_i = std::bit_cast<std::uint64_t>(zi);
  std::uint32_t n = 0, span = 1, left = 1;
  while (n < limit && zr * zr + zi * zi < 4.0) {
    double next = zr * zr - zi * zi + cr;
    zi = 2.0 * zr * zi + ci;
    zr = next;
    ++n;
    const std::uint64_t br = std::bit_cast<std::uint64_t>(zr),
                        bi = std::bit_cast<std::uint64_t>(zi);
    // A bit-exact repeat of the kept value means the orbit is in a cycle that stays below the
    // escape radius, so the full limit is answered.
    if (br == kept_r && bi == kept_i) return limit;
    // Starting from left 1, the kept value is renewed after steps 1, 3, 7, 15, ..., the span
    // doubling each time until it stops at 2^31.
    if (--left == 0) {
      kept_r = br;
      kept_i = bi;
      span = span < (1u << 31) ? span * 2 : span;
      left = span;
    }
  }
  return n;
}

float ratio(std::uint32_t k, std::uint32_t n) {
  return static_cast<float>(k) / static_cast<float>(n);
}

}  // namespace

std::uint32_t texture_pixel(float r, float g, float b) {
  return (to_u32(r * 255.0f) << 16) | (to_u32(g * 255.0f) << 8) | to_u32(b * 255.0f);
}

float fmod1(float a) { return std::fmod(a, 1.0f); }

void paint_checkerboard(FrameBuffer& frame, TextureRect rect, std::uint32_t cells, std::uint32_t a,
                        std::uint32_t b) {
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    // For 8 cells in a 256-wide square, pixel (40, 0) gives k = 0 + 320 / 256 = 1, odd, so b.
    std::uint32_t k = (cells * j) / rect.height + (cells * i) / rect.width;
    px = (k & 1u) == 0 ? a : b;
  });
}

void paint_gradient(FrameBuffer& frame, TextureRect rect, float angle_degrees,
                    std::array<float, 3> first, std::array<float, 3> second) {
  float theta = angle_degrees * 0.017453292f;
  float ct = std::cos(theta), st = std::sin(theta);
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    float u = ratio(i, rect.width), v = ratio(j, rect.height);
    // The offset from the centre is projected on the angle's direction, then shifted and scaled by
    // about half the diagonal; at angle 0, u = 0 gives s ≈ 0.146, so 0 and 1 are reached only
    // along a diagonal.
    float s = clamp_or_low(((u - 0.5f) * ct + (v - 0.5f) * st + 0.707f) / 1.414f, 0.0f, 1.0f);
    std::array<float, 3> c{};
    for (int k = 0; k < 3; ++k) c[k] = first[k] + (second[k] - first[k]) * s;
    px = texture_pixel(c[0], c[1], c[2]);
  });
}

void paint_noise(FrameBuffer& frame, TextureRect rect, float scale, std::uint32_t octaves,
                 std::uint32_t seed, std::string_view palette, NoiseField noise) {
  float w = static_cast<float>(rect.width), h = static_cast<float>(rect.height);
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    // x and y run from 0 toward scale across the rectangle, whatever its size.
    float x = static_cast<float>(i) * scale / w, y = static_cast<float>(j) * scale / h;
    px = palette_pixel(palette, noise(octaves, seed, x, y));
  });
}

void paint_ripple(FrameBuffer& frame, TextureRect rect, float frequency, float centre_u,
                  float centre_v, float phase, std::string_view palette) {
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    float du = ratio(i, rect.width) - centre_u, dv = ratio(j, rect.height) - centre_v;
    float d = std::sqrt(du * du + dv * dv);
    // With frequency 10, phase 0 and d = 0.25 the palette gets 2.5 reduced to 0.5; rings repeat
    // every 1 / frequency in u, v units.
    px = palette_pixel(palette, fmod1(d * frequency - phase));
  });
}

void paint_voronoi(FrameBuffer& frame, TextureRect rect, std::uint32_t cells, std::uint32_t seed,
                   std::string_view palette) {
  std::vector<Point2> points = scatter_points_2d(seed, 0, std::min(cells, kMaxVoronoiCells));
  const NearestPointGrid grid(points);
  float n = static_cast<float>(cells);
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    NearestPoint near = grid.nearest(ratio(i, rect.width), ratio(j, rect.height));
    // The index term divides by the requested count: with 4 cells, point 2 adds 0.5 to the 4 d²
    // term.
    float t = fmod1(near.distance_sq * 4.0f + static_cast<float>(near.index) / n);
    px = palette_pixel(palette, t);
  });
}

void paint_julia(FrameBuffer& frame, TextureRect rect, double c_re, double c_im,
                 std::uint32_t iterations, std::string_view palette) {
  double w = rect.width, h = rect.height;
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    double zr = (i / w - 0.5) * 3.5, zi = (j / h - 0.5) * 3.5;
    std::uint32_t n = escape_steps(zr, zi, c_re, c_im, iterations);
    // A non-escaping orbit and a detected cycle both return the limit and take the end of the
    // palette.
    float t = n == iterations ? 1.0f : static_cast<float>(n) / static_cast<float>(iterations);
    px = palette_pixel(palette, t);
  });
}

void paint_mandelbrot(FrameBuffer& frame, TextureRect rect, double zoom, double centre_re,
                      double centre_im, std::uint32_t iterations, std::string_view palette) {
  double w = rect.width, h = rect.height;
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    // The rectangle spans 1 / zoom in both c coordinates around the centre, whatever its aspect.
    double cr = (i / w - 0.5) / zoom + centre_re, ci = (j / h - 0.5) / zoom + centre_im;
    double zr = 0.0, zi = 0.0;
    std::uint32_t n = escape_steps(zr, zi, cr, ci, iterations);
    float t = 0.0f;
    if (n != iterations) {
      float fr = static_cast<float>(zr), fi = static_cast<float>(zi);
      float m = fr * fr + fi * fi;
      // Smooth colouring in floats: the step count less log2(ln |z|^2); escaping after 10 steps
      // with |z|^2 = 16 gives 10 - 1.47 = 8.53 before the division by the limit. Non-escaping
      // pixels keep t = 0.
      t = (static_cast<float>(n) + std::log(std::log(m)) / -0.6931472f) /
          static_cast<float>(iterations);
      t = clamp_or_low(t, 0.0f, 1.0f);
    }
    px = palette_pixel(palette, t);
  });
}

void paint_spiral(FrameBuffer& frame, TextureRect rect, float twist, float arms, float time,
                  std::string_view palette) {
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    float du = ratio(i, rect.width) - 0.5f, dv = ratio(j, rect.height) - 0.5f;
    float r = std::sqrt(du * du + dv * dv);
    float a = std::atan2(dv, du);
    // The negated angle in turns, plus radius times twist and half the time, is scaled by arms;
    // fabs folds fmod1's negative remainders up, so -0.25 becomes 0.25.
    float t = std::fabs(fmod1((a / -6.2831855f + r * twist + time * 0.5f) * arms));
    px = palette_pixel(palette, t);
  });
}

void paint_halftone(FrameBuffer& frame, TextureRect rect, float cell, float time,
                    std::string_view palette) {
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    float cu = ratio(i, rect.width) / cell, cv = ratio(j, rect.height) / cell;
    // ex and ey are the offset from the cell centre in -1..1; a pixel within 0.7 of it takes a
    // colour from the cell column's left edge floor(cu) * cell, so the dots of one column share
    // it.
    float ex = (cu - std::floor(cu) - 0.5f) * 2.0f, ey = (cv - std::floor(cv) - 0.5f) * 2.0f;
    if (std::sqrt(ex * ex + ey * ey) < 0.7f) {
      px = palette_pixel(palette, fmod1(std::floor(cu) * cell + time * 0.1f));
    }
  });
}

void paint_freq_map(FrameBuffer& frame, TextureRect rect, std::span<const float> bands, float time,
                    float speed, std::string_view palette) {
  if (bands.empty()) return;
  auto nb = static_cast<std::uint32_t>(std::min<std::size_t>(bands.size(), 0xFFFFFFFFu));
  for_each_visible(frame, rect, [&](std::uint32_t i, std::uint32_t j, std::uint32_t& px) {
    // Band index in 64 bits: with 4 bands over width 256, i = 100 gives 400 / 256 = 1.
    std::uint32_t k = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{i} * nb / rect.width, nb - 1));
    float level = clamp_or_low(bands[k], 0.0f, 1.0f);
    std::uint32_t bar = to_u32(level * static_cast<float>(rect.height));
    // With level 0.5 and height 256 the bar is 128 rows, so rows from 128 down are painted; shade
    // fades from 1 at the top toward 0.5 at the bottom.
    std::uint32_t top = bar >= rect.height ? 0 : rect.height - bar;
    if (j < top) return;
    float shade = 1.0f - 0.5f * ratio(j, rect.height);
    std::array<float, 3> c = cosine_palette(palette, fmod1(ratio(i, rect.width) + time * speed));
    px = texture_pixel(c[0] * level * shade, c[1] * level * shade, c[2] * level * shade);
  });
}

}  // namespace kest::gfx
