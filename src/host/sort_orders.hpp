// The stable sorts shared across the run-time. Each orders its records by one
// key only; records with equal keys keep their relative order.
//
// Float keys use a total order: numbers by value (-0 equals 0) and every NaN
// after every number, whatever the direction. A NaN key therefore never
// breaks a sort: every element is kept and the result is deterministic.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kest {

struct F32Ascending {
  bool operator()(float a, float b) const noexcept {
    return std::isnan(b) ? !std::isnan(a) : a < b;
  }
};

struct F32Descending {
  bool operator()(float a, float b) const noexcept {
    return std::isnan(b) ? !std::isnan(a) : a > b;
  }
};

// The key of a (position, companion) pair.
struct FirstOfPair {
  template <class P>
  float operator()(const P& p) const noexcept {
    return p.first;
  }
};

// Texts byte by byte (unsigned bytes; a prefix sorts first): directory
// listings, global names of lowering.
void sort_strings_ascending(std::vector<std::string>& texts);

// Plain float values, ascending: hatch-line crossings of glyph outlines.
void sort_f32_values(std::vector<float>& values);

// Tone-ramp stops (position, colour) by position, ascending.
template <class Range, class Key = FirstOfPair>
void sort_f32_keyed_pairs(Range&& stops, Key key = {}) {
  std::ranges::stable_sort(stops, F32Ascending{}, key);
}

// Scan-line crossings (position, companion) by position, ascending: the
// outline fill of vector-font text and the contour fill of polygons.
template <class Range, class Key = FirstOfPair>
void sort_raster_key_pairs(Range&& crossings, Key key = {}) {
  std::ranges::stable_sort(crossings, F32Ascending{}, key);
}
template <class Range, class Key = FirstOfPair>
void sort_raster_key_pairs_alt(Range&& crossings, Key key = {}) {
  std::ranges::stable_sort(crossings, F32Ascending{}, key);
}

// Draw records by depth, largest first, so far items are drawn before near
// ones; `depth_of` gives a record's depth key.
template <class Range, class Key>
void sort_depth_records_far_first(Range&& records, Key depth_of) {
  std::ranges::stable_sort(records, F32Descending{}, depth_of);
}

// The order of records by float key, largest first, stable, with a NaN key
// taken as -infinity (sorting last, level with it) and -0 level with 0:
// order[i] is the index of the record that goes to place i. A radix sort of
// the keys alone, so long lists of large records move only once.
void order_far_first(std::span<const float> keys, std::vector<std::uint32_t>& order);

// One row of the profiler's report.
struct ProfileRow {
  std::string_view name;
  std::uint64_t calls = 0;
  unsigned __int128 total_ns = 0;
};

// Profile rows by total time, largest first.
void sort_profile_rows(std::vector<ProfileRow>& rows);

}  // namespace kest
