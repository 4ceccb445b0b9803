#include "host/sort_orders.hpp"

#include <array>
#include <bit>
#include <limits>

namespace kest {

void sort_strings_ascending(std::vector<std::string>& texts) {
  // std::string compares with char_traits<char>, which orders bytes as unsigned.
  std::ranges::stable_sort(texts);
}

void sort_f32_values(std::vector<float>& values) {
  std::ranges::stable_sort(values, F32Ascending{});
}

namespace {

// A key whose unsigned order is the far-first order of the float.
std::uint32_t far_first_bits(float key) {
  if (std::isnan(key)) key = -std::numeric_limits<float>::infinity();
  if (key == 0) key = 0;  // -0 sorts level with 0
  auto bits = std::bit_cast<std::uint32_t>(key);
  std::uint32_t ascending = (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

}  // namespace

void order_far_first(std::span<const float> keys, std::vector<std::uint32_t>& order) {
  const std::size_t n = keys.size();
  std::vector<std::uint64_t> a(n), b(n);
  // Key in the high word, index in the low word; each pass is stable.
  for (std::size_t i = 0; i < n; ++i) {
    a[i] = (static_cast<std::uint64_t>(far_first_bits(keys[i])) << 32) | i;
  }
  constexpr int kBits = 11;
  constexpr std::uint32_t kDigits = 1u << kBits;
  for (int shift = 32; shift < 64; shift += kBits) {
    std::array<std::uint32_t, kDigits> count{};
    for (std::uint64_t v : a) ++count[(v >> shift) & (kDigits - 1)];
    std::uint32_t sum = 0;
    for (std::uint32_t& c : count) sum += std::exchange(c, sum);
    for (std::uint64_t v : a) b[count[(v >> shift) & (kDigits - 1)]++] = v;
    a.swap(b);
  }
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(a[i]);
}

void sort_profile_rows(std::vector<ProfileRow>& rows) {
  std::ranges::stable_sort(rows, std::ranges::greater{}, &ProfileRow::total_ns);
}

}  // namespace kest
