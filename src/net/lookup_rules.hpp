// What a name lookup may ask and how long it may wait: the host names that
// go to a name server at all, and the system resolver's bounds from its
// configuration file, so a lookup gives up when the system's would.
#pragma once

#include <string_view>

namespace kest::net {

// Dot-separated labels of 1 to 63 letters, digits, hyphens and underscores,
// none beginning with a hyphen, at most 253 characters in all, with one
// trailing dot allowed. Anything else is refused before any query.
bool is_host_name(std::string_view host);

// How long a name server is given per query and how many times each is
// asked: the last "timeout:" and "attempts:" of the configuration's "options"
// lines, kept within the system resolver's limits (1 to 30 s, 1 to 5), else
// 5 s and 2.
struct LookupBounds {
  int timeout_seconds = 5;
  int attempts = 2;
};

LookupBounds lookup_bounds(std::string_view resolv_conf);

}  // namespace kest::net
