#include "sdl_library/sdl_library.hpp"

#include <dlfcn.h>

namespace kest::sdl {
namespace {

// The library's name for the major version the program was built against.
constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct LoadedSdl {
  SdlLibrary functions;
  std::string error;
  bool ok = false;
};

LoadedSdl load() {
  LoadedSdl out;
  // The handle stays open until the process ends: SDL's own threads and
  // handlers may run until then.
  void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = ::dlerror();
    out.error = text != nullptr ? text : "cannot load SDL";
    return out;
  }
#define KEST_SDL_FIND(name)                                                         \
  out.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (out.functions.name == nullptr) {                                              \
    out.error = std::string("no function ") + #name + " in " + kLibraryName;        \
    return out;                                                                     \
  }
  KEST_SDL_FUNCTIONS(KEST_SDL_FIND)
#undef KEST_SDL_FIND
  out.ok = true;
  return out;
}

const LoadedSdl& loaded() {
  static const LoadedSdl sdl = load();
  return sdl;
}

}  // namespace

const SdlLibrary* load_sdl(std::string& error) {
  const LoadedSdl& sdl = loaded();
  if (!sdl.ok) {
    error = sdl.error;
    return nullptr;
  }
  return &sdl.functions;
}

const SdlLibrary& loaded_sdl() { return loaded().functions; }

}  // namespace kest::sdl
