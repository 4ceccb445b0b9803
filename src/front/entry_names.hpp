// The names under which a script's entry binding is found.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.hpp"

namespace kest {

// In priority order: an earlier name beats every later one.
inline constexpr std::array<std::string_view, 19> kEntryNames = {
    "start",   "main",      "启",       "เริ่ม",    "시작",   "начать", "начало",
    "inicio",  "comenzar",  "début",    "commencer", "démarrer", "anfang", "starten",
    "início",  "शुरू",       "ابدأ",     "شروع",     "התחל",
};

// The first entry name bound at top level, else the first top-level binding
// whose value is a do block, else none.
std::optional<std::string> find_entry_binding(const std::vector<Item>& items);

}  // namespace kest
