// Music builtins where golden cases cannot reach: frames on SDL's disk
// driver, a machine without a sound device, and the base-directory lookup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "builtins/registry.hpp"
#include "runtime/interpreter.hpp"
#include "runtime/profiler.hpp"
#include "temp_dir.hpp"

namespace kest {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// Writes the bytes unchanged in binary mode. The temporary stream closes at the end of the
// statement, so the file is complete before the next line reads it.
void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A mono 16-bit WAV of a 440 Hz sine at 22050 Hz.
std::string sine_wav(double seconds) {
  const int rate = 22050;
  // The frame count is truncated. For example, 0.3 s at 22050 Hz gives 6615 frames, which is 13230
  // data bytes.
  const int frames = static_cast<int>(seconds * rate);
  std::string data;
  for (int i = 0; i < frames; ++i) {
    // Peaks reach 12000 of the 16-bit range, far above the 1000 the disk test counts as loud.
    const auto s = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440.0 * i / rate));
    // The low byte goes first: WAV samples are little-endian.
    data.push_back(static_cast<char>(s & 0xFF));
    data.push_back(static_cast<char>((s >> 8) & 0xFF));
  }
  // Gives `v` as `n` little-endian bytes; for example, le(16, 4) is 0x10 0 0 0.
  auto le = [](std::uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
  };
  // RIFF size is 36 plus the data bytes. The fmt chunk is 16 bytes: format 1 (PCM), one channel,
  // the rate, byte rate rate*2 = 44100, block align 2 and 16 bits per sample.
  return "RIFF" + le(36 + static_cast<std::uint32_t>(data.size()), 4) + "WAVEfmt " + le(16, 4) +
         le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2) + "data" +
         le(static_cast<std::uint32_t>(data.size()), 4) + data;
}

CallResult call(Interpreter& in, std::string_view name, ValueList args) {
  return timed_call(in, name, std::move(args));
}

// Records a failure when the call did not succeed, and returns NaN for that or a non-number. A
// later EXPECT_EQ against 0 or -1 then fails instead of matching.
double number_of(CallResult r) {
  EXPECT_TRUE(r.ok());
  return r.ok() && r.value().is_number() ? r.value().num() : std::nan("");
}

// Sets SDL_AUDIODRIVER for its lifetime, overwriting any value already there. On destruction it
// unsets that variable and SDL_DISKAUDIOFILE, which the disk test sets separately, instead of
// restoring earlier values.
class AudioDriver {
 public:
  explicit AudioDriver(const char* name) { setenv("SDL_AUDIODRIVER", name, 1); }
  ~AudioDriver() {
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

TEST(MusicBuiltinsDisk, TrackAndNotesReachTheDevice) {
  TempDir dir;
  const std::string out = dir / "device.raw";
  AudioDriver driver("disk");
  // The disk driver writes every output buffer to this file, which the test reads afterwards.
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  put(dir / "song.wav", sine_wav(0.3));
  put(dir / "bell.patch", "name = Bell\nop2.fm = 1 op2.ratio = 3.5\n");
  {
    // The interpreter lives only in this block, so it is destroyed before the output file is
    // opened below.
    Interpreter in(&builtins::library());
    EXPECT_EQ(number_of(call(in, "music_load", {Value::str(dir / "song.wav")})), 0);
    ASSERT_TRUE(call(in, "music_play", {Value::number(0)}).ok());
    EXPECT_EQ(number_of(call(in, "music_patch", {Value::str(dir / "bell.patch")})), 0);
    ASSERT_TRUE(
        call(in, "music_note", {Value::number(0), Value::str("A4"), Value::number(0.2)}).ok());
    // 600 ms outlasts both the 0.3 s track and the 0.2 s note.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_GT(number_of(call(in, "music_pos", {})), 0.1);
  }
  std::ifstream in(out, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  // More than 4096 bytes shows the driver wrote several buffers, not just an opening one.
  ASSERT_GT(bytes.size(), 4096u);
  // Whatever the device format, a sounding buffer has bytes far from zero.
  std::size_t loud = 0;
  // Reads the bytes as little-endian 16-bit pairs. A trailing odd byte is skipped by the i + 1
  // bound.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::int16_t hi = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (std::abs(hi) > 1000) ++loud;
  }
  EXPECT_GT(loud, 1000u);
}

// A driver name that does not exist makes the engine's start-up fail.
TEST(MusicBuiltinsNoDevice, OneLineThenNothing) {
  AudioDriver driver("no-such-driver");
  Interpreter in(&builtins::library());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(number_of(call(in, "music_pos", {})), 0);
  call(in, "music_pause", {});
  call(in, "music_seek", {Value::number(2)});
  // A number error comes before the engine is touched.
  CallResult bad = call(in, "music_note", {Value::str("x")});
  ASSERT_TRUE(bad.is_flow());
  EXPECT_EQ(bad.flow().message, "cannot convert 'x' to number");
  const std::string before = ::testing::internal::GetCapturedStderr();
  // None of the calls above printed anything, the conversion error included.
  EXPECT_EQ(before, "");

  ::testing::internal::CaptureStderr();
  // A missing patch file gives -1 both times.
  EXPECT_EQ(number_of(call(in, "music_patch", {Value::str("/no/such.patch")})), -1);
  EXPECT_EQ(number_of(call(in, "music_patch", {Value::str("/no/such.patch")})), -1);
  EXPECT_TRUE(call(in, "music_note", {}).ok());
  EXPECT_TRUE(call(in, "music_note_on", {}).ok());
  EXPECT_TRUE(call(in, "music_volume", {Value::number(1)}).ok());
  EXPECT_TRUE(call(in, "music_play", {}).ok());
  EXPECT_EQ(number_of(call(in, "music_pos", {})), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The whole second block prints exactly this one line. The missing patch file adds none of its
  // own, and neither do the later calls.
  EXPECT_EQ(err, "music engine init failed (no music playback): no output device\n");
}

TEST(MusicBuiltinsFiles, RelativePathsFallBackToTheBaseDirectory) {
  TempDir dir;
  put(dir / "words.lrc", "[00:01.00]found\n");
  Interpreter in(&builtins::library());
  ::testing::internal::CaptureStderr();
  // Before base_dir is set, the relative name is looked up only where the process runs, so it
  // fails with -1 and prints the line checked below.
  EXPECT_EQ(number_of(call(in, "music_lrc", {Value::str("words.lrc")})), -1);
  in.base_dir = dir.path().string();
  // With base_dir set, the same relative name is found there.
  EXPECT_EQ(number_of(call(in, "music_lrc", {Value::str("words.lrc")})), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "music_lrc failed (words.lrc): No such file or directory (os error 2)\n");
  // Gives the text of the file's one timed line, stamped at one second.
  CallResult line = call(in, "music_lyric", {Value::number(0), Value::number(2)});
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line.value().text(), "found");
}

}  // namespace
}  // namespace kest
