// Small makers of values shared by the value, format and operator tests.
#pragma once

#include <limits>

#include "runtime/value.hpp"

namespace kest::value_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Value num(double d) { return Value::number(d); }
inline Value str(const char* s) { return Value::str(s); }

}  // namespace kest::value_test
