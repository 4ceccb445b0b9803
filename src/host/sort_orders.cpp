#include "host/sort_orders.hpp"

namespace kest {

void sort_strings_ascending(std::vector<std::string>& texts) {
  // std::string compares with char_traits<char>, which orders bytes as unsigned.
  std::ranges::stable_sort(texts);
}

void sort_f32_values(std::vector<float>& values) {
  std::ranges::stable_sort(values, F32Ascending{});
}

void sort_profile_rows(std::vector<ProfileRow>& rows) {
  std::ranges::stable_sort(rows, std::ranges::greater{}, &ProfileRow::total_ns);
}

}  // namespace kest
