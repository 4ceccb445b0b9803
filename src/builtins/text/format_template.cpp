#include "builtins/text/format_template.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace kest {
namespace {

constexpr std::uint64_t kDefaultDecimals = 2;
// Larger precisions are not formatted; they are limited to this many digits.
constexpr std::uint64_t kMaxDecimals = 65535;

// Decimals of ":." placeholder options: trailing "f"s dropped, then an optional
// "+" and digits; anything else (empty, a sign alone, "-", letters, a value
// beyond 64 bits) means the default.
std::uint64_t parse_decimals(std::string_view options) {
  std::string_view text = options.substr(2);
  while (!text.empty() && text.back() == 'f') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return kDefaultDecimals;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kDefaultDecimals;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return kDefaultDecimals;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::string format_fixed(double value, std::uint64_t decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  int precision = static_cast<int>(decimals < kMaxDecimals ? decimals : kMaxDecimals);
  // printf rounds the exact binary value, ties to even, and keeps the sign of -0.
  int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(out.data(), out.size(), "%.*f", precision, value);
  out.pop_back();
  return out;
}

std::string format_template(const ValueList& args) {
  if (args.empty()) return {};
  if (!args[0].is_str()) return args[0].to_display_string();
  std::string_view tpl = args[0].text();
  std::string out;
  out.reserve(tpl.size());
  std::size_t j = 1;
  std::size_t i = 0;
  while (i < tpl.size()) {
    char c = tpl[i];
    if (c != '{') {
      out += c;
      ++i;
      continue;
    }
    // Placeholder: "{}", "{" at the end, or "{options}" up to the next "}" (or the end).
    std::string_view options;
    if (i + 1 < tpl.size() && tpl[i + 1] != '}') {
      std::size_t close = tpl.find('}', i + 1);
      std::size_t end = close == std::string_view::npos ? tpl.size() : close;
      options = tpl.substr(i + 1, end - i - 1);
      i = close == std::string_view::npos ? tpl.size() : close + 1;
    } else {
      i += 2;  // "{}" or a final "{"
    }
    if (j >= args.size()) continue;
    const Value& v = args[j++];
    if (options.starts_with(":.") && v.is_number()) {
      out += format_fixed(v.num(), parse_decimals(options));
    } else {
      v.fmt_display(out);
    }
  }
  return out;
}

}  // namespace kest
