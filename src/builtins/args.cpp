/*
 * Argument readers for the builtins. Each reads one position leniently and takes a default past
 * the end, and the list helpers move numbers between script doubles and engine floats, dropping
 * items that are not numbers.
 */
#include "builtins/args.hpp"

#include <cmath>

namespace kest {

std::string arg_display_or_default(const ValueList& args, std::size_t i, std::string_view fallback) {
  if (i < args.size()) return args[i].to_display_string();
  return std::string(fallback);
}

std::optional<Flow> arg_number(const ValueList& args, std::size_t i, double fallback, double& out) {
  // A missing argument takes the default without any conversion, so the default is never checked
  // as an argument would be.
  if (i >= args.size()) {
    out = fallback;
    return std::nullopt;
  }
  return to_number(args[i], out);
}

Rgb read_rgb_args(const ValueList& args, std::size_t i, Rgb fallback) {
  // i + 2 >= size means fewer than three arguments remain: with 5 arguments and i = 3, the default
  // is returned.
  if (i + 2 >= args.size()) return fallback;
  double ch[3];
  bool ok = true;
  for (int k = 0; k < 3; ++k) {
    if (to_number(args[i + k], ch[k])) ok = false;  // all three are converted first
  }
  if (!ok) return fallback;
  Rgb out = 0;
  for (double c : ch) {
    // Clamping to the uint32 range before the cast keeps the conversion defined, and fractions are
    // truncated by the cast.
    double limited = std::isnan(c) ? 0.0 : std::fmin(std::fmax(c, 0.0), 4294967295.0);
    auto whole = static_cast<std::uint32_t>(limited);
    // Each channel shifts the previous ones up 8 bits, so the first lands highest: (255, 128, 300)
    // gives 0xFF802C, since 300 & 0xff is 44.
    out = (out << 8) | (whole & 0xff);
  }
  return out;
}

ValueList floats_to_values(const std::vector<float>& floats) {
  ValueList out;
  out.reserve(floats.size());
  for (float f : floats) out.push_back(Value::number(static_cast<double>(f)));
  return out;
}

std::vector<float> values_to_floats(const ValueList& args, std::size_t i) {
  // A missing or non-list argument gives an empty vector rather than an error.
  if (i >= args.size() || !args[i].is_list()) return {};
  return collect_numbers_f32(args[i].items());
}

std::vector<float> collect_numbers_f32(const ValueList& values) {
  std::vector<float> out;
  for (const Value& v : values) {
    // Non-number items are skipped rather than rejected, so the result can be shorter than the
    // input.
    if (v.is_number()) out.push_back(static_cast<float>(v.num()));
  }
  return out;
}

std::string join_strings(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator goes only between items, so one item gives no separator and an empty list
    // gives empty text.
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

std::string concat_display(const ValueList& values) {
  std::string out;
  for (const Value& v : values) v.fmt_display(out);
  return out;
}

std::vector<std::string> values_to_strings(const ValueList& args, std::size_t k) {
  std::vector<std::string> out;
  for (std::size_t i = k; i < args.size(); ++i) out.push_back(args[i].to_display_string());
  return out;
}

}  // namespace kest
