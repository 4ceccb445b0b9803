// SDL's keys in the shell's key codes.
#pragma once

#include <SDL2/SDL_keyboard.h>

#include "window/keys.hpp"

namespace kest::window {

// The code of a key by the character or function it has in the layout;
// letters and digits of layouts that give them other characters fall back to
// their place on a US keyboard. kNoKey for keys the shell does not number.
KeyCode sdl_key_code(SDL_Keycode key, SDL_Scancode scancode);

}  // namespace kest::window
