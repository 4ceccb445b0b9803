// Shared pieces of the text builtins (text.cpp and text_web.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "host/white_space.hpp"

namespace kest::builtins {

// Largest text, in bytes, that a text builtin builds from a script-given size
// or from a replacement that multiplies its input; past it the builtin gives
// the empty text instead of exhausting memory.
inline constexpr std::size_t kMaxBuiltTextBytes = kMaxTextBytes;

// A text argument: the display form of args[i], empty when missing.
inline std::string text_arg(const ValueList& args, std::size_t i) {
  return arg_display_or_default(args, i, "");
}

// A text argument read in place when it is a text; otherwise its display
// form, kept in `shown`.
inline std::string_view text_view_arg(const ValueList& args, std::size_t i, std::string& shown) {
  if (i < args.size() && args[i].is_str()) return args[i].text();
  shown = text_arg(args, i);
  return shown;
}

// Arms defined in text_web.cpp.
CallResult to_number_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult hex_to_number_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult hash_str_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult hash_int_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult html_escape_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult json_escape_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult url_decode_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult query_param_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);
CallResult cookie_get_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t);

}  // namespace kest::builtins
