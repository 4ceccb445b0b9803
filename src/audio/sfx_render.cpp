// The mixer: voices into a block of frames, then per frame delay, reverb,
// low-pass, master gain and soft clip. Voices are rendered over the whole
// block (their gains cannot change inside one device buffer); the sums are
// formed in the same order as a frame-by-frame mix. Tones, blips and effect
// voices go four at a time (sfx_lanes.cpp).
#include <algorithm>
#include <cmath>

#include "audio/dsp_math.hpp"
#include "audio/sfx_lanes.hpp"
#include "audio/sfx_state.hpp"

namespace kest::audio {
namespace {

// Frames per pass of render_frames; it is also the size of the blip buffer on the stack, so n
// never exceeds it.
constexpr std::size_t kBlock = 256;

// Each product is passed through dsp::clean before it is added, so one bad voice value is handled
// before it reaches the sum.
struct Mix {
  float* left;
  float* right;
  void add(std::size_t f, float v, Frame g) {
    left[f] += dsp::clean(v * g.left);
    right[f] += dsp::clean(v * g.right);
  }
};

// Moves the source into listener-relative coordinates by subtracting listener_position;
// spatial_gains then does the rotation.
Frame relative_gains(const SfxState& s, float width, float x, float y, float z) {
  return spatial_gains(s.listener, width, x - s.listener_position[0], y - s.listener_position[1],
                       z - s.listener_position[2]);
}

// A voice is dropped if its bank index is out of range or its entry has fewer than 2 samples,
// because interpolation needs two points. The position advances by entry rate / device rate per
// frame, so a 22050 Hz sample at 44100 Hz steps 0.5. Gains are computed once per block.
void mix_samples(SfxState& s, Mix mix, std::size_t n, float width) {
  const SampleBank& bank = *s.bank;
  for (SampleVoice& v : s.samples) {
    if (!v.active) continue;
    if (v.bank_index >= bank.size() || bank[v.bank_index].samples->size() < 2) {
      v.active = false;
      continue;
    }
    const SampleBankEntry& entry = bank[v.bank_index];
    const float* buf = entry.samples->data();
    const std::size_t count = entry.samples->size();
    const Frame g = v.spatial ? relative_gains(s, width, v.x, v.y, v.z) : Frame{1.0f, 1.0f};
    const double step = static_cast<double>(entry.rate) / static_cast<double>(s.sample_rate);
    double position = v.position;
    bool active = true;
    for (std::size_t f = 0; f < n && active; ++f) {
      const std::uint64_t i = dsp::to_u64_saturating(position);
      float x;
      // This interpolates between i and i+1; on the last sample it reads the clamped index
      // instead.
      if (i + 1 < count) {
        const float frac = static_cast<float>(position - static_cast<double>(i));
        x = buf[i] + (buf[i + 1] - buf[i]) * frac;
      } else {
        x = buf[std::min<std::uint64_t>(i, count - 1)];
      }
      position += step;
      // The end test uses count-1, and the frame just read is still added. With count 100 and step
      // 1, the frame that reads index 98 moves the position to 99, and the voice then loops to 0
      // or stops.
      if (dsp::to_u64_saturating(position) >= count - 1) {
        if (v.looping) {
          position = 0.0;
        } else {
          active = false;
        }
      }
      mix.add(f, x * v.gain, g);
    }
    v.position = position;
    v.active = active;
  }
  // Voices stopped here or by stop_sample_voice are removed only at this point.
  std::erase_if(s.samples, [](const SampleVoice& v) { return !v.active; });
}

// At least 4 floats (two stereo frames) are needed, so frames-1 is at least 1. The position wraps
// to 0 on reaching the last frame, and j wraps with it.
void mix_bgm(SfxState& s, Mix mix, std::size_t n) {
  if (!s.bgm || s.bgm->samples.size() <= 3) return;
  BackgroundTrack& b = *s.bgm;
  const std::uint64_t frames = b.samples.size() / 2;
  const float* p = b.samples.data();
  const double step = static_cast<double>(b.rate) / static_cast<double>(s.sample_rate);
  for (std::size_t f = 0; f < n; ++f) {
    const std::uint64_t i = std::min(dsp::to_u64_saturating(b.position), frames - 1);
    const std::uint64_t j = (i + 1) % frames;
    const float frac = static_cast<float>(b.position - static_cast<double>(i));
    const float l = p[2 * i] + (p[2 * j] - p[2 * i]) * frac;
    const float r = p[2 * i + 1] + (p[2 * j + 1] - p[2 * i + 1]) * frac;
    mix.left[f] += dsp::clean(b.gain * l);
    mix.right[f] += dsp::clean(b.gain * r);
    b.position += step;
    if (dsp::to_u64_saturating(b.position) >= frames - 1) b.position = 0.0;
  }
}

// Delay, reverb, low-pass and output for one frame of the voice mix.
Frame finish_frame(SfxState& s, float acc_l, float acc_r) {
  acc_l = dsp::clean(acc_l);
  acc_r = dsp::clean(acc_r);
  // The ring buffer holds 2 s. The read index trails the write index by delay_samples; with len
  // 88200, write 10 and delay 100, r = 88110. Feedback mixes the delayed value with the dry input.
  if (s.delay_mix > 0.0f && s.delay_samples > 0) {
    const std::uint64_t len = s.delay_left.size();
    const std::uint64_t r = (s.delay_write + len - s.delay_samples) % len;
    const float yl = s.delay_left[r];
    const float yr = s.delay_right[r];
    s.delay_left[s.delay_write] = yl * s.delay_feedback + acc_l;
    s.delay_right[s.delay_write] = yr * s.delay_feedback + acc_r;
    s.delay_write = (s.delay_write + 1) % len;
    acc_l += s.delay_mix * yl;
    acc_r += s.delay_mix * yr;
  }
  // The reverb input is mono. Four damped combs run in parallel, each with a one-pole low-pass in
  // its feedback, and their sum is scaled by 0.25. Two allpasses with gain 0.5 follow in series.
  // The same wet value goes to both channels.
  if (s.reverb_mix > 0.0f) {
    const float x = 0.5f * (acc_l + acc_r);
    float sum = 0.0f;
    for (CombFilter& c : s.combs) {
      const float y = c.buffer[c.index];
      c.store = y * (1.0f - c.damping) + c.store * c.damping;
      c.buffer[c.index] = x + c.store * c.feedback;
      if (++c.index == c.buffer.size()) c.index = 0;
      sum += y;
    }
    float v = 0.25f * sum;
    for (AllpassFilter& a : s.allpasses) {
      const float b = a.buffer[a.index];
      a.buffer[a.index] = v + 0.5f * b;
      v = b - v;
      if (++a.index == a.buffer.size()) a.index = 0;
    }
    acc_l += s.reverb_mix * v;
    acc_r += s.reverb_mix * v;
  }
  // The cutoff glides 0.1% of the remaining gap per frame. At 0.999 or above the filter is
  // bypassed and its state is frozen. k is current squared, clamped to [0.0008, 1], so 0.5 gives
  // 0.25. There are two one-pole stages per channel: st[0..1] for left and st[2..3] for right.
  s.lowpass_current += (s.lowpass_target - s.lowpass_current) * 0.001f;
  if (s.lowpass_current < 0.999f) {
    const float k = std::min(std::max(s.lowpass_current * s.lowpass_current, 0.0008f), 1.0f);
    float* st = s.lowpass_state.data();
    st[0] += k * (acc_l - st[0]);
    st[1] += k * (st[0] - st[1]);
    st[2] += k * (acc_r - st[2]);
    st[3] += k * (st[2] - st[3]);
    acc_l = st[1];
    acc_r = st[3];
  }
  // Master gain is applied, then tanh_fast soft-clips the result.
  return Frame{dsp::tanh_fast(dsp::clean(s.master_gain * acc_l)),
               dsp::tanh_fast(dsp::clean(s.master_gain * acc_r))};
}

}  // namespace

// The listener holds yaw cos/sin, then pitch cos/sin. The offset is rotated by yaw in x-z, then by
// pitch. Distance is floored at 0.5, and attenuation is 1/(1+0.18d), so d=10 gives about 0.357.
// rx/width is clamped to [-1,1] and mapped to an angle from 0 to π/2 for constant-power panning;
// the centre gives 0.707 on each side.
Frame spatial_gains(const std::array<float, 4>& listener, float width, float dx, float dy,
                    float dz) {
  const auto [c1, s1, c2, s2] = listener;
  const float rx = c1 * dx - s1 * dz;
  const float u = s1 * dx + c1 * dz;
  const float ry = c2 * dy - s2 * u;
  const float rz = c2 * u + s2 * dy;
  const float dist = std::max(std::sqrt(rx * rx + ry * ry + rz * rz), 0.5f);
  const float att = std::min(1.0f, 1.0f / (1.0f + 0.18f * dist));
  const float p = std::clamp(rx / width, -1.0f, 1.0f);
  const float a = (p + 1.0f) * 0.5f * (dsp::kTwoPi / 4.0f);
  return Frame{att * std::cos(a), att * std::sin(a)};
}

// Width is floored at 1 before it divides rx. Each chunk is zeroed, then voices are summed in a
// fixed order (tones, blips, effect voices, morphs, samples, background), and the effects run
// frame by frame.
void render_frames(SfxState& s, float* left, float* right, std::size_t frames) {
  const float dt = 1.0f / static_cast<float>(s.sample_rate);
  const float width = std::max(s.pan_width, 1.0f);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kBlock);
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    Mix mix{left, right};
    const MixBlock block{left, right, n, dt, width};
    mix_tone_lanes(s, block);
    // Blips sum into a mono buffer, which is then added to both channels with unit gain.
    std::array<float, kBlock> blip_sum{};
    mix_blip_lanes(s, block, blip_sum.data());
    for (std::size_t f = 0; f < n; ++f) mix.add(f, blip_sum[f], Frame{1.0f, 1.0f});
    mix_sfx_lanes(s, block);
    mix_morph_lanes(s, block);
    mix_samples(s, mix, n, width);
    mix_bgm(s, mix, n);
    for (std::size_t f = 0; f < n; ++f) {
      const Frame out = finish_frame(s, left[f], right[f]);
      left[f] = out.left;
      right[f] = out.right;
    }
    left += n;
    right += n;
    frames -= n;
  }
}

// This is a single-frame call to render_frames, so every stage runs with a block of 1.
Frame next_frame(SfxState& s) {
  Frame f;
  render_frames(s, &f.left, &f.right, 1);
  return f;
}

}  // namespace kest::audio
