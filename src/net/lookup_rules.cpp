/*
 * Checks host names before any query and reads the resolver's per-query time-out and attempt count
 * from configuration text. lookup_bounds splits the text into lines, keeps only those starting
 * with "options" and a blank, splits them into words and passes each word to read_option, which
 * overwrites the bounds, so a later option wins.
 */
#include "net/lookup_rules.hpp"

#include <algorithm>
#include <charconv>
#include <climits>

namespace kest::net {

namespace {

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The number at the start of text, as the system resolver reads it: digits
// after an optional minus, 0 when there are none; huge values saturate.
int leading_number(std::string_view text) {
  int value = 0;
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
  // An empty text fails with invalid_argument, never out_of_range, so front() always has a
  // character here; "-99999999999" gives INT_MIN.
  if (error == std::errc::result_out_of_range) return text.front() == '-' ? INT_MIN : INT_MAX;
  return error == std::errc{} ? value : 0;
}

void read_option(std::string_view option, LookupBounds& bounds) {
  constexpr std::string_view kTimeout = "timeout:";
  constexpr std::string_view kAttempts = "attempts:";
  if (option.substr(0, kTimeout.size()) == kTimeout) {
    // "timeout:45" gives 30; "timeout:x" reads 0 and gives 1.
    bounds.timeout_seconds = std::clamp(leading_number(option.substr(kTimeout.size())), 1, 30);
  } else if (option.substr(0, kAttempts.size()) == kAttempts) {
    bounds.attempts = std::clamp(leading_number(option.substr(kAttempts.size())), 1, 5);
  }
}

}  // namespace

bool is_host_name(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty() || host.size() > 253) return false;
  std::size_t label = 0;  // characters of the label so far
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (!is_label_char(c) || (label == 0 && c == '-') || ++label > 63) {
      return false;
    }
  }
  // A name ending in ".." still ends in a dot after the one is removed, leaving an empty last
  // label.
  return label > 0;
}

LookupBounds lookup_bounds(std::string_view resolv_conf) {
  constexpr std::string_view kOptions = "options";
  LookupBounds bounds;
  while (!resolv_conf.empty()) {
    std::size_t end = resolv_conf.find('\n');
    std::string_view line = resolv_conf.substr(0, end);
    resolv_conf.remove_prefix(end == std::string_view::npos ? resolv_conf.size() : end + 1);
    // "optionsX" and a bare "options" are skipped.
    if (line.substr(0, kOptions.size()) != kOptions || line.size() == kOptions.size() ||
        !is_blank(line[kOptions.size()])) {
      continue;
    }
    line.remove_prefix(kOptions.size());
    while (!line.empty()) {
      while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
      std::size_t word = 0;
      while (word < line.size() && !is_blank(line[word]) && line[word] != '\r') ++word;
      if (word > 0) read_option(line.substr(0, word), bounds);
      line.remove_prefix(std::min(line.size(), word + 1));
    }
  }
  return bounds;
}

}  // namespace kest::net
