/*
 * Turns a liquid grid's dye amounts into packed colours and draws them, either flat into a frame
 * buffer or as quadrilaterals over a 3-D surface. liquid_cell_color is the path both drawers
 * share: it clamps the cell, caps each dye at 1, returns the background below 0.01 of total dye,
 * and otherwise picks a rainbow hue or blends colour_a and colour_b by the dye fractions.
 * draw_liquid_flat fills clipped squares in the frame. draw_liquid_surface maps each cell's
 * corners through the point function, culls with the camera and the surface normal, and fills one
 * reused five-point contour per cell.
 */
#include "sim/liquid_draw.hpp"

#include <algorithm>
#include <cmath>

#include "gfx/contours.hpp"

namespace kest::sim {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Limited to at most 255 (NaN as 255), truncated, negative giving 0.
std::uint32_t dye_channel(float v) {
  // NaN is tested first because the later `v > 0` comparison is false for NaN and would give 0.
  if (std::isnan(v)) return 255;
  v = std::min(v, 255.0f);
  return v > 0 ? static_cast<std::uint32_t>(v) : 0;
}

// Limited to 0..255 and truncated, NaN giving 0.
std::uint32_t hue_channel(float v) {
  // The negated test sends NaN as well as zero and negatives to 0 in one comparison.
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(v, 255.0f));
}

// The hue adds x / width, half of y / height, the colour phase and 0.6 of dye B, then runs through
// a six-sector HSV conversion. Value is 0.75 m + 0.25, capped at 1, and chroma is 95% of it.
// Example: m = 1 and h = 0.5 give value 1, chroma 0.95, x_part 0.475 and lift 0.05, so the colour
// is (255, 133, 12).
gfx::Rgb rainbow_color(const LiquidGrid& g, std::uint64_t x, std::uint64_t y, float m, float b) {
  const float hue = static_cast<float>(x) / static_cast<float>(g.width) +
                    0.5f * static_cast<float>(y) / static_cast<float>(g.height) + g.colour_phase +
                    0.6f * b;
  // trunc leaves a negative fraction for a negative hue, which a negative colour phase can give;
  // adding 1 brings it into [0, 1). For example, -0.25 becomes 0.75.
  float f = hue - std::trunc(hue);
  if (f < 0) f += 1;
  const float h = 6 * f;
  const float value = std::min(0.75f * m + 0.25f, 1.0f);
  const float chroma = 0.95f * value;
  const float x_part = (1 - std::fabs(std::fmod(h, 2.0f) - 1)) * chroma;
  // The NaN guard and the clamp keep the cast defined. An h that rounds to exactly 6 lands in the
  // default case.
  const int sector = std::isnan(h) ? 0 : static_cast<int>(std::clamp(h, 0.0f, 6.0f));
  // The initial values are sector 5's colours, so the default case needs no assignments.
  float r = chroma, gr = 0, bl = x_part;  // sector 5 and above
  switch (sector) {
    case 0:
      r = chroma, gr = x_part, bl = 0;
      break;
    case 1:
      r = x_part, gr = chroma, bl = 0;
      break;
    case 2:
      r = 0, gr = chroma, bl = x_part;
      break;
    case 3:
      r = 0, gr = x_part, bl = chroma;
      break;
    case 4:
      r = x_part, gr = 0, bl = chroma;
      break;
    default:
      break;
  }
  const float lift = value - chroma;
  return gfx::pack_rgb(hue_channel((r + lift) * 255), hue_channel((gr + lift) * 255),
                       hue_channel((bl + lift) * 255));
}

// The pixels [first, first + size) of a line of `limit` pixels, clipped.
struct Span {
  std::int64_t begin, end;
};
Span clip_span(std::int64_t first, std::int64_t size, std::int64_t limit) {
  // A span lying wholly outside the line comes back with begin >= end; callers skip it.
  return {std::max<std::int64_t>(first, 0), std::min<std::int64_t>(first + size, limit)};
}

}  // namespace

gfx::Rgb liquid_cell_color(const LiquidGrid& g, std::uint64_t x, std::uint64_t y) {
  // Coordinates past the edge read the last column or row.
  x = std::min<std::uint64_t>(x, g.width - 1);
  y = std::min<std::uint64_t>(y, g.height - 1);
  const std::size_t c = static_cast<std::size_t>(y) * g.width + static_cast<std::size_t>(x);
  // A NaN dye counts as 1.
  const float a = std::isnan(g.dye_a[c]) ? 1.0f : std::min(g.dye_a[c], 1.0f);
  const float b = std::isnan(g.dye_b[c]) ? 1.0f : std::min(g.dye_b[c], 1.0f);
  const float m = std::min(a + b, 1.0f);
  // Negative totals also return the background, because m is then below 0.01.
  if (!(m >= 0.01f)) return kLiquidBackground;
  if (g.rainbow) return rainbow_color(g, x, y, m, b);
  const float s = a + b + 1e-6f;
  // wa + wb is about 1, so the mix is a weighted average of the two colours, scaled by m. The +5,
  // +6 and +14 offsets equal kLiquidBackground's channels, so faint dye fades toward the
  // background. Example: a = 0.5 and b = 0 give red 40 * 0.5 + 5 = 25.
  const float wa = a / s, wb = b / s;
  const auto& ca = g.colour_a;
  const auto& cb = g.colour_b;
  return gfx::pack_rgb(dye_channel((ca[0] * wa + cb[0] * wb) * m + 5),
                       dye_channel((ca[1] * wa + cb[1] * wb) * m + 6),
                       dye_channel((ca[2] * wa + cb[2] * wb) * m + 14));
}

void draw_liquid_flat(const LiquidGrid& g, gfx::FrameBuffer& frame, std::int32_t x, std::int32_t y,
                      std::int32_t cell) {
  const std::int64_t size = std::max<std::int32_t>(cell, 1);
  const std::int64_t fw = frame.width, fh = frame.height;
  // The pixel count is checked before any indexing; an empty or short frame draws nothing.
  if (fw <= 0 || fh <= 0 || frame.pixels.size() < static_cast<std::size_t>(fw * fh)) return;
  for (std::size_t j = 0; j < g.height; ++j) {
    // Positions are computed in 64 bits, so x + j * size cannot overflow int32.
    const Span rows = clip_span(y + static_cast<std::int64_t>(j) * size, size, fh);
    // A grid row that lies wholly off the frame is skipped before any colour lookups.
    if (rows.begin >= rows.end) continue;
    for (std::size_t i = 0; i < g.width; ++i) {
      const Span cols = clip_span(x + static_cast<std::int64_t>(i) * size, size, fw);
      if (cols.begin >= cols.end) continue;
      const gfx::Rgb colour = liquid_cell_color(g, i, j);
      for (std::int64_t py = rows.begin; py < rows.end; ++py) {
        auto row = frame.pixels.begin() + py * fw;
        std::fill(row + cols.begin, row + cols.end, colour);
      }
    }
  }
}

std::optional<Vec3> liquid_surface_normal(const LiquidSurface& sf, float s, float t) {
  // a is the angle around the vertical axis. Example: s = 0.25 gives a quarter turn, so a sphere
  // normal at t = 0.5 is (0, 0, 1).
  const float a = kTwoPi * s;
  switch (sf.kind) {
    case 0:
      return std::nullopt;
    case 2:
      return Vec3{std::cos(a), 0, std::sin(a)};
    case 3: {
      // The cone's normal tilts by atan(size / height). The height is floored at 0.01 so the
      // division stays finite.
      const float slope = std::atan(sf.size / std::fmax(sf.height, 0.01f));
      return Vec3{std::cos(slope) * std::cos(a), std::sin(slope), std::cos(slope) * std::sin(a)};
    }
    case 4: {
      // For the bowl, t covers only a quarter turn, and the -cos term makes the y part
      // non-positive, from -1 at t = 0 toward 0 at t = 1.
      const float p = kPi * t / 2;
      return Vec3{std::sin(p) * std::cos(a), -std::cos(p), std::sin(p) * std::sin(a)};
    }
    default: {
      const float p = kPi * t;
      return Vec3{std::sin(p) * std::cos(a), std::cos(p), std::sin(p) * std::sin(a)};
    }
  }
}

void draw_liquid_surface(const LiquidGrid& g, const gfx::Canvas& canvas, const gfx::Camera& camera,
                         const LiquidSurface& surface, const SurfacePointFn& point, bool antialias,
                         bool additive) {
  const float w = static_cast<float>(g.width), h = static_cast<float>(g.height);
  auto depth = [&](Vec3 p) { return camera.project_point(p.x, p.y, p.z).depth; };
  auto in_front = [&](Vec3 p) { return depth(p) + camera.distance > gfx::kNearPlane; };
  std::vector<gfx::Contour> contours(1, gfx::Contour(5));
  for (std::size_t r = 0; r < g.height; ++r) {
    for (std::size_t c = 0; c < g.width; ++c) {
      const float fc = static_cast<float>(c), fr = static_cast<float>(r);
      // Centre parameters sit mid-cell, while the corners below sit on the cell edges.
      const float s = (fc + 0.5f) / w, t = (fr + 0.5f) / h;
      const Vec3 centre = point(s, t);
      if (!in_front(centre)) continue;
      if (auto n = liquid_surface_normal(surface, s, t)) {
        // If stepping 0.06 along the outward normal moves the point farther from the camera, the
        // cell faces away. The flat kind has no normal, so it is drawn from both sides.
        if (depth(centre + *n * 0.06f) > depth(centre)) continue;
      }
      const Vec3 corners[4] = {point(fc / w, fr / h), point((fc + 1) / w, fr / h),
                               point((fc + 1) / w, (fr + 1) / h), point(fc / w, (fr + 1) / h)};
      if (!std::all_of(std::begin(corners), std::end(corners), in_front)) continue;
      gfx::Contour& outline = contours[0];
      // Five points with k % 4 repeat the first corner, closing the outline. The single contour is
      // overwritten for every cell.
      for (int k = 0; k < 5; ++k) {
        const Vec3 q = corners[k % 4];
        const auto p = camera.project_point(q.x, q.y, q.z);
        outline[static_cast<std::size_t>(k)] = {p.x, p.y};
      }
      const gfx::Rgb colour = liquid_cell_color(g, c, r);
      if (antialias) {
        gfx::fill_contours(canvas, colour, additive, contours);
      } else {
        gfx::fill_text_contours(canvas, colour, additive, contours);
      }
    }
  }
}

}  // namespace kest::sim
