// The WAV reader behind the background track: every header error, the sample
// conversions and the stereo layout; the failure line of load_bgm_wav.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>
#include <vector>

#include "audio/audio_engine.hpp"
#include "audio/bgm_track.hpp"
#include "audio/wav_reader.hpp"
#include "audio_fixtures.hpp"

// Header cases name only the fields they change.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kest::audio {
namespace {

using fixtures::put16;
using fixtures::put32;
using fixtures::put_tag;
using Bytes = std::vector<std::uint8_t>;

// Left at its defaults this is mono 16-bit PCM at 8000 Hz, which the reader accepts, so each
// header case sets only the fields it breaks.
struct Fmt {
  std::uint16_t tag = 1, channels = 1;
  std::uint32_t rate = 8000;
  std::int64_t byte_rate = -1;  // -1: block x rate
  std::int32_t block = -1;      // -1: channels x bytes of bits
  std::uint16_t bits = 16;
  Bytes extra;  // after the 16 common bytes
};

// The byte rate comes from the resolved block: with defaults block = 1 x (16 / 8) = 2 and byte
// rate = 2 x 8000 = 16000, so a case that sets only block = 4 still gets a matching 32000.
Bytes fmt_body(const Fmt& f) {
  Bytes b;
  // bits / 8 truncates, so the 0-, 12- and 24-bit cases set block = 2 themselves.
  const std::uint16_t block = f.block >= 0 ? static_cast<std::uint16_t>(f.block)
                                           : static_cast<std::uint16_t>(f.channels * (f.bits / 8));
  put16(b, f.tag);
  put16(b, f.channels);
  put32(b, f.rate);
  put32(b, f.byte_rate >= 0 ? static_cast<std::uint32_t>(f.byte_rate) : block * f.rate);
  put16(b, block);
  put16(b, f.bits);
  b.insert(b.end(), f.extra.begin(), f.extra.end());
  return b;
}

// A non-negative len is written instead of the body size, so a chunk can declare more bytes than
// the image holds, as the cut data chunk in SampleConversions does.
Bytes chunk(const char* tag, const Bytes& body, std::int64_t len = -1) {
  Bytes b;
  put_tag(b, tag);
  put32(b, len >= 0 ? static_cast<std::uint32_t>(len) : static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks, const char* form = "WAVE") {
  Bytes b;
  put_tag(b, "RIFF");
  put32(b, 0);
  put_tag(b, form);
  for (const Bytes& c : chunks) {
    for (std::uint8_t byte : c) b.push_back(byte);
  }
  return b;
}

Bytes wav(const Fmt& f, const Bytes& data) {
  return riff({chunk("fmt ", fmt_body(f)), chunk("data", data)});
}

// What follows cb_size takes 2 + 4 + 2 + 14 = 22 bytes, so extensible(22, n) declares its own size
// correctly and extensible(20, 1) does not; the sub-format tag then decides between float and
// unsupported.
Bytes extensible(std::uint16_t cb_size, std::uint16_t sub_tag) {
  Bytes e;
  put16(e, cb_size);
  put16(e, 0);  // valid bits: use bits per sample
  put32(e, 0);
  put16(e, sub_tag);
  const std::uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  e.insert(e.end(), tail, tail + 14);
  return e;
}

// Each image differs from a valid default header in one respect, so the message shows which single
// check fires.
TEST(WavReader, EveryHeaderError) {
  // Two mono 16-bit samples: a data length that fits the default block of 2.
  const Bytes two_samples{0, 0, 0, 0};
  struct Case {
    const char* expected;
    Bytes image;
  } cases[] = {
      {"no RIFF tag found", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0}},
      {"no WAVE tag found", riff({}, "WAVX")},
      {"missing fmt chunk", riff({chunk("data", two_samples)})},
      {"invalid fmt chunk size", riff({chunk("fmt ", Bytes(14, 0)), chunk("data", two_samples)})},
      {"inconsistent fmt chunk", wav(Fmt{.byte_rate = 5}, two_samples)},
      // A block align other than channels x bytes per sample, byte rate agreeing.
      {"inconsistent fmt chunk", wav(Fmt{.block = 4}, two_samples)},
      {"inconsistent fmt chunk", wav(Fmt{.channels = 2, .block = 8}, Bytes(8, 0))},
      {"inconsistent fmt chunk", wav(Fmt{.block = 2, .bits = 8, .extra = {0, 0}}, two_samples)},
      {"inconsistent fmt chunk", wav(Fmt{.tag = 3, .block = 8, .bits = 32}, Bytes(8, 0))},
      {"unexpected fmt chunk size", wav(Fmt{.extra = Bytes(4, 0)}, two_samples)},
      {"unexpected WAVEFORMATEX size",
       wav(Fmt{.tag = 3, .bits = 32, .extra = {4, 0}}, two_samples)},
      {"unexpected WAVEFORMATEXTENSIBLE size",
       wav(Fmt{.tag = 0xFFFE, .extra = extensible(20, 1)}, two_samples)},
      {"file contains zero channels", wav(Fmt{.channels = 0, .block = 2}, two_samples)},
      {"bits per sample is 0", wav(Fmt{.block = 2, .bits = 0}, two_samples)},
      {"bits per sample is not a multiple of 8", wav(Fmt{.block = 2, .bits = 12}, two_samples)},
      {"bits per sample is not 8 or 16", wav(Fmt{.bits = 32, .extra = {0, 0}}, two_samples)},
      {"bits per sample is not 32", wav(Fmt{.tag = 3, .bits = 16}, two_samples)},
      {"sample bits exceeds size of sample", wav(Fmt{.block = 2, .bits = 24}, two_samples)},
      {"invalid data chunk length", wav(Fmt{.channels = 2}, Bytes{0, 0})},
      {"data chunk length is not a multiple of sample size", wav(Fmt{}, Bytes{0, 0, 0})},
  };
  // Every message shares one prefix. 2 data bytes against the stereo block of 4 give the
  // invalid-length message, while 3 bytes against the mono block of 2 give the not-a-multiple one.
  for (const Case& c : cases) {
    const Outcome<WavFile> r = parse_wav(c.image);
    ASSERT_FALSE(r) << c.expected;
    EXPECT_EQ(r.error, std::string("Ill-formed WAVE file: ") + c.expected);
  }
  // Well-formed headers in a format the reader does not decode are reported without the ill-formed
  // prefix.
  const Bytes unsupported[] = {wav(Fmt{.tag = 2}, two_samples),
                               wav(Fmt{.tag = 0xFFFE, .extra = extensible(22, 2)}, two_samples)};
  for (const Bytes& image : unsupported) {
    EXPECT_EQ(parse_wav(image).error, "The wave format of the file is not supported.");
  }
  // The RIFF header takes 12 bytes and the fmt chunk header 8, so 30 bytes keep 10 of the 16 fmt
  // body bytes.
  Bytes cut = wav(Fmt{}, two_samples);
  cut.resize(30);  // inside the fmt chunk
  const Bytes short_files[] = {Bytes{'R', 'I'}, Bytes{'R', 'I', 'F', 'F', 0, 0}, cut};
  for (const Bytes& image : short_files)
    EXPECT_EQ(parse_wav(image).error, "Failed to read enough bytes.");
}

TEST(WavReader, SampleConversions) {
  // Unsigned 8-bit values centre on 128: (b - 128) / 128 maps 255, 0 and 128 to 127/128, -1 and 0.
  const Outcome<WavFile> u8 = parse_wav(wav(Fmt{.bits = 8}, Bytes{255, 0, 128}));
  ASSERT_TRUE(u8);
  EXPECT_EQ(u8.value->samples, (std::vector<float>{127.0f / 128, -1.0f, 0.0f}));

  const Outcome<WavFile> s16 = parse_wav(wav(Fmt{}, fixtures::s16_bytes({-32768, 16384})));
  ASSERT_TRUE(s16);
  EXPECT_EQ(s16.value->samples, (std::vector<float>{-1.0f, 0.5f}));

  // Read low byte first, 00 00 80 is 0x800000, the most negative 24-bit value, giving -1, and 00
  // 00 40 is half its magnitude, giving 0.5.
  const Outcome<WavFile> s24 = parse_wav(wav(Fmt{.bits = 24}, Bytes{0, 0, 0x80, 0, 0, 0x40}));
  ASSERT_TRUE(s24);
  EXPECT_EQ(s24.value->samples, (std::vector<float>{-1.0f, 0.5f}));

  Bytes floats;
  put32(floats, 0x3F000000);  // 0.5
  put32(floats, 0x40000000);  // 2.0 stays 2.0
  // An extensible header with cb_size 22 and sub-format 3 gives float samples, passed through
  // unscaled and unclamped.
  const Outcome<WavFile> f32 =
      parse_wav(wav(Fmt{.tag = 0xFFFE, .bits = 32, .extra = extensible(22, 3)}, floats));
  ASSERT_TRUE(f32);
  EXPECT_EQ(f32.value->format, WavSampleFormat::Float);
  EXPECT_EQ(f32.value->samples, (std::vector<float>{0.5f, 2.0f}));

  // Unknown chunks are skipped; a data chunk cut short gives the samples there.
  Bytes cut = riff({chunk("LIST", Bytes(6, 'x')), chunk("fmt ", fmt_body(Fmt{})),
                    chunk("data", fixtures::s16_bytes({16384, 16384}), 8)});
  const Outcome<WavFile> partial = parse_wav(cut);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial.value->samples.size(), 2u);
}

// Output is interleaved left/right pairs: mono is doubled, stereo kept, and wider frames keep
// their first two channels, so six channels over 1 to 12 keep 1, 2 and 7, 8.
TEST(WavReader, StereoLayout) {
  EXPECT_EQ(to_stereo({1, 2}, 1), (std::vector<float>{1, 1, 2, 2}));
  EXPECT_EQ(to_stereo({1, 2, 3, 4}, 2), (std::vector<float>{1, 2, 3, 4}));
  const std::vector<float> six{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(to_stereo(six, 6), (std::vector<float>{1, 2, 7, 8}));
  // A lone trailing sample after the full 3-channel frame is doubled as if it were mono.
  EXPECT_EQ(to_stereo({1, 2, 3, 4}, 3), (std::vector<float>{1, 2, 4, 4}));
}

// A directory per test, named by test and process id, created before each test and removed with
// its contents after.
class BgmFile : public ::testing::Test {
 protected:
  std::string dir_ = ::testing::TempDir() + "kest_bgm_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                     std::to_string(::getpid());
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(BgmFile, LoadsMonoAndKeepsTheTrackOnFailure) {
  const std::string path = dir_ + "/mono.wav";
  fixtures::write_file(path, wav(Fmt{.rate = 22050}, fixtures::s16_bytes({16384, -16384, 8192})));
  // The track keeps the file's 22050 Hz, not the engine's 44100; 16384, -16384 and 8192 become
  // 0.5, -0.5 and 0.25, each doubled to stereo, with the gain passed to load_bgm_wav.
  AudioEngine engine(44100);
  ASSERT_TRUE(engine.load_bgm_wav(path, 0.25f));
  engine.with_state([](SfxState& s) {
    ASSERT_TRUE(s.bgm);
    EXPECT_EQ(s.bgm->samples, (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f, 0.25f, 0.25f}));
    EXPECT_EQ(s.bgm->rate, 22050u);
    EXPECT_EQ(s.bgm->gain, 0.25f);
  });
  engine.set_bgm_volume(0.75f);

  const std::string missing = dir_ + "/missing.wav";
  const std::string bad = dir_ + "/bad.wav";
  fixtures::write_file(bad, Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0});
  ::testing::internal::CaptureStderr();
  // Each failed load returns false and prints one line with the path and the OS or parser error
  // text.
  EXPECT_FALSE(engine.load_bgm_wav(missing, 0.5f));
  EXPECT_FALSE(engine.load_bgm_wav(bad, 0.5f));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "audio: bgm load failed (" + missing + "): No such file or directory (os error 2)\n" +
                "audio: bgm load failed (" + bad + "): Ill-formed WAVE file: no RIFF tag found\n");
  // Gain 0.75, not 0.5: the failed loads neither replaced the track nor applied their gain, while
  // set_bgm_volume did change it.
  engine.with_state([](SfxState& s) {
    ASSERT_TRUE(s.bgm);
    EXPECT_EQ(s.bgm->gain, 0.75f);
  });
}

TEST(BgmVolume, WithoutTrackChangesNothing) {
  AudioEngine engine(48000);
  engine.set_bgm_volume(0.9f);
  EXPECT_FALSE(engine.with_state([](SfxState& s) { return s.bgm.has_value(); }));
}

}  // namespace
}  // namespace kest::audio
