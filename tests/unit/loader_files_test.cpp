// Every builtin that reads a file reads only regular files: a pipe without a
// writer is refused at once (it would block), and each loader says so in
// its own failure form. (audio_bgm, which would need a second audio device
// beside the music engine's, is a golden case on a device file.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "builtins/registry.hpp"
#include "pipe_nudge.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "temp_dir.hpp"
#include "window/env_guard.hpp"

namespace kest {
namespace {

using test_support::PipeWriterNudge;
using test_support::TempDir;

TEST(LoaderFiles, EveryLoaderRefusesAPipe) {
  TempDir dir;
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  window::EnvGuard env;
  env.set("SDL_AUDIODRIVER", "dummy");
  PipeWriterNudge nudge(pipe);
  Interpreter in(&builtins::library());
  CallResult made =
      timed_call(in, "dialog_new", {Value::number(1), Value::number(2), Value::number(2)});
  ASSERT_TRUE(made.ok());
  const Value model = made.value();
  const Value p = Value::str(pipe);
  const std::string refused = "not a regular file";
  const struct {
    const char* name;
    std::vector<Value> args;
    std::string result;  // display form
    std::string stderr_text;
  } cases[] = {
      {"music_lrc", {p}, "-1", "music_lrc failed (" + pipe + "): " + refused + "\n"},
      {"music_midi_load",
       {p},
       "-1",
       "music_midi_load failed (" + pipe + "): " + pipe + ": " + refused + "\n"},
      {"music_load",
       {p},
       "-1",
       "music_load failed (" + pipe + "): " + pipe + ": " + refused + "\n"},
      {"audio_sample_load",
       {p},
       "-1",
       "audio_sample_load failed (" + pipe + "): " + pipe + ": " + refused + "\n"},
      {"music_patch", {p}, "-1", "music_patch failed (" + pipe + "): " + refused + "\n"},
      {"image_load", {p}, "-1", "image_load failed (" + pipe + "): " + refused + "\n"},
      {"font_load", {p}, "-1", "font_load failed (" + pipe + "): " + pipe + ": " + refused + "\n"},
      {"mesh_load", {p}, "-1", "mesh_load failed (" + pipe + "): " + refused + "\n"},
      {"gltf_load", {p}, "-1", "mesh_load failed (" + pipe + "): " + refused + "\n"},
      {"nn_load", {p}, "-1", ""},
      {"dialog_load_model", {p}, "-1", ""},
      {"dialog_load", {model, p}, "-1", ""},
      {"file_hash", {p}, "", ""},
      {"file_magic", {p}, "other", ""},
      {"copy_file", {p, Value::str(dir / "copy")}, "false", ""},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    CallResult r = timed_call(in, c.name, c.args);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(r.value().to_display_string(), c.result) << c.name;
    EXPECT_EQ(err, c.stderr_text) << c.name;
  }
  CallResult read = timed_call(in, "read_file", {p});
  ASSERT_TRUE(read.is_flow());
  EXPECT_EQ(read.flow().message, "read_file '" + pipe + "': " + refused);
}

}  // namespace
}  // namespace kest
