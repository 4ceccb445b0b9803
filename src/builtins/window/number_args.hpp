// Positional number reading for the window and drawing builtins. Every read
// converts one argument (or gives its default when it is missing); the first
// failed conversion is kept and later reads give their defaults, so an arm
// reads all its arguments, returns the failure if there is one, and only
// then borrows the window state.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "builtins/args.hpp"
#include "gfx/numeric.hpp"
#include "runtime/value.hpp"

namespace kest::builtins {

class NumberArgs {
 public:
  explicit NumberArgs(const ValueList& args) : args_(args) {}

  double number(std::size_t i, double fallback) {
    if (failure_) return fallback;
    double out = fallback;
    failure_ = arg_number(args_, i, fallback, out);
    return failure_ ? fallback : out;
  }
  float f32(std::size_t i, double fallback) { return static_cast<float>(number(i, fallback)); }
  std::int32_t i32(std::size_t i, double fallback) { return gfx::to_i32(number(i, fallback)); }
  // Truncated; negative and NaN give 0, too large saturates.
  std::uint64_t unsigned64(std::size_t i, double fallback) { return to_index(number(i, fallback)); }
  // A colour channel: the signed conversion limited to 0..255.
  std::uint32_t channel(std::size_t i, double fallback) {
    return gfx::to_channel(number(i, fallback));
  }
  std::uint8_t byte(std::size_t i, double fallback) { return gfx::to_byte(number(i, fallback)); }
  // On when the truncated number is not 0.
  bool flag(std::size_t i, bool fallback) {
    return gfx::truncates_nonzero(number(i, fallback ? 1.0 : 0.0));
  }

  bool present(std::size_t i) const { return i < args_.size(); }
  bool failed() const { return failure_.has_value(); }
  CallResult take_failure() { return std::move(*failure_); }

 private:
  const ValueList& args_;
  std::optional<Flow> failure_;
};

}  // namespace kest::builtins
