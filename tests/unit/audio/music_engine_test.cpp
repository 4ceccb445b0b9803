// The music engine's transport and output buffers, without a device.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "alloc_counting.hpp"
#include "audio/music_engine.hpp"

namespace kest::audio {
namespace {

// A stereo ramp: frame i is (i, -i) / 1000.
std::vector<float> ramp(std::size_t frames) {
  std::vector<float> s;
  for (std::size_t i = 0; i < frames; ++i) {
    s.push_back(static_cast<float>(i) / 1000.0f);
    s.push_back(-static_cast<float>(i) / 1000.0f);
  }
  return s;
}

// Reads the transport state through with_state, which runs the lambda on the engine's shared
// state.
TransportState state_of(MusicEngine& e) {
  return e.with_state([](MusicState& s) { return s.state; });
}

// Renders one frame the way the output path does, so each call advances the transport.
StereoFrame frame_of(MusicEngine& e) {
  return e.with_state([](MusicState& s) { return render_music_frame(s); });
}

TEST(MusicTransport, NothingHappensWithoutATrack) {
  MusicEngine e(44100);
  // Without a loaded track every transport call is ignored: the state stays NoTrack and seek
  // leaves the position at 0.
  e.play();
  e.pause();
  e.stop();
  e.seek(3.0f);
  EXPECT_EQ(state_of(e), TransportState::NoTrack);
  EXPECT_EQ(e.position(), 0.0f);
  const StereoFrame f = frame_of(e);  // no track, no voices: exactly 0
  EXPECT_EQ(f.left, 0.0f);
  EXPECT_EQ(f.right, 0.0f);
}

TEST(MusicTransport, HalfRateTrackAdvancesHalfAFramePerFrame) {
  MusicEngine e(44100);
  e.set_volume(1.0f);
  // A 22050 Hz track on a 44100 Hz engine advances half a source frame per output frame.
  e.load_track(ramp(100), 22050);
  EXPECT_EQ(state_of(e), TransportState::Stopped);
  EXPECT_EQ(frame_of(e).left, 0.0f);  // stopped: silent, nothing moves
  e.play();
  EXPECT_EQ(state_of(e), TransportState::Playing);
  // Linear interpolation between ramp frames 0, 0.001 and 0.002 gives 0, 0.0005, 0.001 and 0.0015,
  // each passed through tanh at gain 1.
  const float expected[] = {0.0f, 0.0005f, 0.001f, 0.0015f};
  for (float x : expected) {
    const StereoFrame f = frame_of(e);
    EXPECT_FLOAT_EQ(f.left, std::tanh(x));
    EXPECT_FLOAT_EQ(f.right, std::tanh(-x));
  }
  // Four output frames at half a frame each leave the position at source frame 2, which is 2 /
  // 22050 s.
  EXPECT_FLOAT_EQ(e.position(), 2.0f / 22050.0f);
}

TEST(MusicTransport, SeekPauseStopAndTheEnd) {
  MusicEngine e(48000);
  e.load_track(ramp(48000), 48000);  // one second
  e.play();
  // Negative and NaN seeks both clamp to 0.
  e.seek(-3.0f);
  EXPECT_EQ(e.position(), 0.0f);
  e.seek(std::nanf(""));
  EXPECT_EQ(e.position(), 0.0f);
  e.seek(0.5f);
  EXPECT_FLOAT_EQ(e.position(), 0.5f);
  EXPECT_EQ(state_of(e), TransportState::Playing);
  e.pause();
  // Rendering while paused does not move the position.
  frame_of(e);
  EXPECT_FLOAT_EQ(e.position(), 0.5f);
  e.play();
  e.seek(5.0f);  // past the end: stopped at the next frame, position kept
  frame_of(e);
  EXPECT_EQ(state_of(e), TransportState::Stopped);
  EXPECT_FLOAT_EQ(e.position(), 5.0f);
  e.play();  // plays on from past the end: stops again, silent
  EXPECT_EQ(frame_of(e).left, 0.0f);
  EXPECT_EQ(state_of(e), TransportState::Stopped);
  e.seek(1e30f);  // far past: still a clean stop
  e.play();
  EXPECT_EQ(frame_of(e).left, 0.0f);
  // stop returns the position to 0.
  e.stop();
  EXPECT_EQ(e.position(), 0.0f);
  e.load_track(ramp(10), 48000);
  e.play();
  for (int i = 0; i < 9; ++i) frame_of(e);
  EXPECT_EQ(state_of(e), TransportState::Playing);
  frame_of(e);  // frame 9 has no successor to interpolate toward
  EXPECT_EQ(state_of(e), TransportState::Stopped);
}

TEST(MusicTransport, TracksShorterThanTwoFramesAreSilent) {
  MusicEngine e(48000);
  // One stereo frame is below the two frames interpolation needs: output is 0, but unlike running
  // off the end, the state stays Playing.
  e.load_track({0.5f, 0.5f}, 48000);
  e.play();
  EXPECT_EQ(frame_of(e).left, 0.0f);
  EXPECT_EQ(state_of(e), TransportState::Playing);
}

TEST(MusicTransport, VolumeIsClamped) {
  MusicEngine e(48000);
  // Gain is clamped to [0, 2], and NaN becomes 0.
  const std::pair<float, float> cases[] = {
      {5.0f, 2.0f}, {-1.0f, 0.0f}, {0.8f, 0.8f}, {std::nanf(""), 0.0f}};
  for (const auto& [in, out] : cases) {
    e.set_volume(in);
    EXPECT_EQ(e.with_state([](MusicState& s) { return s.gain; }), out) << in;
  }
}

TEST(MusicOutputBuffers, ChannelsAndFormats) {
  MusicEngine e(48000);
  e.set_volume(2.0f);
  // Full-scale frames of (1, -1) at gain 2 saturate to tanh(2) and -tanh(2).
  std::vector<float> loud(200, 1.0f);
  for (std::size_t i = 1; i < loud.size(); i += 2) loud[i] = -1.0f;
  e.load_track(loud, 48000);
  e.play();
  std::vector<float> one(4);
  e.render_f32(one.data(), 4, 1);  // one channel hears only the left mix
  EXPECT_FLOAT_EQ(one[0], std::tanh(2.0f));
  // Prefilled with 9, so the check shows channels 2..5 are written as 0 rather than skipped.
  std::vector<float> six(4 * 6, 9.0f);
  e.render_f32(six.data(), 4, 6);
  EXPECT_FLOAT_EQ(six[0], std::tanh(2.0f));
  EXPECT_FLOAT_EQ(six[1], -std::tanh(2.0f));
  for (int c = 2; c < 6; ++c) EXPECT_EQ(six[c], 0.0f);
  std::vector<std::int16_t> s16(4 * 2);
  e.render_s16(s16.data(), 4, 2);
  // Sixteen-bit samples are the float mix scaled by 32767 and converted toward zero.
  EXPECT_EQ(s16[0], static_cast<std::int16_t>(std::tanh(2.0f) * 32767.0f));
  EXPECT_EQ(s16[1], static_cast<std::int16_t>(-std::tanh(2.0f) * 32767.0f));
}

TEST(MusicOutputBuffers, NotANumberBecomesSilenceInSixteenBits) {
  MusicEngine e(48000);
  // set_volume is never called, yet the right sample 0.5 must render as tanh(0.4), so the starting
  // gain is 0.8.
  e.load_track({std::nanf(""), 0.5f, std::nanf(""), 0.5f, 0.0f, 0.0f}, 48000);
  e.play();
  // Prefilled with 99, so the NaN left sample is seen to become 0.
  std::vector<std::int16_t> s16(2, 99);
  e.render_s16(s16.data(), 1, 2);
  EXPECT_EQ(s16[0], 0);
  EXPECT_EQ(s16[1], static_cast<std::int16_t>(std::tanh(0.4f) * 32767.0f));
}

TEST(MusicOutputBuffers, BusyLockGivesSilenceAndAdvancesNothing) {
  MusicEngine e(48000);
  e.load_track(std::vector<float>(2000, 0.5f), 48000);
  e.play();
  std::vector<float> out(64, 7.0f);
  // with_state holds the engine's lock while another thread renders. Joining inside it would hang
  // if render_f32 waited for the lock; instead the test expects zeros and an unmoved position.
  e.with_state([&](MusicState&) {
    std::thread worker([&] { e.render_f32(out.data(), 32, 2); });
    worker.join();
    return 0;
  });
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(e.position(), 0.0f);
}

TEST(MusicOutputBuffers, RenderingAndNotesDoNotAllocate) {
  MusicEngine e(48000);
  Patch p;
  p.operators.resize(3);
  p.operators[1].fm = 0;
  p.filter_on = true;
  p.poly = 256;
  e.add_patch(p);
  e.load_track(std::vector<float>(96000, 0.1f), 44100);
  e.play();
  std::vector<float> f32(1024 * 2);
  std::vector<std::int16_t> s16(1024 * 2);
  // Only the work between start and stop is counted: the patch, the track and the output buffers
  // are set up before it.
  testing::start_counting_allocations();
  // 600 rounds of note_on, play_note and note_off over 50 keys, with both formats rendered every
  // 50th round.
  for (int round = 0; round < 600; ++round) {
    e.note_on(0, 40 + round % 50, 0.8f);
    e.play_note(0, 50, 0.5f, 0.01f);
    e.note_off(0, 40 + (round + 7) % 50);
    if (round % 50 == 0) {
      e.render_f32(f32.data(), 1024, 2);
      e.render_s16(s16.data(), 1024, 2);
    }
  }
  EXPECT_EQ(testing::stop_counting_allocations(), 0);
}

TEST(MusicEngineOpen, MissingDeviceReportsOnce) {
  // An unknown driver makes opening the output fail; stderr is captured to check for the single
  // report line.
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(open_music_output_or_report());
  const std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(err, "music engine init failed (no music playback): no output device\n");
}

}  // namespace
}  // namespace kest::audio
