// The message language, the colour rule and the error reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// 0 English, 1 Thai, 2 Korean, 3 Japanese, 4 Chinese, 5 Persian, 6 Arabic, 7 Hebrew, 8 Urdu.
using MessageLanguage = int;
inline constexpr int kMessageLanguageCount = 9;

// From KEST_LANG (code, English name or native name); English otherwise.
MessageLanguage read_message_language();
// The same rule on a given setting text (exposed for tests).
MessageLanguage message_language_from(std::string_view setting);

// Off when NO_COLOR is set; on when CLICOLOR_FORCE is set; else when stderr is a terminal.
bool colour_enabled();

// `rgb` is packed with red in the low byte, green in the middle, blue in the high byte.
std::string colourize(bool colour_on, std::uint32_t rgb, bool bold, std::string_view text);

// The report's first line, e.g. "error[parse]: expected RBrace, got Eof".
std::string format_error_report(bool colour_on, MessageLanguage lang, std::string_view stage,
                                std::string_view message);

std::string format_parse_error(std::string_view message, MessageLanguage lang);

// The whole report of a run-time failure: header, traceback and hint.
std::string format_runtime_report(std::string_view message,
                                  const std::vector<std::string>& traceback,
                                  MessageLanguage lang, bool colour_on);

}  // namespace kest
