// The sound-effect family's state: the one audio output, opened on first use,
// and the file-name lookup that the sample and music loaders share.
#pragma once

#include <optional>
#include <string>

#include "audio/audio_output.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {

// The sound-effect output of the run. The device is opened once, at the first
// builtin that needs the engine; when that fails the one "audio init failed"
// line is printed and the run goes on without sound. Ending the service stops
// the stream before the engine is released.
class SfxOutput final : public Service {
 public:
  // The engine, or null when the run has no audio output.
  audio::AudioEngine* engine();

 private:
  bool tried_ = false;
  std::optional<audio::AudioOutput> output_;
};

// The path a loader opens for a name the script gave: the name itself when
// the file system knows it, else the name joined to the interpreter's base
// directory when there is one, else the name.
std::string resolve_script_path(const Interpreter& in, const std::string& name);

}  // namespace kest::builtins
