// The two gamepad layers of a run: the one-active-pad layer of the
// `gamepad_` builtins and the slot-polled pad input of the `pad_` builtins,
// each with its own pads backend and its own borrow cell. Both open SDL's
// pads unless a test put another opener here first.
#pragma once

#include <memory>
#include <optional>

#include "runtime/borrow_cell.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/services.hpp"
#include "window/gamepad_layer.hpp"
#include "window/pad_input.hpp"

namespace kest::builtins {

class GamepadService final : public Service {
 public:
  // How both layers reach their pads; set before their first use.
  window::PadOpener open_pads = window::sdl_pad_opener();
  window::Clock* clock = &window::system_clock();

  // Made on first use with the opener and clock above.
  BorrowCell<std::unique_ptr<window::GamepadLayer>> layer;
  // Absent until a pad_poll reaches the pads.
  BorrowCell<std::optional<window::PadInput>> pads;
};

inline GamepadService& gamepad_service(Interpreter& in) {
  return in.services.get<GamepadService>();
}

// Start went down at the last gamepad_poll (false before the layer exists).
bool gamepad_start_pressed(Interpreter& in);

}  // namespace kest::builtins
