// Interned names. Every variable, parameter and field name that the
// interpreter looks up is turned into a small number once, so that scopes
// compare and hash numbers instead of texts. The table only grows and its
// texts never move, so a symbol stays valid for the whole process.
#pragma once

#include <cstdint>
#include <string_view>

namespace kest {

using Symbol = std::uint32_t;  // 0 is never a valid symbol

Symbol intern(std::string_view name);
std::string_view symbol_name(Symbol s);

}  // namespace kest
