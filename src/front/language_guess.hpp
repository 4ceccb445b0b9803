// Guess of the human language in which a script's keywords are written.
#pragma once

#include <string_view>

namespace kest {

// The display name of the language with the most marker words in the text
// ("English" when none occurs).
std::string_view guess_script_language(std::string_view script);

}  // namespace kest
