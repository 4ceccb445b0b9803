// The mixer: voices into a block of frames, then per frame delay, reverb,
// low-pass, master gain and soft clip. Voices are rendered one at a time over
// the block (their gains cannot change inside one device buffer); the sums
// are formed in the same order as a frame-by-frame mix.
#include <algorithm>
#include <cmath>

#include "audio/dsp_math.hpp"
#include "audio/morph_note.hpp"
#include "audio/sfx_state.hpp"

namespace kest::audio {
namespace {

constexpr std::size_t kBlock = 256;

float waveform(SfxWave wave, float p, std::uint32_t& seed) {
  switch (wave) {
    case SfxWave::Sine:
      return dsp::sin_cycles(p);
    case SfxWave::Square:
      return p < 0.5f ? 1.0f : -1.0f;
    case SfxWave::Saw:
      return 2.0f * p - 1.0f;
    case SfxWave::Triangle:
      return 1.0f - 4.0f * std::fabs(p - 0.5f);
    case SfxWave::Noise:
      seed = dsp::lcg_next(seed);
      return static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f;
  }
  return 0.0f;
}

float envelope(float t, float dur) {
  return t < 0.005f ? t / 0.005f : std::exp(-(t - 0.005f) / (0.4f * dur + 0.0001f));
}

struct Mix {
  float* left;
  float* right;
  void add(std::size_t f, float v, Frame g) {
    left[f] += dsp::clean(v * g.left);
    right[f] += dsp::clean(v * g.right);
  }
};

Frame relative_gains(const SfxState& s, float width, float x, float y, float z) {
  return spatial_gains(s.listener, width, x - s.listener_position[0], y - s.listener_position[1],
                       z - s.listener_position[2]);
}

void mix_tones(SfxState& s, Mix mix, std::size_t n, float dt, float width) {
  for (ToneSlot& t : s.tones) {
    if (!t.active) continue;
    const Frame g = spatial_gains(s.listener, width, t.x, t.y, t.z);
    for (std::size_t f = 0; f < n; ++f) {
      t.cur_amp += (t.amp - t.cur_amp) * 0.004f;
      t.cur_freq += (t.freq - t.cur_freq) * 0.012f;
      const float v = t.vib_depth * dsp::sin_cycles(t.vib_phase);
      const float w = 0.25f * dsp::sin_cycles(t.wobble_phase);
      t.vib_phase = dsp::fract(t.vib_phase + t.vib_rate * dt);
      t.wobble_phase = dsp::fract(t.wobble_phase + std::fabs(t.wobble) * t.cur_freq * 0.007f * dt);
      const float freq = t.cur_freq * (1.0f + v) * (1.0f + 0.08f * w);
      const float out = dsp::sin_cycles(t.phase);
      t.phase = dsp::fract(t.phase + freq * dt);
      mix.add(f, out * t.cur_amp, g);
    }
  }
}

void mix_blips(SfxState& s, Mix mix, std::size_t n, float dt) {
  std::array<float, kBlock> sum{};
  for (BlipVoice& b : s.blips) {
    for (std::size_t f = 0; f < n && b.t < b.dur; ++f) {
      const float e = envelope(b.t, b.dur);
      const float x = waveform(b.wave, b.phase, b.seed);
      sum[f] += dsp::clean(x * b.amp * e);
      b.phase = dsp::fract(b.phase + b.freq * dt);
      b.t += dt;
    }
  }
  std::erase_if(s.blips, [](const BlipVoice& b) { return !(b.t < b.dur); });
  for (std::size_t f = 0; f < n; ++f) mix.add(f, sum[f], Frame{1.0f, 1.0f});
}

void mix_sfx(SfxState& s, Mix mix, std::size_t n, float dt, float width) {
  for (SfxVoice& v : s.sfx) {
    const Frame g = relative_gains(s, width, v.x, v.y, v.z);
    for (std::size_t f = 0; f < n && v.t < v.dur; ++f) {
      const float e = envelope(v.t, v.dur);
      const float x = waveform(v.wave, v.phase, v.seed);
      const float w = dsp::sin_cycles(v.wobble_phase);
      v.wobble_phase = dsp::fract(v.wobble_phase + std::fabs(v.wobble) * v.freq * 0.007f * dt);
      const float freq = v.freq * (1.0f + (0.25f * w) * 0.06f);
      v.phase = dsp::fract(v.phase + freq * dt);
      v.t += dt;
      mix.add(f, x * v.amp * e, g);
    }
  }
  std::erase_if(s.sfx, [](const SfxVoice& v) { return !(v.t < v.dur); });
}

void mix_morphs(SfxState& s, Mix mix, std::size_t n, float dt, float width) {
  for (MorphVoice& v : s.morphs) {
    const Frame g = relative_gains(s, width, v.x, v.y, v.z);
    float* line = s.morph_line(v);
    for (std::size_t f = 0; f < n && v.t < v.dur; ++f)
      mix.add(f, render_morph_voice(v, line, dt), g);
  }
  std::erase_if(s.morphs, [&s](const MorphVoice& v) {
    if (v.t < v.dur) return false;
    s.free_morph_lines.push_back(v.line_slot);  // capacity reserved for every line
    return true;
  });
}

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
    for (std::size_t f = 0; f < n && v.active; ++f) {
      const std::uint64_t i = dsp::to_u64_saturating(v.position);
      float x;
      if (i + 1 < count) {
        const float frac = static_cast<float>(v.position - static_cast<double>(i));
        x = buf[i] + (buf[i + 1] - buf[i]) * frac;
      } else {
        x = buf[std::min<std::uint64_t>(i, count - 1)];
      }
      v.position += step;
      if (dsp::to_u64_saturating(v.position) >= count - 1) {
        if (v.looping) {
          v.position = 0.0;
        } else {
          v.active = false;
        }
      }
      mix.add(f, x * v.gain, g);
    }
  }
  std::erase_if(s.samples, [](const SampleVoice& v) { return !v.active; });
}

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
  return Frame{std::tanh(dsp::clean(s.master_gain * acc_l)),
               std::tanh(dsp::clean(s.master_gain * acc_r))};
}

}  // namespace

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

void render_frames(SfxState& s, float* left, float* right, std::size_t frames) {
  const float dt = 1.0f / static_cast<float>(s.sample_rate);
  const float width = std::max(s.pan_width, 1.0f);
  while (frames > 0) {
    const std::size_t n = std::min(frames, kBlock);
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    const Mix mix{left, right};
    mix_tones(s, mix, n, dt, width);
    mix_blips(s, mix, n, dt);
    mix_sfx(s, mix, n, dt, width);
    mix_morphs(s, mix, n, dt, width);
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

Frame next_frame(SfxState& s) {
  Frame f;
  render_frames(s, &f.left, &f.right, 1);
  return f;
}

}  // namespace kest::audio
