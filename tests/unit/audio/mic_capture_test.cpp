// Microphone capture: the capture callback on its own, the recording, and
// the whole path through SDL's disk driver (input from a file written here),
// the dummy driver and no driver at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "analysis_signals.hpp"
#include "audio/mic_capture.hpp"
#include "audio/pitch.hpp"

namespace kest::audio {
namespace {

namespace fs = std::filesystem;

// Interleaved stereo frames of (0.5, -0.5): peak and rms are taken over the raw samples, so both
// read 0.5. The ring receives the per-frame mean (0.5 + -0.5) / 2 = 0, giving 256 zeros.
TEST(MicCallback, StereoMeansPeakAndRms) {
  MicCells cells;
  std::vector<float> stereo;
  for (int i = 0; i < 256; ++i) stereo.insert(stereo.end(), {0.5f, -0.5f});
  capture_buffer(cells, stereo, 2);
  EXPECT_EQ(cells.peak, 0.5f);
  EXPECT_EQ(cells.rms, 0.5f);
  EXPECT_EQ(cells.ring, std::vector<float>(256, 0.0f));
}

TEST(MicCallback, EdgeBuffers) {
  MicCells cells;
  // The NaN in this buffer does not reach the peak, which the test expects to be exactly 0.
  capture_buffer(cells, std::vector<float>{-0.2f, -0.7f, NAN, -0.1f}, 1);
  EXPECT_EQ(cells.peak, 0.0f);  // a level of the signed samples, never below 0
  // A short last group is still divided by the channel count; 0 channels read as 1.
  cells.ring.clear();
  // Two channels over three samples: the first frame gives (1 + 1) / 2 = 1, and the lone third
  // sample gives 1 / 2 = 0.5.
  capture_buffer(cells, std::vector<float>{1.0f, 1.0f, 1.0f}, 2);
  EXPECT_EQ(cells.ring, (std::vector<float>{1.0f, 0.5f}));
  capture_buffer(cells, std::vector<float>{0.25f}, 0);
  EXPECT_EQ(cells.ring.back(), 0.25f);
  // The levels describe only the latest buffer: after the 0.25 buffer, an empty one brings rms and
  // peak back to 0.
  capture_buffer(cells, std::vector<float>{}, 1);
  EXPECT_EQ(cells.rms, 0.0f);
  EXPECT_EQ(cells.peak, 0.0f);
}

// Five rounds of 3000 numbered samples give 0..14999; the newest 8192 start at 15000 - 8192 = 6808
// and end at 14999.
TEST(MicCallback, RingKeepsTheNewest8192WithoutGrowing) {
  MicCells cells;
  // Taken before any capture, so the later equality shows the ring is rewritten in place rather
  // than given new storage.
  const float* storage = cells.ring.data();
  std::vector<float> buffer(3000);
  float next = 0.0f;
  for (int round = 0; round < 5; ++round) {
    for (float& s : buffer) s = next++;
    capture_buffer(cells, buffer, 1);
  }
  ASSERT_EQ(cells.ring.size(), kMicRingSize);
  EXPECT_EQ(cells.ring.front(), 15000.0f - 8192.0f);
  EXPECT_EQ(cells.ring.back(), 14999.0f);
  EXPECT_EQ(cells.ring.data(), storage);
  // One buffer longer than the ring keeps its own newest 8192.
  std::vector<float> big(10000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<float>(i);
  // 10000 samples in one call replace the whole ring with samples 10000 - 8192 = 1808 through
  // 9999.
  capture_buffer(cells, big, 1);
  EXPECT_EQ(cells.ring.front(), 1808.0f);
  EXPECT_EQ(cells.ring.back(), 9999.0f);
}

// Each append adds one 8192-sample ring and the recording is capped at 96000. So 12 calls (98304)
// drop the oldest 98304 - 96000 = 2304 samples. The 13th call keeps the length and puts 13 *
// 100000 + 8191 = 1308191 at the back.
TEST(MicRecording, TwelveFullRingsHold96000) {
  std::vector<float> ring(kMicRingSize);
  std::vector<float> recording;
  for (int call = 1; call <= 13; ++call) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      // Values carry the call number and index, so the expectations can tell which append a sample
      // came from.
      ring[i] = static_cast<float>(call * 100000 + static_cast<int>(i));
    }
    append_recording(recording, ring);
    if (call == 2) {
      EXPECT_EQ(recording.size(), 16384u);
    }
    if (call == 11) {
      EXPECT_EQ(recording.size(), 90112u);
    }
    if (call == 12) {
      EXPECT_EQ(recording.size(), 96000u);
      EXPECT_EQ(recording.front(), 100000.0f + 2304.0f);  // the oldest 2304 are gone
    }
  }
  EXPECT_EQ(recording.size(), 96000u);
  EXPECT_EQ(recording.back(), 1308191.0f);
}

TEST(MicRecording, LittleEndianFloatBytes) {
  // Each float becomes four bytes, least significant first; an empty recording yields no bytes and
  // two samples yield eight.
  EXPECT_TRUE(recording_bytes({}).empty());
  const std::vector<float> samples{1.0f, -2.5f};
  EXPECT_EQ(recording_bytes(samples),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0}));
}

// Sets the audio driver (and the disk driver's input file) for one test.
class Driver {
 public:
  // setenv with overwrite 1 replaces values a previous test left; the input file variable is set
  // only when a path is given.
  explicit Driver(const char* name, const std::string& input = "") {
    setenv("SDL_AUDIODRIVER", name, 1);
    if (!input.empty()) setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
  }
  ~Driver() {
    // Both variables are cleared on destruction so a later test does not inherit this test's
    // driver or input file.
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILEIN");
  }
};

class TempFile {
 public:
  TempFile() {
    std::string pattern = (fs::temp_directory_path() / "kest-mic-XXXXXX").string();
    // mkstemp fills in the XXXXXX of pattern in place and creates the file; only the name is kept,
    // so the descriptor is closed at once.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    path_ = pattern;
  }
  // Removes the file the test wrote when the fixture goes out of scope.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Waits (at most 10 s) until the ring is full.
bool wait_for_full_ring(const MicCapture& mic) {
  for (int i = 0; i < 1000; ++i) {
    // Polls every 10 ms and returns as soon as a snapshot holds a full ring.
    if (mic.snapshot_samples().size() == kMicRingSize) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Interleaved frames of the request's channel count, each channel from `channel`.
template <class F>
std::vector<float> input_frames(std::size_t frames, F channel) {
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i) {
    // Channels vary fastest, so the vector holds frame 0's channels, then frame 1's, and so on.
    for (unsigned c = 0; c < kInputRequestChannels; ++c) out.push_back(channel(i, c));
  }
  return out;
}

TEST(MicDisk, SineInputGivesPitchPeakAndRms) {
  TempFile input;
  // The test later expects 220 Hz and a peak of 0.5 from this tone, written identically on every
  // channel so the per-frame mean is the tone itself.
  const std::vector<float> tone = signals::sine(220, kInputRequestRate * 8, kInputRequestRate, 0.5);
  signals::write_raw_f32(
      input.path(), input_frames(tone.size(), [&](std::size_t i, unsigned) { return tone[i]; }));
  // The driver is chosen after the file is written and before MicCapture opens, since open reads
  // the environment.
  Driver driver("disk", input.path());
  MicCapture mic;
  // open returns std::nullopt on success and the error text otherwise.
  ASSERT_EQ(mic.open(), std::nullopt);
  EXPECT_TRUE(mic.is_open());
  EXPECT_EQ(mic.sample_rate(), kInputRequestRate);
  // Measures only once the ring is full, so detect_pitch gets a full kMicRingSize snapshot.
  ASSERT_TRUE(wait_for_full_ring(mic));
  const std::optional<float> hz = detect_pitch(mic.snapshot_samples(), mic.sample_rate());
  ASSERT_TRUE(hz.has_value());
  EXPECT_NEAR(*hz, 220.0f, 0.1f);
  EXPECT_NEAR(mic.peak(), 0.5f, 1e-3);
  // One buffer holds a fraction of a period more or less than whole periods.
  EXPECT_NEAR(mic.rms(), 0.5f / std::sqrt(2.0f), 1e-2);
}

// Opposite channels: the raw samples still give peak and rms 0.5, but every ring value is their
// mean, 0.
TEST(MicDisk, OppositeChannelsCancelInTheRing) {
  TempFile input;
  signals::write_raw_f32(
      input.path(), input_frames(kInputRequestRate * 8,
                                 [](std::size_t, unsigned c) { return c == 0 ? 0.5f : -0.5f; }));
  Driver driver("disk", input.path());
  MicCapture mic;
  ASSERT_EQ(mic.open(), std::nullopt);
  ASSERT_TRUE(wait_for_full_ring(mic));
  EXPECT_EQ(mic.peak(), 0.5f);
  EXPECT_EQ(mic.rms(), 0.5f);
  EXPECT_EQ(mic.snapshot_samples(), std::vector<float>(kMicRingSize, 0.0f));
}

TEST(MicDisk, MissingInputFileFailsWithTheLayersText) {
  Driver driver("disk", "/nonexistent/kest-mic-input.raw");
  MicCapture mic;
  // A failing open returns the underlying layer's error text and leaves the capture closed, with
  // zero levels and an empty snapshot.
  const std::optional<std::string> error = mic.open();
  ASSERT_TRUE(error.has_value());
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(mic.is_open());
  EXPECT_EQ(mic.peak(), 0.0f);
  EXPECT_TRUE(mic.snapshot_samples().empty());
}

TEST(MicDevices, DummyDriverCapturesSilence) {
  Driver driver("dummy");
  MicCapture mic;
  ASSERT_EQ(mic.open(), std::nullopt);
  // Gives the dummy device time to deliver buffers; the loop below passes for any snapshot length,
  // including none.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(mic.peak(), 0.0f);
  for (float s : mic.snapshot_samples()) ASSERT_EQ(s, 0.0f);
}

TEST(MicDevices, NoDriverNoDevice) {
  Driver driver("no-such-driver");
  MicCapture mic;
  // An unknown driver means no input device: open reports kNoDefaultInputText, the rate falls back
  // to kMicDefaultRate and rms stays 0.
  EXPECT_EQ(mic.open(), std::optional<std::string>(kNoDefaultInputText));
  EXPECT_EQ(mic.sample_rate(), kMicDefaultRate);
  EXPECT_EQ(mic.rms(), 0.0f);
}

}  // namespace
}  // namespace kest::audio
