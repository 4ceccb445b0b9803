/*
 * Translates an SDL key event into the shell's key code. Digits take codes 0 to 9, letters take 10
 * to 35, and the keys in kKeys take their listed codes. The key's layout character is tried first.
 * Only when it matches none of these does the physical scancode give the letter or digit at that
 * place on a US keyboard.
 */
#include "window/sdl_keys.hpp"

#include <string>

#include "sdl_library/sdl_library.hpp"

namespace kest::window {
namespace {

// One row of the lookup: SDL's key and the shell code it becomes. The table is searched in order
// and the first match wins.
struct SdlKey {
  SDL_Keycode sdl;
  KeyCode code;
};

// The keys that are not letters or digits, in the shell's key order.
constexpr SdlKey kKeys[] = {
    {SDLK_F1, 36},          {SDLK_F2, 37},          {SDLK_F3, 38},          {SDLK_F4, 39},
    {SDLK_F5, 40},          {SDLK_F6, 41},          {SDLK_F7, 42},          {SDLK_F8, 43},
    {SDLK_F9, 44},          {SDLK_F10, 45},         {SDLK_F11, 46},         {SDLK_F12, 47},
    {SDLK_F13, 48},         {SDLK_F14, 49},         {SDLK_F15, 50},         {SDLK_DOWN, 51},
    {SDLK_LEFT, 52},        {SDLK_RIGHT, 53},       {SDLK_UP, 54},          {SDLK_QUOTE, 55},
    {SDLK_BACKQUOTE, 56},   {SDLK_BACKSLASH, 57},   {SDLK_COMMA, 58},       {SDLK_EQUALS, 59},
    {SDLK_LEFTBRACKET, 60}, {SDLK_MINUS, 61},       {SDLK_PERIOD, 62},      {SDLK_RIGHTBRACKET, 63},
    {SDLK_SEMICOLON, 64},   {SDLK_SLASH, 65},       {SDLK_BACKSPACE, 66},   {SDLK_DELETE, 67},
    {SDLK_END, 68},         {SDLK_RETURN, 69},      {SDLK_ESCAPE, 70},      {SDLK_HOME, 71},
    {SDLK_INSERT, 72},      {SDLK_APPLICATION, 73}, {SDLK_PAGEDOWN, 74},    {SDLK_PAGEUP, 75},
    {SDLK_PAUSE, 76},       {SDLK_SPACE, 77},       {SDLK_TAB, 78},         {SDLK_NUMLOCKCLEAR, 79},
    {SDLK_CAPSLOCK, 80},    {SDLK_SCROLLLOCK, 81},  {SDLK_LSHIFT, 82},      {SDLK_RSHIFT, 83},
    {SDLK_LCTRL, 84},       {SDLK_RCTRL, 85},       {SDLK_KP_0, 86},        {SDLK_KP_1, 87},
    {SDLK_KP_2, 88},        {SDLK_KP_3, 89},        {SDLK_KP_4, 90},        {SDLK_KP_5, 91},
    {SDLK_KP_6, 92},        {SDLK_KP_7, 93},        {SDLK_KP_8, 94},        {SDLK_KP_9, 95},
    {SDLK_KP_PERIOD, 96},   {SDLK_KP_DIVIDE, 97},   {SDLK_KP_MULTIPLY, 98}, {SDLK_KP_MINUS, 99},
    {SDLK_KP_PLUS, 100},    {SDLK_KP_ENTER, 101},   {SDLK_LALT, 102},       {SDLK_RALT, 103},
    {SDLK_LGUI, 104},       {SDLK_RGUI, 105},
};

}  // namespace

KeyCode sdl_key_code(SDL_Keycode key, SDL_Scancode scancode) {
  // An event without a key code (made by hand) goes by the layout's key.
  if (key == SDLK_UNKNOWN) {
    // If SDL cannot be loaded, the key stays SDLK_UNKNOWN and only the scancode fallbacks below
    // can name it.
    std::string error;
    if (const sdl::SdlLibrary* sdl = sdl::load_sdl(error)) {
      key = sdl->SDL_GetKeyFromScancode(scancode);
    }
  }
  // SDL numbers these keys by their character, so SDLK_7 gives 7 and SDLK_c gives 10 + 2 = 12.
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<KeyCode>(key - SDLK_0);
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<KeyCode>(10 + (key - SDLK_a));
  for (const SdlKey& row : kKeys) {
    if (row.sdl == key) return row.code;
  }
  // Reached by layout characters outside the table, such as accented letters. For example, the
  // scancode of the US 'c' place gives 12, whatever the layout prints there.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return static_cast<KeyCode>(10 + (scancode - SDL_SCANCODE_A));
  }
  // SDL orders scancodes 1 to 9 and then 0, so 0 is handled apart: SDL_SCANCODE_1 gives 1 and
  // SDL_SCANCODE_9 gives 9.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return static_cast<KeyCode>(1 + (scancode - SDL_SCANCODE_1));
  }
  if (scancode == SDL_SCANCODE_0) return 0;
  return kNoKey;
}

}  // namespace kest::window
