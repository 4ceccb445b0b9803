// SDL2's functions, loaded on the first window, audio device or pad rather
// than at start-up: SDL pulls in some fifty more libraries, whose loading
// would cost every run of the program several milliseconds. SDL's headers
// give the types only.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace kest::sdl {

#define KEST_SDL_FUNCTIONS(X)           \
  X(SDL_GetError)                       \
  X(SDL_free)                           \
  X(SDL_SetHint)                        \
  X(SDL_ResetHint)                      \
  X(SDL_InitSubSystem)                  \
  X(SDL_QuitSubSystem)                  \
  X(SDL_GetCurrentVideoDriver)          \
  X(SDL_PumpEvents)                     \
  X(SDL_PollEvent)                      \
  X(SDL_FlushEvents)                    \
  X(SDL_AddEventWatch)                  \
  X(SDL_DelEventWatch)                  \
  X(SDL_GetKeyFromScancode)             \
  X(SDL_ShowCursor)                     \
  X(SDL_WarpMouseInWindow)              \
  X(SDL_CreateWindow)                   \
  X(SDL_DestroyWindow)                  \
  X(SDL_GetWindowID)                    \
  X(SDL_GetWindowSize)                  \
  X(SDL_SetWindowMinimumSize)           \
  X(SDL_SetWindowMaximumSize)           \
  X(SDL_GetWindowSurface)               \
  X(SDL_UpdateWindowSurface)            \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_FreeSurface)                    \
  X(SDL_UpperBlitScaled)                \
  X(SDL_NumJoysticks)                   \
  X(SDL_JoystickGetDeviceInstanceID)    \
  X(SDL_JoystickInstanceID)             \
  X(SDL_IsGameController)               \
  X(SDL_GameControllerOpen)             \
  X(SDL_GameControllerClose)            \
  X(SDL_GameControllerGetAttached)      \
  X(SDL_GameControllerGetJoystick)      \
  X(SDL_GameControllerName)             \
  X(SDL_GameControllerMapping)          \
  X(SDL_GameControllerHasRumble)        \
  X(SDL_GameControllerRumble)           \
  X(SDL_GetDefaultAudioInfo)            \
  X(SDL_OpenAudioDevice)                \
  X(SDL_CloseAudioDevice)               \
  X(SDL_PauseAudioDevice)               \
  X(SDL_LockAudioDevice)                \
  X(SDL_UnlockAudioDevice)              \
  X(SDL_GetAudioDeviceStatus)

// The member names are SDL's own; where SDL's headers make a name a macro
// over another function (SDL_free over free for static analysers), the member
// follows the macro alike at its declaration and at every call.
struct SdlLibrary {
#define KEST_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KEST_SDL_FUNCTIONS(KEST_SDL_POINTER)
#undef KEST_SDL_POINTER
};

// The functions, loaded once for the life of the process; null when the
// library or a function is missing, with the loader's reason in `error`.
const SdlLibrary* load_sdl(std::string& error);

// The functions once load_sdl has succeeded (an engine holding an SDL
// subsystem or object may call it); never before.
const SdlLibrary& loaded_sdl();

}  // namespace kest::sdl
