// The window shell on SDL2: a window with a renderer (vsync off) and a
// streaming XRGB texture stretched over the whole window. Pacing is our own
// sleep; focus, close request, keys, mouse and wheel are kept from the
// events of each pump. SDL chooses the display (X11 or Wayland; the dummy and
// offscreen drivers when SDL_VIDEODRIVER names them).
#pragma once

#include "window/clock.hpp"
#include "window/shell.hpp"

namespace kest::window {

// Opens a window; the SDL error text (or the size check's) on failure.
ShellOpen open_sdl_shell(const std::string& title, std::uint64_t width, std::uint64_t height,
                         const WindowSettings& settings, Clock& clock = system_clock());

// open_sdl_shell as a factory for the window record.
ShellFactory sdl_shell_factory();

}  // namespace kest::window
