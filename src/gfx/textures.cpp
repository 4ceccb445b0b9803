/*
 * Supplies the number work behind the texture and tone builtins: hashed feature points,
 * nearest-point search, the texture rectangle, edits to a tone-ramp record and an identifier
 * sanitiser. nearest_point_index scans the points from scatter_points_2d in full, while
 * NearestPointGrid sorts them once into square buckets and searches rings of buckets outward from
 * each query. The tone functions only write fields of a caller's ToneRamp, keeping its stop list
 * sorted.
 */
#include "gfx/textures.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gfx/numeric.hpp"

namespace kest::gfx {

namespace {

std::uint32_t scatter_hash(std::uint32_t v) {
  v ^= v >> 16;
  v *= 73244475u;
  v ^= v >> 16;
  return v;
}

// A hash near 2^32 rounds to 4294967296 as a float, so 0xFFFFFFFF gives exactly 1.0.
float unit_of(std::uint32_t h) { return static_cast<float>(h) * (1.0f / 4294967296.0f); }

}  // namespace

std::vector<Point2> scatter_points_2d(std::uint32_t seed, std::uint32_t first, std::uint32_t end) {
  std::vector<Point2> out;
  if (end <= first) return out;
  out.reserve(end - first);
  // Unsigned arithmetic wraps, so any seed and index hash in a defined way; y uses the same mix at
  // an offset index, so each point depends only on the seed and i.
  std::uint32_t s = seed * 1234567891u;
  for (std::uint32_t i = first; i != end; ++i) {
    out.push_back({unit_of(scatter_hash(s + i)), unit_of(scatter_hash(s + i - 962822370u))});
  }
  return out;
}

NearestPoint nearest_point_index(const std::vector<Point2>& points, std::uint32_t base, float x,
                                 float y) {
  NearestPoint best{0, std::numeric_limits<float>::max()};
  for (std::size_t i = 0; i < points.size(); ++i) {
    float dx = x - points[i].x, dy = y - points[i].y;
    float d = dx * dx + dy * dy;
    // Strictly less, so the first of equally near points stays; with no points the result is index
    // 0 at the largest float.
    if (d < best.distance_sq) {
      best = {base + static_cast<std::uint32_t>(i), d};
    }
  }
  return best;
}

namespace {

// Up to this many points a plain scan is as quick as the buckets.
constexpr std::size_t kScanPoints = 64;

// The bucket column (or row) of a coordinate; exact for a power-of-two side.
std::uint32_t bucket_of(float v, std::uint32_t side) {
  const float b = std::floor(v * static_cast<float>(side));
  // NaN and values at or below zero fall to bucket 0; the 1e9 bound keeps the conversion in range,
  // and values at or above 1 land in the last bucket.
  if (!(b > 0)) return 0;
  return std::min(static_cast<std::uint32_t>(std::min(b, 1e9f)), side - 1);
}

}  // namespace

NearestPointGrid::NearestPointGrid(const std::vector<Point2>& points) : points_(points) {
  // Up to kScanPoints points leave starts_ empty, which sends every query to the full scan.
  if (points.size() <= kScanPoints) return;
  while (static_cast<std::size_t>(side_) * side_ * 2 < points.size() && side_ < 1024) side_ *= 2;
  const std::size_t buckets = static_cast<std::size_t>(side_) * side_;
  // A counting sort: each bucket's count sits one slot ahead, the prefix sum turns counts into
  // start offsets, and a second pass drops each index into place, so indices within a bucket stay
  // ascending.
  starts_.assign(buckets + 1, 0);
  std::vector<std::uint32_t> home(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    home[i] = bucket_of(points[i].y, side_) * side_ + bucket_of(points[i].x, side_);
    ++starts_[home[i] + 1];
  }
  for (std::size_t b = 0; b < buckets; ++b) starts_[b + 1] += starts_[b];
  order_.resize(points.size());
  std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
  for (std::size_t i = 0; i < points.size(); ++i) {
    order_[next[home[i]]++] = static_cast<std::uint32_t>(i);
  }
}

NearestPoint NearestPointGrid::nearest(float x, float y) const {
  if (starts_.empty() || !std::isfinite(x) || !std::isfinite(y)) {
    return nearest_point_index(points_, 0, x, y);
  }
  NearestPoint best{0, std::numeric_limits<float>::max()};
  const auto side = static_cast<std::int64_t>(side_);
  const std::int64_t bx = bucket_of(x, side_), by = bucket_of(y, side_);
  auto visit = [&](std::int64_t cx, std::int64_t cy) {
    if (cx < 0 || cy < 0 || cx >= side || cy >= side) return;
    const std::size_t b = static_cast<std::size_t>(cy * side + cx);
    for (std::uint32_t k = starts_[b]; k < starts_[b + 1]; ++k) {
      const std::uint32_t i = order_[k];
      float dx = x - points_[i].x, dy = y - points_[i].y;
      float d = dx * dx + dy * dy;
      // On equal distance the lower index wins, matching the first-wins rule of the scan.
      if (d < best.distance_sq || (d == best.distance_sq && i < best.index)) best = {i, d};
    }
  };
  for (std::int64_t r = 0;; ++r) {
    if (r == 0) {
      visit(bx, by);
    } else {
      // Ring r is the border of the (2r + 1)-bucket square around the query's bucket: top and
      // bottom rows first, then the side columns without their corners.
      for (std::int64_t k = -r; k <= r; ++k) {
        visit(bx + k, by - r);
        visit(bx + k, by + r);
      }
      for (std::int64_t k = -r + 1; k < r; ++k) {
        visit(bx - r, by + k);
        visit(bx + r, by + k);
      }
    }
    // Every point not yet seen lies beyond one of the square's open sides.
    const double unit = 1.0 / static_cast<double>(side);
    double gap = INFINITY;
    // Each side still short of the grid edge gives the query's distance to that side of the
    // visited square; a side at the grid edge has nothing beyond it.
    if (bx - r > 0) gap = std::min(gap, x - static_cast<double>(bx - r) * unit);
    if (by - r > 0) gap = std::min(gap, y - static_cast<double>(by - r) * unit);
    if (bx + r + 1 < side) gap = std::min(gap, static_cast<double>(bx + r + 1) * unit - x);
    if (by + r + 1 < side) gap = std::min(gap, static_cast<double>(by + r + 1) * unit - y);
    if (gap == INFINITY) return best;
    // Their rounded squared distances stay above best with room for rounding.
    if (gap > 0 && gap * gap * (1 - 1e-5) > best.distance_sq + 1e-30) return best;
  }
}

TextureRect texture_rect(double x, double y, double width, double height) {
  // Width and height of at least 1 keep the painters' divisions by the rectangle's size away from
  // zero.
  return {to_u32(x), to_u32(y), std::max(to_u32(width), 1u), std::max(to_u32(height), 1u)};
}

ToneRamp reset_tone_ramp() {
  ToneRamp r;
  r.stops = {{0.0f, 0.08f}, {0.25f, 0.5f}, {0.6f, 1.0f}, {1.0f, 1.0f}};
  return r;
}

void add_tone_stop(ToneRamp& ramp, float position, float value) {
  ramp.stops.push_back({clamp_or_low(position, 0.0f, 1.0f), clamp_or_low(value, 0.0f, 1.0f)});
  std::stable_sort(ramp.stops.begin(), ramp.stops.end(),
                   [](const ToneStop& a, const ToneStop& b) { return a.position < b.position; });
}

void set_tone_bezier(ToneRamp& ramp, float c1, float c2) {
  ramp.bezier = true;
  ramp.bezier_c1 = c1;
  ramp.bezier_c2 = c2;
}

void set_tone_bezier_off(ToneRamp& ramp) { ramp.bezier = false; }

void clear_tone_stops(ToneRamp& ramp) { ramp.stops.clear(); }

void set_tone_soft(ToneRamp& ramp, float softness, float highlight_keep) {
  ramp.softness = clamp_or_low(softness, 0.0f, 1.0f);
  ramp.highlight_keep = clamp_or_low(highlight_keep, 0.0f, 1.0f);
}

void set_tone_smooth(ToneRamp& ramp, double flag) {
  // The float nearest the number is above 0.5 exactly when the number is
  // above the midpoint between 0.5 and the next float.
  ramp.smooth = flag > 0.5000000298023224;
}

void set_shadow_smooth(ToneRamp& ramp, double amount) {
  auto s = static_cast<float>(amount);
  if (s > 0.05f) {
    float k = s * 0.2f;
    // For s = 1, k is 0.2 and the controls are 0.533 and 0.467; from s = 5 up they reach 1 and 0.
    // A NaN amount fails the test and switches both off.
    set_tone_bezier(ramp, std::min(1.0f, 0.333f + k), clamp_or_low(0.667f - k, 0.0f, 1.0f));
    ramp.smooth = true;
  } else {
    ramp.bezier = false;
    ramp.smooth = false;
  }
}

std::string sanitize_identifier(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // ICU indexes with 32-bit ints, so only the first INT32_MAX bytes are read.
  auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t i = 0;
  while (i < length) {
    std::int32_t start = i;
    UChar32 c;
    // A malformed sequence gives a negative c and one "_" for the bytes U8_NEXT steps over; a kept
    // code point copies its original bytes.
    U8_NEXT(bytes, i, length, c);
    bool keep = false;
    if (c >= 0) {
      std::int8_t type = u_charType(c);
      keep = u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || type == U_DECIMAL_DIGIT_NUMBER ||
             type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
    }
    if (keep) {
      out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

}  // namespace kest::gfx
