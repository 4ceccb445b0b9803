/*
 * Builds the two preset window settings and the size check that every shell makes.
 */
#include "window/shell.hpp"

#include <fmt/format.h>

namespace kest::window {

WindowSettings windowed_settings() { return WindowSettings{}; }

WindowSettings fullscreen_settings() {
  WindowSettings settings;
  settings.borderless = true;
  settings.title_bar = false;
  settings.stay_on_top = true;
  return settings;
}

std::optional<std::string> check_window_size(std::uint64_t width, std::uint64_t height) {
  // An empty side is reported first, so 0x20000 reports empty; 20000x10 exceeds the 16384 limit.
  if (width == 0 || height == 0) return fmt::format("window size {}x{} is empty", width, height);
  if (width > kMaxWindowSide || height > kMaxWindowSide) {
    return fmt::format("window size {}x{} is larger than {}x{}", width, height, kMaxWindowSide,
                       kMaxWindowSide);
  }
  return std::nullopt;
}

}  // namespace kest::window
