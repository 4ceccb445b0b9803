/*
 * Turns 3-D segments into draw-list line items: each path rejects non-finite ends, clips against
 * the camera's near plane, projects both ends, drops the segment when a projected coordinate is
 * not finite, and pushes one line at the mean depth of its ends. push_line_3d also fogs the colour
 * and passes the clipped segment through a SegmentSet, whose keys quantise each end with
 * point_key, so a segment matching an earlier one in either direction is skipped.
 */
#include "gfx/lines_3d.hpp"

#include <cmath>

namespace kest::gfx {
namespace {

std::uint64_t key_field(float v) {
  // Example: v = 1.5 gives 96; v = -1/64 gives -1, stored as the 16-bit pattern 0xFFFF.
  double scaled = std::round(static_cast<double>(v) * 64.0);  // halves away from zero
  // The negated test also catches NaN, which becomes 0; -inf and values below the range become
  // -32768.
  if (!(scaled >= -32768.0)) scaled = std::isnan(scaled) ? 0.0 : -32768.0;
  if (scaled > 32767.0) scaled = 32767.0;
  // Going through int16 then uint16 keeps the field to 16 bits, so the shifts in point_key never
  // overlap.
  return static_cast<std::uint64_t>(static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled)));
}

bool finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

struct ScreenSegment {
  Camera::Projected a, b;
  bool ok;
};
ScreenSegment project_segment(const Camera& camera, Vec3 a, Vec3 b) {
  ScreenSegment s{camera.project_point(a.x, a.y, a.z), camera.project_point(b.x, b.y, b.z), true};
  s.ok =
      std::isfinite(s.a.x) && std::isfinite(s.a.y) && std::isfinite(s.b.x) && std::isfinite(s.b.y);
  return s;
}

}  // namespace

std::uint64_t point_key(Vec3 p) {
  // z fills bits 0-15, y bits 16-31 and x bits 32-47; bits 48-63 stay zero.
  return key_field(p.x) << 32 | key_field(p.y) << 16 | key_field(p.z);
}

std::size_t SegmentKeyHash::operator()(const SegmentKey& k) const noexcept {
  std::uint64_t h = k.low * 0x9E3779B97F4A7C15ull ^ (k.high + 0x632BE59BD9B4E019ull);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

bool SegmentSet::mark(Vec3 a, Vec3 b) {
  std::uint64_t ka = point_key(a), kb = point_key(b);
  // Ordering the two keys makes a-to-b and b-to-a the same entry.
  SegmentKey key = ka < kb ? SegmentKey{ka, kb} : SegmentKey{kb, ka};
  // Only a new key clears a full set, so the size never passes kCap and a key already present
  // still returns false.
  if (keys_.size() >= kCap && !keys_.contains(key)) keys_.clear();
  return keys_.insert(key).second;
}

bool clip_segment_near(const Camera& camera, Vec3& a, Vec3& b) {
  float t = camera.near_threshold();
  float da = camera.view_depth(a.x, a.y, a.z), db = camera.view_depth(b.x, b.y, b.z);
  bool a_in = da > t, b_in = db > t;
  // An end exactly at the threshold counts as behind.
  if (!a_in && !b_in) return false;
  if (a_in != b_in) {
    // One depth is above t and the other is not, so db - da is never zero here. Example: da = -1,
    // db = 3, t = 1 gives a fraction of 0.5, the midpoint.
    Vec3 crossing = a + (b - a) * ((t - da) / (db - da));
    (a_in ? b : a) = crossing;
  }
  return true;
}

void push_line_3d(DrawList& list, const Camera& camera, const Fog& fog, SegmentSet& drawn,
                  Rgb colour, Vec3 a, Vec3 b) {
  if (!finite(a) || !finite(b)) return;
  if (!clip_segment_near(camera, a, b)) return;
  // The key is taken from the clipped ends, so the same segment clipped differently gets a
  // different key.
  if (!drawn.mark(a, b)) return;
  ScreenSegment s = project_segment(camera, a, b);
  if (!s.ok) return;
  // The mean depth both picks the fog amount and orders the item in the list.
  float depth = (s.a.depth + s.b.depth) * 0.5f;
  list.push_line(apply_depth_fog(fog, colour, depth), depth, s.a.x, s.a.y, s.b.x, s.b.y);
}

void push_segment_3d(DrawList& list, const Camera& camera, Rgb colour, Vec3 a, Vec3 b) {
  if (!finite(a) || !finite(b)) return;
  if (!clip_segment_near(camera, a, b)) return;
  ScreenSegment s = project_segment(camera, a, b);
  if (!s.ok) return;
  list.push_line(colour, (s.a.depth + s.b.depth) * 0.5f - 0.06f, s.a.x, s.a.y, s.b.x, s.b.y);
}

}  // namespace kest::gfx
