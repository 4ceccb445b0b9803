// Lenient argument readers shared by the builtin arms: a missing argument
// takes the arm's default, extra arguments are ignored, a text argument takes
// any value in its display form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.hpp"

namespace kest {

using Rgb = std::uint32_t;  // 0x00RRGGBB

// The display form of args[i], or the default text when i is past the end.
std::string arg_display_or_default(const ValueList& args, std::size_t i, std::string_view fallback);

// args[i] as a number (Value::as_number), or the default when i is past the
// end. A failed conversion returns its error flow and leaves `out` alone.
std::optional<Flow> arg_number(const ValueList& args, std::size_t i, double fallback, double& out);

// Colour from args[i], args[i+1], args[i+2], each channel kept to its low 8
// bits; the default when fewer than three arguments remain or any fails to convert.
Rgb read_rgb_args(const ValueList& args, std::size_t i, Rgb fallback);

// Numbers between scripts (doubles) and engines (32-bit floats).
ValueList floats_to_values(const std::vector<float>& floats);
std::vector<float> values_to_floats(const ValueList& args, std::size_t i);
std::vector<float> collect_numbers_f32(const ValueList& values);

std::string join_strings(const std::vector<std::string>& texts, std::string_view separator);
std::string concat_display(const ValueList& values);
std::vector<std::string> values_to_strings(const ValueList& args, std::size_t k);

}  // namespace kest
