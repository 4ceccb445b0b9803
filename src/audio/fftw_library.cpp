/*
 * Loads the single-precision FFTW library once and resolves the five functions FftPlan uses into
 * an FftwLibrary table; load_fftw keeps the result, table or error, in a function-local static, so
 * a failed load is never retried.
 */
#include "audio/fftw_library.hpp"

#include <dlfcn.h>

namespace kest::audio {
namespace {

struct LoadedFftw {
  FftwLibrary functions;
  std::string error;
  bool ok = false;
};

std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

LoadedFftw load() {
  LoadedFftw out;
  // FFTW 3's stable soname; the handle stays open until the process ends, as
  // plans may be in use until then.
  void* handle = ::dlopen("libfftw3f.so.3", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    out.error = loader_error();
    return out;
  }
// Expands once per listed function; the first missing one stops the load, leaving ok false.
#define KEST_FFTW_FIND(name)                                                        \
  out.functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (out.functions.name == nullptr) {                                              \
    out.error = std::string("no function ") + #name + " in the FFTW library";       \
    return out;                                                                     \
  }
  KEST_FFTW_FUNCTIONS(KEST_FFTW_FIND)
#undef KEST_FFTW_FIND
  out.ok = true;
  return out;
}

}  // namespace

const FftwLibrary* load_fftw(std::string& error) {
  static const LoadedFftw loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace kest::audio
