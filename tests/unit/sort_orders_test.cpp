// The shared stable sorts: keys, directions, stability and NaN keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/sort_orders.hpp"

namespace kest {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Pair = std::pair<float, std::uint32_t>;

// Lists each pair's index member in sorted order, so a whole ordering can be compared with one
// vector.
std::vector<std::uint32_t> companions(const std::vector<Pair>& pairs) {
  std::vector<std::uint32_t> out;
  for (const auto& p : pairs) out.push_back(p.second);
  return out;
}

// Bytes compare unsigned, so uppercase 'B' (0x42) sorts before any lowercase letter. Digits
// compare as characters, so "a10" precedes "a9". A prefix precedes its longer forms, and the empty
// string comes first.
TEST(SortOrdersTest, StringsByUnsignedBytes) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {{"b", "B", "a10", "a9"}, {"B", "a10", "a9", "b"}},
      {{"abc", "ab", ""}, {"", "ab", "abc"}},
      {{"é", "z", "Z"}, {"Z", "z", "é"}},  // 0xC3 sorts after ASCII
      {{}, {}},
      {{"only"}, {"only"}},
  };
  // Each case is copied, because the table is const and the sort works in place.
  for (auto c : cases) {
    sort_strings_ascending(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

// NaNs go after +inf. -0 and 0 compare equal, so the -0 that came first stays first.
TEST(SortOrdersTest, FloatValuesPutNaNLast) {
  std::vector<float> v = {3, kNaN, 1, -0.0f, 0.0f, kNaN, -kInf, kInf};
  sort_f32_values(v);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[0], -kInf);
  EXPECT_TRUE(v[1] == 0 && std::signbit(v[1]));  // -0 and 0 are equal: order kept
  EXPECT_TRUE(v[2] == 0 && !std::signbit(v[2]));
  EXPECT_EQ(v[3], 1);
  EXPECT_EQ(v[4], 3);
  EXPECT_EQ(v[5], kInf);
  EXPECT_TRUE(std::isnan(v[6]) && std::isnan(v[7]));
}

// Expected: -1 (6), the zeros 1 and 4, the ones 0 and 2, then the NaNs 3 and 5, each tie in input
// order. All three pair sorts must agree.
TEST(SortOrdersTest, AscendingPairsAreStable) {
  const std::vector<Pair> in = {{1, 0}, {0, 1}, {1, 2}, {kNaN, 3}, {0, 4}, {kNaN, 5}, {-1, 6}};
  const std::vector<std::uint32_t> expected = {6, 1, 4, 0, 2, 3, 5};
  auto a = in, b = in, c = in;
  sort_f32_keyed_pairs(a);
  sort_raster_key_pairs(b);
  sort_raster_key_pairs_alt(c);
  EXPECT_EQ(companions(a), expected);
  EXPECT_EQ(companions(b), expected);
  EXPECT_EQ(companions(c), expected);
}

// Descending by depth gives 5 (c), the two 1s (a, d) in input order, then -2 (f). The NaNs b and e
// still come last, not first.
TEST(SortOrdersTest, DepthFarFirstIsStableWithNaNLast) {
  struct Item {
    float depth;
    char tag;
  };
  std::vector<Item> items = {{1, 'a'}, {kNaN, 'b'}, {5, 'c'}, {1, 'd'}, {kNaN, 'e'}, {-2, 'f'}};
  sort_depth_records_far_first(items, &Item::depth);
  std::string tags;
  for (const auto& i : items) tags += i.tag;
  EXPECT_EQ(tags, "cadfbe");
}

// Rows rank by their third field: 2^100 (d), 7 (b), the three 5s in input order (a, c, e), then 0
// (f). 2^100 needs more than 64 bits, which is why the 128-bit type is used.
TEST(SortOrdersTest, ProfileRowsLargestFirstEqualTotalsKeepOrder) {
  const unsigned __int128 big = static_cast<unsigned __int128>(1) << 100;
  std::vector<ProfileRow> rows = {{"a", 1, 5},   {"b", 9, 7}, {"c", 2, 5},
                                  {"d", 0, big}, {"e", 3, 5}, {"f", 4, 0}};
  sort_profile_rows(rows);
  std::string names;
  for (const auto& r : rows) names += r.name;
  EXPECT_EQ(names, "dbacef");
}

// Random keys with many NaNs and ties: every element survives and the
// order is the documented total order.
TEST(SortOrdersTest, NaNKeysNeverBreakTheSort) {
  // A fixed seed repeats the same keys on every run. About 30 % are NaN and the rest fall on only
  // 7 values (3 to 9), so ties are frequent.
  std::mt19937 rng(7);
  std::vector<Pair> pairs;
  for (std::uint32_t i = 0; i < 2000; ++i) {
    int r = static_cast<int>(rng() % 10);
    float key = r < 3 ? kNaN : static_cast<float>(r);
    pairs.push_back({key, i});
  }
  auto asc = pairs;
  sort_raster_key_pairs(asc);
  auto desc = pairs;
  sort_depth_records_far_first(desc, FirstOfPair{});
  // Sorting the indices back to 0..1999 shows that each sort is a permutation, with no element
  // lost or duplicated.
  for (const auto* sorted : {&asc, &desc}) {
    auto ids = companions(*sorted);
    std::sort(ids.begin(), ids.end());
    for (std::uint32_t i = 0; i < ids.size(); ++i) ASSERT_EQ(ids[i], i);
  }
  // After the first NaN, every key must be NaN. Non-NaN neighbours must follow the direction.
  // Neighbours with equal keys, or both NaN, must keep rising indices.
  auto check = [](const std::vector<Pair>& v, bool ascending) {
    for (std::size_t i = 1; i < v.size(); ++i) {
      const Pair& p = v[i - 1];
      const Pair& q = v[i];
      if (std::isnan(p.first)) {
        ASSERT_TRUE(std::isnan(q.first));
      } else if (!std::isnan(q.first)) {
        ASSERT_TRUE(ascending ? p.first <= q.first : p.first >= q.first);
      }
      if (std::isnan(p.first) == std::isnan(q.first) &&
          (std::isnan(p.first) || p.first == q.first)) {
        ASSERT_LT(p.second, q.second);  // stable among equal keys
      }
    }
  };
  check(asc, true);
  check(desc, false);
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// The far-first order of keys against a stable sort of the records: ties
// (among them -0 and 0, NaN and -infinity) keep their order.
TEST(SortOrdersTest, FarFirstOrderIsAStableDescendingSort) {
  // The expected order is a stable descending sort in which NaN counts as -inf, so NaN ties with
  // -inf and -0 ties with 0. Plain keys are multiples of 0.25 from -25 to 24.75, for example 3 ×
  // 0.25 - 25 = -24.25. The picks add infinities, subnormals and a value near the float maximum.
  std::mt19937 rng(11);
  const float inf = std::numeric_limits<float>::infinity();
  const float picks[] = {kNaN, -inf, inf, 0.0f, -0.0f, 1.5f, -1.5f, 3e38f, -1e-40f, 1e-40f};
  // Sizes run from empty through 70000 keys.
  for (std::size_t n : {0u, 1u, 7u, 2000u, 70000u}) {
    std::vector<float> keys(n);
    for (float& k : keys) {
      k = rng() % 3 == 0 ? picks[rng() % 10] : static_cast<float>(rng() % 200) * 0.25f - 25.0f;
    }
    std::vector<std::uint32_t> expected(n);
    for (std::uint32_t i = 0; i < n; ++i) expected[i] = i;
    auto key = [&](std::uint32_t i) { return std::isnan(keys[i]) ? -inf : keys[i]; };
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) > key(b); });
    std::vector<std::uint32_t> order;
    order_far_first(keys, order);
    EXPECT_EQ(order, expected) << n << " keys";
  }
}

}  // namespace
}  // namespace kest
