// The loaded fonts of a run, addressed by their index (the handle scripts
// hold). Fonts are only appended; a handle stays valid for the whole run.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gfx/vector_font.hpp"

namespace kest::gfx {

class FontList {
 public:
  // The font a script handle names: the number truncated toward zero
  // (saturating, NaN 0); none when negative or not below the count.
  VFont* find(double handle);
  std::size_t size() const { return fonts_.size(); }
  // Appends and returns the new index.
  std::size_t add(VFont font);

 private:
  std::vector<VFont> fonts_;
};

// The whole of `font_load`: loads `path` (variable when weight > 0, the weight
// narrowed to 32 bits); when that fails and `retry_dir` is given, loads
// retry_dir / path instead (an absolute path stays as it is). On success the
// font is appended and its index returned; on failure one line
// "font_load failed ({path}): {error of the last attempt}" goes to `log` and
// the result is -1.
// A script number as a 32-bit float (out-of-range values become infinities).
float narrow_to_f32(double v);

double load_font_into(FontList& fonts, const std::string& path, double weight,
                      const std::optional<std::string>& retry_dir, std::FILE* log = stderr);

}  // namespace kest::gfx
