// Audio-file decoding through FFmpeg, on fixtures encoded in-process.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>
#include <vector>

#include "audio/decode_audio.hpp"
#include "audio_fixtures.hpp"

namespace kest::audio {
namespace {

// Rising crossings per second of one channel of interleaved samples, with
// hysteresis so that near-silent noise (an encoder's priming) does not count.
double pitch(const std::vector<float>& interleaved, std::size_t stride, std::uint32_t rate) {
  // Hysteresis of ±0.1 ignores low-level noise. For 0.5 s of 440 Hz, about 220 crossings over
  // 22050 frames give 440 Hz.
  int rising = 0;
  bool low = false;
  const std::size_t frames = interleaved.size() / stride;
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = interleaved[i * stride];
    if (v < -0.1f) low = true;
    if (low && v > 0.1f) {
      low = false;
      ++rising;
    }
  }
  return rising * static_cast<double>(rate) / static_cast<double>(frames);
}

class DecodeFiles : public ::testing::Test {
 protected:
  // The test name and process id give each test and each concurrent run its own directory. The
  // member is initialised at construction, while current_test_info is set.
  std::string dir_ = ::testing::TempDir() + "kest_decode_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                     std::to_string(::getpid());
  void SetUp() override { std::filesystem::create_directories(dir_); }
  // Removes the directory and every fixture in it, whatever the test left behind.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(DecodeFiles, EveryFormatByContent) {
  // The "flac-named.mp3" and "no_extension" cases hold content that does not match the file name,
  // so decoding must go by content, not by extension.
  struct Case {
    const char* file;
    const char* muxer;
    const char* encoder;
    int channels;
  } cases[] = {
      {"tone.mp3", "mp3", "libmp3lame", 2},    {"tone.aac", "adts", "aac", 1},
      {"tone.m4a", "ipod", "aac", 2},          {"tone.flac", "flac", "flac", 1},
      {"tone.ogg", "ogg", "libvorbis", 2},     {"s16.wav", "wav", "pcm_s16le", 2},
      {"u8.wav", "wav", "pcm_u8", 1},          {"s24.wav", "wav", "pcm_s24le", 1},
      {"f64.wav", "wav", "pcm_f64le", 2},      {"flac-named.mp3", "flac", "flac", 1},
      {"no_extension", "ogg", "libvorbis", 1},
  };
  for (const Case& c : cases) {
    const std::string file = path(c.file);
    if (!fixtures::encode_test_file(file, c.muxer, c.encoder, c.channels, 44100, 0.5)) {
      // A missing encoder in this FFmpeg build marks the test failed but lets the other cases run.
      ADD_FAILURE() << "cannot encode " << c.file;
      continue;
    }
    const Outcome<DecodedAudio> r = decode_audio_file(file);
    ASSERT_TRUE(r) << c.file << ": " << r.error;
    const DecodedAudio& d = *r.value;
    SCOPED_TRACE(c.file);
    EXPECT_EQ(d.channels, static_cast<std::uint64_t>(c.channels)) << c.file;
    EXPECT_EQ(d.sample_rate, 44100u) << c.file;
    EXPECT_EQ(d.stereo.size(), 2 * d.mono.size()) << c.file;
    // The ±0.05 s tolerance allows for the padding and priming that encoders add.
    EXPECT_NEAR(d.duration, 0.5, 0.05) << c.file;
    // Channel 0 is 440 Hz. For stereo sources, skipping one sample reads the right channel, whose
    // test signal is 100 Hz higher.
    EXPECT_NEAR(pitch(d.stereo, 2, d.sample_rate), 440.0, 40.0) << c.file;
    if (c.channels == 2) {
      const std::vector<float> right(d.stereo.begin() + 1, d.stereo.end());
      EXPECT_NEAR(pitch(right, 2, d.sample_rate), 540.0, 40.0) << c.file;
    }
  }
}

TEST_F(DecodeFiles, ChannelMapping) {
  // Mono: left = right = mono = the source.
  const std::string mono = path("mono.wav");
  // Samples 16384 and -8192 divided by 32768 give 0.5 and -0.25. Two frames at 8000 Hz last 2/8000
  // s.
  fixtures::write_file(mono,
                       fixtures::wav_image(1, 1, 8000, 16, fixtures::s16_bytes({16384, -8192})));
  const Outcome<DecodedAudio> m = decode_audio_file(mono);
  ASSERT_TRUE(m) << m.error;
  EXPECT_EQ(m.value->stereo, (std::vector<float>{0.5f, 0.5f, -0.25f, -0.25f}));
  EXPECT_EQ(m.value->mono, (std::vector<float>{0.5f, -0.25f}));
  EXPECT_EQ(m.value->channels, 1u);
  EXPECT_FLOAT_EQ(m.value->duration, 2.0f / 8000);

  // Six channels: the first two in stereo, the mean of all six in mono.
  const std::string six = path("six.wav");
  // A single six-channel frame. Stereo keeps 0.5 and -0.5, and mono is (0.5 - 0.5 + 0.25 + 0.25 +
  // 0 + 0) / 6 = 0.5/6.
  fixtures::write_file(
      six,
      fixtures::wav_image(1, 6, 8000, 16, fixtures::s16_bytes({16384, -16384, 8192, 8192, 0, 0})));
  const Outcome<DecodedAudio> s = decode_audio_file(six);
  ASSERT_TRUE(s) << s.error;
  EXPECT_EQ(s.value->stereo, (std::vector<float>{0.5f, -0.5f}));
  EXPECT_EQ(s.value->mono, (std::vector<float>{0.5f / 6}));
  EXPECT_EQ(s.value->channels, 6u);

  // Ten samples in three channels give three frames, in the file and in the layout.
  std::vector<std::int16_t> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(static_cast<std::int16_t>(1000 * (i + 1)));
  const std::string odd = path("ten.wav");
  // Ten samples in three channels make three whole frames; the tenth sample is dropped.
  fixtures::write_file(odd, fixtures::wav_image(1, 3, 8000, 16, fixtures::s16_bytes(ten)));
  const Outcome<DecodedAudio> t = decode_audio_file(odd);
  ASSERT_TRUE(t) << t.error;
  EXPECT_EQ(t.value->mono.size(), 3u);
  // Frames (1,2,3), (4,5,6) and (7,8,9) give the stereo pairs, and their means 2, 5 and 8 give the
  // mono. Three frames at 10 Hz last 0.3 s.
  const DecodedAudio laid = layout_decoded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 3, 10);
  EXPECT_EQ(laid.stereo, (std::vector<float>{1, 2, 4, 5, 7, 8}));
  EXPECT_EQ(laid.mono, (std::vector<float>{2, 5, 8}));
  EXPECT_FLOAT_EQ(laid.duration, 0.3f);
  // Two samples fill no six-channel frame, so nothing is laid out and the duration is zero.
  const DecodedAudio too_few = layout_decoded({1, 2}, 6, 8000);
  EXPECT_TRUE(too_few.mono.empty());
  EXPECT_EQ(too_few.duration, 0.0f);
}

TEST_F(DecodeFiles, CorruptPacketLosesOnlyItsAudio) {
  const std::string file = path("corrupt.mp3");
  ASSERT_TRUE(fixtures::encode_test_file(file, "mp3", "libmp3lame", 1, 44100, 2.0));
  const Outcome<DecodedAudio> whole = decode_audio_file(file);
  ASSERT_TRUE(whole) << whole.error;
  // Break the headers of a few frames in the middle.
  std::vector<char> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  int broken = 0;
  // Scans from the middle for 0xFF followed by a byte with its top three bits set, the MPEG audio
  // frame sync. Clearing the second byte breaks that sync, and the jump of 100 bytes makes each of
  // the three hits land in a different frame.
  for (std::size_t i = bytes.size() / 2; i + 1 < bytes.size() && broken < 3; ++i) {
    if (static_cast<unsigned char>(bytes[i]) == 0xFF &&
        (static_cast<unsigned char>(bytes[i + 1]) & 0xE0) == 0xE0) {
      bytes[i + 1] = 0;
      ++broken;
      i += 100;
    }
  }
  ASSERT_EQ(broken, 3);
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const Outcome<DecodedAudio> cut = decode_audio_file(file);
  ASSERT_TRUE(cut) << cut.error;
  // Decoding still succeeds, and the damage costs some audio but less than half of it.
  EXPECT_LT(cut.value->mono.size(), whole.value->mono.size());
  EXPECT_GT(cut.value->mono.size(), whole.value->mono.size() / 2);
}

TEST_F(DecodeFiles, FailureTexts) {
  const std::string missing = path("missing.ogg");
  // Reader failures use the OS message followed by its error code.
  EXPECT_EQ(decode_audio_file(missing).error, missing + ": No such file or directory (os error 2)");

  const std::string text = path("song.mp3");
  // Text in a file with an .mp3 name fails at the probe, not from the extension.
  std::ofstream(text) << "These are the words of a song, not its sound.\nLa la la.\n";
  const std::string error = decode_audio_file(text).error;
  EXPECT_EQ(error.rfind("probe failed: ", 0), 0u) << error;

  const std::string empty = path("empty.wav");
  // A well-formed WAV header with an empty data chunk decodes to nothing, which is reported as an
  // error.
  fixtures::write_file(empty, fixtures::wav_image(1, 2, 8000, 16, {}));
  EXPECT_EQ(decode_audio_file(empty).error, "decoded zero samples");

  // A directory is no file to read: the reader says so before any probe.
  EXPECT_EQ(decode_audio_file(dir_).error, dir_ + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace kest::audio
