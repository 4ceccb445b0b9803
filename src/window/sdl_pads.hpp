// Game pads through SDL's game-controller layer. SDL is process-wide: each
// backend holds its own reference to the subsystem, its own controller
// handles and its own bounded queue, filled by an SDL event watch, so several
// backends (and the window's event pump) never take events from each other.
// Polling pumps SDL's events, so pads work without a window.
#pragma once

#include <memory>
#include <string>

#include "window/pad_backend.hpp"

namespace kest::window {

struct SdlPadOpen {
  std::unique_ptr<PadBackend> backend;
  std::string error;
};

SdlPadOpen open_sdl_pads();

}  // namespace kest::window
