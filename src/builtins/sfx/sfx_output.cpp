// The sound-effect output service and the loaders' file-name lookup.
#include <sys/stat.h>

#include <filesystem>

#include "builtins/sfx/sfx_family.hpp"
#include "syntax/utf8.hpp"

namespace kest::builtins {

// Engine lookup with lazy opening: only the first call tries to open the output, and each later
// call reuses that outcome.
audio::AudioEngine* SfxOutput::engine() {
  if (!tried_) {
    // Set before the open so a failed open is never retried; later calls return null without
    // printing the failure line again.
    tried_ = true;
    output_ = audio::open_audio_output_or_report();
  }
  return output_ ? output_->engine.get() : nullptr;
}

std::string resolve_script_path(const Interpreter& in, const std::string& name) {
  struct stat info {};
  // A name holding a NUL byte counts as unknown, because c_str would stop at that byte and stat
  // would check a shorter path.
  const bool known = name.find('\0') == std::string::npos && ::stat(name.c_str(), &info) == 0;
  if (known || !in.base_dir) return name;
  return lossy_utf8((std::filesystem::path(*in.base_dir) / name).string());
}

}  // namespace kest::builtins
