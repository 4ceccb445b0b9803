// 3-D lines: near clip, projection and one line item each. `push_line_3d`
// is the fogged, de-duplicated line of `draw_line_3d`; `push_segment_3d` the
// pattern segment pulled slightly toward the viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "gfx/draw_list.hpp"
#include "gfx/fog.hpp"
#include "gfx/lighting.hpp"

namespace kest::gfx {

// Three 16-bit fields (x, y, z) of the point in 1/64 units, rounded half away
// from zero and limited to -32768..32767.
std::uint64_t point_key(Vec3 p);

struct SegmentKey {
  std::uint64_t low = 0, high = 0;  // the two point keys, smaller first
  bool operator==(const SegmentKey&) const = default;
};
struct SegmentKeyHash {
  std::size_t operator()(const SegmentKey& k) const noexcept;
};

// The segments drawn since the screen was last filled. Reaching `kCap`
// entries empties the set first, so a script that never fills the screen
// keeps a bounded set (it then draws a repeated segment again, once).
class SegmentSet {
 public:
  static constexpr std::size_t kCap = std::size_t{1} << 18;

  // True when the segment (either direction) was not in the set; it is now.
  bool mark(Vec3 a, Vec3 b);
  void clear() { keys_.clear(); }
  std::size_t size() const { return keys_.size(); }

 private:
  std::unordered_set<SegmentKey, SegmentKeyHash> keys_;
};

inline bool mark_segment_drawn(SegmentSet& set, Vec3 a, Vec3 b) { return set.mark(a, b); }

// Moves the end behind the near plane onto it; false when both are behind.
bool clip_segment_near(const Camera& camera, Vec3& a, Vec3& b);

// `draw_line_3d`: clip, de-duplicate, project, fog at the mean depth, push.
void push_line_3d(DrawList& list, const Camera& camera, const Fog& fog, SegmentSet& drawn,
                  Rgb colour, Vec3 a, Vec3 b);

// Pattern segment: clip, project, push at the mean depth less 0.06; no fog
// and no de-duplication.
void push_segment_3d(DrawList& list, const Camera& camera, Rgb colour, Vec3 a, Vec3 b);

}  // namespace kest::gfx
