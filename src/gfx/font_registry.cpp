/*
 * Keeps loaded fonts in an append-only list whose indices are the script handles. It also turns a
 * font_load call into a load with one optional retry, and logs the failure of the last attempt.
 */
#include "gfx/font_registry.hpp"

#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "gfx/numeric.hpp"

namespace kest::gfx {

float narrow_to_f32(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  // Values beyond the float range become infinities instead of an out-of-range narrowing; NaN
  // passes through unchanged.
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

VFont* FontList::find(double handle) {
  std::int64_t i = to_i64(handle);
  // The sign is checked before the unsigned cast, so -1 cannot wrap around to a huge index.
  if (i < 0 || static_cast<std::uint64_t>(i) >= fonts_.size()) return nullptr;
  return &fonts_[static_cast<std::size_t>(i)];
}

std::size_t FontList::add(VFont font) {
  fonts_.push_back(std::move(font));
  return fonts_.size() - 1;
}

double load_font_into(FontList& fonts, const std::string& path, double weight,
                      const std::optional<std::string>& retry_dir, std::FILE* log) {
  // Whether the load is variable is decided on the double before narrowing, so a tiny positive
  // weight still gives a variable load, with a weight that narrows to 0.
  bool variable = weight > 0;
  float w = narrow_to_f32(weight);
  FontLoadResult result = load_font(path, variable, w);
  if (std::holds_alternative<std::string>(result) && retry_dir) {
    std::string joined = (std::filesystem::path(*retry_dir) / path).string();
    result = load_font(joined, variable, w);
  }
  if (auto* error = std::get_if<std::string>(&result)) {
    std::string line = fmt::format("font_load failed ({}): {}\n", path, *error);
    std::fputs(line.c_str(), log);
    return -1;
  }
  return static_cast<double>(fonts.add(std::move(std::get<VFont>(result))));
}

}  // namespace kest::gfx
