/*
 * Loads the three FFmpeg shared libraries by the major versions the program was built against,
 * resolves each function listed in KEST_FFMPEG_FUNCTIONS into an FfmpegLibrary table and silences
 * FFmpeg's log. load_ffmpeg runs load once through a function-local static, so later calls return
 * the same table or the same stored error without retrying.
 */
#include "audio/ffmpeg_library.hpp"

#include <dlfcn.h>

#include <array>

namespace kest::audio {
namespace {

struct LoadedFfmpeg {
  FfmpegLibrary functions;
  std::string error;
  bool ok = false;
};

std::string loader_error() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

LoadedFfmpeg load() {
  LoadedFfmpeg out;
  // The versions the program was built against; the handles stay open until
  // the process ends, as decoders may be in use until then.
  const std::array<std::string, 3> names = {
      "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR),
      "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR),
      "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR)};
  std::array<void*, 3> handles{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // RTLD_LOCAL keeps the symbols out of the global namespace, so they are reached only through
    // dlsym on these handles.
    handles[i] = ::dlopen(names[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handles[i] == nullptr) {
      out.error = loader_error();
      return out;
    }
  }
  // Tries avutil, then avcodec, then avformat; the first handle holding the symbol wins.
  auto find = [&](const char* symbol) -> void* {
    for (void* handle : handles) {
      if (void* p = ::dlsym(handle, symbol)) return p;
    }
    return nullptr;
  };
// Expands once per listed function; the first missing one ends the load with its name in the error
// and ok left false.
#define KEST_FFMPEG_FIND(name)                                                    \
  out.functions.name = reinterpret_cast<decltype(&::name)>(find(#name));          \
  if (out.functions.name == nullptr) {                                            \
    out.error = std::string("no function ") + #name + " in the FFmpeg libraries"; \
    return out;                                                                   \
  }
  KEST_FFMPEG_FUNCTIONS(KEST_FFMPEG_FIND)
#undef KEST_FFMPEG_FIND
  out.functions.av_log_set_level(AV_LOG_QUIET);
  out.ok = true;
  return out;
}

}  // namespace

const FfmpegLibrary* load_ffmpeg(std::string& error) {
  static const LoadedFfmpeg loaded = load();
  if (!loaded.ok) {
    error = loaded.error;
    return nullptr;
  }
  return &loaded.functions;
}

}  // namespace kest::audio
