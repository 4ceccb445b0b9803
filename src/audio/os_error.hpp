// Operating-system error texts in the one style used everywhere:
// "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace kest::audio {

std::string os_error_text(int error_number);

}  // namespace kest::audio
