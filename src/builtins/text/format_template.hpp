// Format templates: a template text filled with values, left to right.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.hpp"

namespace kest {

// args[0] is the template, the rest are the values. "{}" takes the next value
// in its display form; "{:.N}" (also "{:.Nf}") writes a Number with N
// decimals; any other "{...}" takes the next value in its display form. There
// are no escapes and no positional arguments. A placeholder without a value
// left vanishes. A template that is not a Str is shown as itself.
std::string format_template(const ValueList& args);

// The number rounded to `decimals` digits after the point (exact value, ties
// to even), "NaN", "inf" or "-inf".
std::string format_fixed(double value, std::uint64_t decimals);

}  // namespace kest
