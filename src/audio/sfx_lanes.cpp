// Voices of one kind are gathered four at a time into vector lanes, rendered
// over the block, and written back. Each lane computes exactly what the
// per-voice formulas say; the lanes' outputs are added to the block in voice
// order, so the sums match a voice-by-voice mix.
#include "audio/sfx_lanes.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/dsp_math.hpp"
#include "audio/morph_note.hpp"
#include "audio/simd_math.hpp"

namespace kest::audio {
namespace {

using simd::F4;
using simd::I4;
using simd::splat;

// Matches the four lanes of F4 and I4; every group array has this many slots.
constexpr int kLanes = 4;

// Adds the first `lanes` lanes of v to dst, lane by lane in voice order.
inline void add_lanes(float& dst, F4 v, int lanes) {
  // Only real voices are added, and one at a time in voice order, so the float rounding matches
  // per-voice mixing.
  for (int k = 0; k < lanes; ++k) dst += v[k];
}

// Reads one field from all four slots through a member pointer; padding slots point at a pad
// voice, so every read is valid.
template <class Voice, class Field>
F4 gather(const std::array<Voice*, kLanes>& v, Field field) {
  return F4{v[0]->*field, v[1]->*field, v[2]->*field, v[3]->*field};
}

template <class Voice, class Field>
void scatter(const std::array<Voice*, kLanes>& v, int lanes, Field field, F4 value) {
  // Writes back only the first `lanes` slots and never touches the pad voice.
  for (int k = 0; k < lanes; ++k) v[k]->*field = value[k];
}

// The envelope of blips and effect voices; decay_rate is 1 / (0.4 dur + 0.0001).
F4 envelope(F4 t, F4 decay_rate) {
  // A linear rise over the first 5 ms, then exponential decay from 1. With dur 1 s the rate is
  // about 2.5, so at t = 0.405 s the envelope is about exp(-1) = 0.37.
  const F4 attack = t * splat(1.0f / 0.005f);
  const F4 decay = simd::exp(-(t - splat(0.005f)) * decay_rate);
  return simd::select(t < splat(0.005f), attack, decay);
}

// The 0.0001 keeps a duration of 0 from dividing by zero.
F4 decay_rate(F4 dur) { return splat(1.0f) / (splat(0.4f) * dur + splat(0.0001f)); }

// The waveform of each lane; noise lanes advance their seed.
struct Waves {
  // The branches in waveform read code 0 as sine, 2 as saw, 3 as triangle and 4 as noise; any
  // other code is square.
  I4 code;
  bool any_sine = false;
  bool any_noise = false;
};

F4 waveform(const Waves& w, F4 p, std::array<std::uint32_t, kLanes>& seeds) {
  const F4 one = splat(1.0f);
  // Square is the base that later selects override; sine and noise are computed only when some
  // lane uses them.
  F4 out = simd::select(p < splat(0.5f), one, -one);                           // square
  out = simd::select(w.code == simd::splat_i(2), splat(2.0f) * p - one, out);  // saw
  out = simd::select(w.code == simd::splat_i(3), one - splat(4.0f) * simd::abs(p - splat(0.5f)),
                     out);  // triangle
  if (w.any_sine) out = simd::select(w.code == simd::splat_i(0), simd::sin_cycles(p), out);
  if (w.any_noise) {
    F4 noise{};
    for (int k = 0; k < kLanes; ++k) {
      if (w.code[k] != 4) continue;
      seeds[k] = dsp::lcg_next(seeds[k]);
      // The top 24 bits of the seed times 2^-23 span 0..2, and subtracting 1 gives -1..1.
      noise[k] = static_cast<float>(seeds[k] >> 8) * 0x1p-23f - 1.0f;
    }
    out = simd::select(w.code == simd::splat_i(4), noise, out);
  }
  return out;
}

template <class Voice>
Waves lane_waves(const std::array<Voice*, kLanes>& v, int lanes) {
  Waves w;
  w.code = simd::splat_i(-1);  // padding lanes: square, silenced by amp 0
  for (int k = 0; k < lanes; ++k) {
    w.code[k] = static_cast<std::int32_t>(v[k]->wave);
    w.any_sine |= v[k]->wave == SfxWave::Sine;
    w.any_noise |= v[k]->wave == SfxWave::Noise;
  }
  return w;
}

// Calls render(group, lanes) for the list in groups of four, padding the last
// group with a silent voice.
template <class Voice, class List, class Render>
void for_each_group(List& list, Render render) {
  // Amp 0 and dur 0 make pad lanes silent and never live, because t < dur fails.
  Voice pad{};
  pad.amp = 0;
  pad.dur = 0;
  std::array<Voice*, kLanes> group{&pad, &pad, &pad, &pad};
  int lanes = 0;
  for (Voice& v : list) {
    group[lanes++] = &v;
    if (lanes == kLanes) {
      // After each full group the slots are reset to the pad, so a short final group holds only
      // live voices followed by pads.
      render(group, lanes);
      group.fill(&pad);
      lanes = 0;
    }
  }
  if (lanes > 0) render(group, lanes);
}

void render_tones(std::array<ToneSlot*, kLanes>& v, int lanes, const SfxState& s,
                  const MixBlock& b) {
  // Pad lanes keep zero gains.
  F4 gl{}, gr{};
  for (int k = 0; k < lanes; ++k) {
    const Frame g = spatial_gains(s.listener, b.width, v[k]->x, v[k]->y, v[k]->z);
    gl[k] = g.left;
    gr[k] = g.right;
  }
  const F4 amp = gather(v, &ToneSlot::amp), freq = gather(v, &ToneSlot::freq);
  const F4 vib_rate = gather(v, &ToneSlot::vib_rate), vib_depth = gather(v, &ToneSlot::vib_depth);
  const F4 wobble = simd::abs(gather(v, &ToneSlot::wobble));
  F4 phase = gather(v, &ToneSlot::phase), vib_phase = gather(v, &ToneSlot::vib_phase);
  F4 wobble_phase = gather(v, &ToneSlot::wobble_phase);
  F4 cur_amp = gather(v, &ToneSlot::cur_amp), cur_freq = gather(v, &ToneSlot::cur_freq);
  const F4 dt = splat(b.dt);
  for (std::size_t f = 0; f < b.frames; ++f) {
    // One-pole glides: each frame moves 0.4 % of the way to the target amplitude and 1.2 % of the
    // way to the target frequency; a jump in amplitude is half done after about 173 frames.
    cur_amp += (amp - cur_amp) * splat(0.004f);
    cur_freq += (freq - cur_freq) * splat(0.012f);
    const F4 vib = vib_depth * simd::sin_cycles(vib_phase);
    const F4 wob = splat(0.25f) * simd::sin_cycles(wobble_phase);
    vib_phase = simd::fract(vib_phase + vib_rate * dt);
    // The wobble rate follows the current frequency: 0.7 % of it times |wobble| cycles per second.
    wobble_phase = simd::fract(wobble_phase + wobble * cur_freq * splat(0.007f) * dt);
    // Vibrato scales the frequency by 1 + depth * sine, and the wobble adds up to ±2 % (0.08 *
    // 0.25).
    const F4 fr = cur_freq * (splat(1.0f) + vib) * (splat(1.0f) + splat(0.08f) * wob);
    const F4 out = simd::sin_cycles(phase) * cur_amp;
    phase = simd::fract(phase + fr * dt);
    add_lanes(b.left[f], simd::clean(out * gl), lanes);
    add_lanes(b.right[f], simd::clean(out * gr), lanes);
  }
  // Phases and glide values are stored so that the next block continues without a jump.
  scatter(v, lanes, &ToneSlot::phase, phase);
  scatter(v, lanes, &ToneSlot::vib_phase, vib_phase);
  scatter(v, lanes, &ToneSlot::wobble_phase, wobble_phase);
  scatter(v, lanes, &ToneSlot::cur_amp, cur_amp);
  scatter(v, lanes, &ToneSlot::cur_freq, cur_freq);
}

void render_morphs(std::array<MorphVoice*, kLanes>& v, int lanes, SfxState& s, const MixBlock& b) {
  F4 gl{}, gr{};
  std::array<float*, kLanes> line{};
  std::array<std::uint64_t, kLanes> index{}, period{};
  F4 gain{}, burst{};
  for (int k = 0; k < kLanes; ++k) {
    // Period 2 keeps the wrap test valid for pad lanes; these read the first two entries of
    // morph_lines at index 0 and never write them.
    period[k] = 2;
    if (k >= lanes) {
      line[k] = s.morph_lines.data();  // read only: padding lanes never write
      continue;
    }
    const Frame g =
        spatial_gains(s.listener, b.width, v[k]->x - s.listener_position[0],
                      v[k]->y - s.listener_position[1], v[k]->z - s.listener_position[2]);
    gl[k] = g.left;
    gr[k] = g.right;
    line[k] = s.morph_line(*v[k]);
    index[k] = v[k]->index;
    period[k] = v[k]->period;
    // Each kind supplies a noise gain and a burst length: a positive burst_until gives unshaped
    // noise until that time, while 0 gives noise shaped by the envelope for the whole voice.
    const MorphExcitation x = morph_excitation(v[k]->kind);
    gain[k] = x.gain;
    burst[k] = x.burst_until;
  }
  const I4 bursts = burst > F4{};
  const F4 amp = gather(v, &MorphVoice::amp), dur = gather(v, &MorphVoice::dur);
  const F4 morph = gather(v, &MorphVoice::morph), freq = gather(v, &MorphVoice::freq);
  const F4 ratio = gather(v, &MorphVoice::ratio), fm_index = gather(v, &MorphVoice::fm_index);
  const F4 brightness = gather(v, &MorphVoice::brightness);
  const F4 feedback = gather(v, &MorphVoice::feedback);
  F4 filter = gather(v, &MorphVoice::filter), t = gather(v, &MorphVoice::t);
  F4 carrier = gather(v, &MorphVoice::carrier_phase), mod = gather(v, &MorphVoice::mod_phase);
  F4 held = gather(v, &MorphVoice::held), hold_count = gather(v, &MorphVoice::hold_count);
  std::array<std::uint32_t, kLanes> seeds{v[0]->seed, v[1]->seed, v[2]->seed, v[3]->seed};
  const F4 one = splat(1.0f);
  // Hold length in frames for the sampled FM signal: morph 0.5 holds each value for 6 frames.
  const F4 hold = one + splat(10.0f) * morph;
  const F4 fm_depth = fm_index * (splat(0.3f) + splat(1.8f) * morph);
  F4 levels;
  // Quantisation steps per unit: 2^11 = 2048 at morph 0, down to 2^3 = 8 at morph 1; computed lane
  // by lane with scalar exp2.
  for (int k = 0; k < kLanes; ++k) levels[k] = std::exp2(11.0f - 8.0f * morph[k]);
  const F4 drive = one + splat(3.5f) * morph;
  // Morph voices use a 6 ms attack and decay over half the duration, unlike the blip envelope.
  const F4 decay = one / (splat(0.5f) * dur + splat(0.0001f));
  const F4 dt = splat(b.dt);
  for (std::size_t f = 0; f < b.frames; ++f) {
    const I4 live = t < dur;
    // Once every lane has ended, the rest of the block is skipped and their state stays as it is.
    if (!(live[0] | live[1] | live[2] | live[3])) break;
    const F4 e = simd::select(t < splat(0.006f), t * splat(1.0f / 0.006f),
                              simd::exp(-(t - splat(0.006f)) * decay));
    F4 noise;
    for (int k = 0; k < kLanes; ++k) {
      seeds[k] = dsp::lcg_next(seeds[k]);
      // The top 23 bits times 2^-22 span 0..2, and subtracting 1 gives -1..1.
      noise[k] = static_cast<float>(seeds[k] >> 9) * 0x1p-22f - 1.0f;
    }
    const F4 excitation =
        simd::select(bursts, simd::select(t < burst, gain * noise, F4{}), gain * noise * e);
    // The string: each lane its own line (lanes that have ended may run on;
    // their lines are refilled when the slot is used again).
    F4 y0, next;
    for (int k = 0; k < kLanes; ++k) {
      // The current delay-line sample and the one after it, wrapping at the period.
      y0[k] = line[k][index[k]];
      next[k] = line[k][index[k] + 1 == period[k] ? 0 : index[k] + 1];
    }
    // A one-pole low-pass, with brightness as its coefficient, applied to the average of the two
    // neighbouring samples, which is fed back into the line with the excitation.
    filter = filter + brightness * (splat(0.5f) * (y0 + next) - filter);
    const F4 fed = simd::clean(excitation + filter * feedback);
    // Only real lanes write to their lines and advance their index.
    for (int k = 0; k < lanes; ++k) {
      line[k][index[k]] = fed[k];
      index[k] = index[k] + 1 == period[k] ? 0 : index[k] + 1;
    }
    // This frame's FM sample uses the phases from before the advance.
    const F4 c = carrier, m = mod;
    carrier = simd::fract(c + freq * dt);
    mod = simd::fract(m + ratio * freq * dt);
    hold_count += one;
    // A new FM value is taken when the count reaches the hold length. Subtracting the hold, rather
    // than resetting to 0, keeps the fractional part of a non-integer hold such as 3.5.
    const I4 fire = hold_count >= hold;
    if (fire[0] | fire[1] | fire[2] | fire[3]) {
      const F4 sig = simd::sin_cycles(c + fm_depth * simd::sin_cycles(m));
      // Rounds the signal to 1 / levels steps and holds it.
      held = simd::select(fire, simd::round_near(sig * levels) / levels, held);
      hold_count = simd::select(fire, hold_count - hold, hold_count);
    }
    // Morph blends the string sample with the held FM value, drives the blend into tanh, then
    // scales it by amp and the envelope.
    const F4 out = simd::tanh(drive * (y0 * (one - morph) + held * morph)) * amp * e;
    t += dt;
    // Lanes past their duration are masked to zero.
    add_lanes(b.left[f], simd::select(live, simd::clean(out * gl), F4{}), lanes);
    add_lanes(b.right[f], simd::select(live, simd::clean(out * gr), F4{}), lanes);
  }
  scatter(v, lanes, &MorphVoice::filter, filter);
  scatter(v, lanes, &MorphVoice::t, t);
  scatter(v, lanes, &MorphVoice::carrier_phase, carrier);
  scatter(v, lanes, &MorphVoice::mod_phase, mod);
  scatter(v, lanes, &MorphVoice::held, held);
  scatter(v, lanes, &MorphVoice::hold_count, hold_count);
  for (int k = 0; k < lanes; ++k) {
    v[k]->seed = seeds[k];
    // Seeds and line positions are per voice, so they are written back lane by lane.
    v[k]->index = index[k];
  }
}

}  // namespace

// Renders every morph voice over the block, then drops those past their duration and frees their
// delay-line slots for reuse.
void mix_morph_lanes(SfxState& s, const MixBlock& b) {
  for_each_group<MorphVoice>(s.morphs, [&](std::array<MorphVoice*, kLanes>& v, int lanes) {
    render_morphs(v, lanes, s, b);
  });
  std::erase_if(s.morphs, [&s](const MorphVoice& v) {
    if (v.t < v.dur) return false;
    s.free_morph_lines.push_back(v.line_slot);  // capacity reserved for every line
    return true;
  });
}

// Tones are fixed slots switched by active; they are grouped here by hand and never removed by
// this mixer.
void mix_tone_lanes(SfxState& s, const MixBlock& b) {
  ToneSlot pad{};
  std::array<ToneSlot*, kLanes> group{&pad, &pad, &pad, &pad};
  int lanes = 0;
  for (ToneSlot& t : s.tones) {
    if (!t.active) continue;
    group[lanes++] = &t;
    if (lanes == kLanes) {
      render_tones(group, lanes, s, b);
      group.fill(&pad);
      lanes = 0;
    }
  }
  // Pad slots have zero gains and add_lanes skips them, so whatever the pad computes never reaches
  // the block.
  if (lanes > 0) render_tones(group, lanes, s, b);
}

// Blips mix in mono into sum, with no spatial gains.
void mix_blip_lanes(SfxState& s, const MixBlock& b, float* sum) {
  for_each_group<BlipVoice>(s.blips, [&](std::array<BlipVoice*, kLanes>& v, int lanes) {
    const Waves waves = lane_waves(v, lanes);
    const F4 freq = gather(v, &BlipVoice::freq), amp = gather(v, &BlipVoice::amp);
    const F4 dur = gather(v, &BlipVoice::dur), rate = decay_rate(dur);
    F4 t = gather(v, &BlipVoice::t), phase = gather(v, &BlipVoice::phase);
    std::array<std::uint32_t, kLanes> seeds{v[0]->seed, v[1]->seed, v[2]->seed, v[3]->seed};
    const F4 dt = splat(b.dt);
    for (std::size_t f = 0; f < b.frames; ++f) {
      const I4 live = t < dur;
      if (!(live[0] | live[1] | live[2] | live[3])) break;
      // Lanes that have ended add nothing; their state no longer matters, as
      // they are removed after the block (their time only grows).
      const F4 x = waveform(waves, phase, seeds);
      const F4 out = simd::select(live, simd::clean(x * amp * envelope(t, rate)), F4{});
      add_lanes(sum[f], out, lanes);
      phase = simd::fract(phase + freq * dt);
      t += dt;
    }
    scatter(v, lanes, &BlipVoice::t, t);
    scatter(v, lanes, &BlipVoice::phase, phase);
    for (int k = 0; k < lanes; ++k) v[k]->seed = seeds[k];
  });
  // Written as !(t < dur) so that voices with NaN time or duration are removed as well.
  std::erase_if(s.blips, [](const BlipVoice& v) { return !(v.t < v.dur); });
}

void mix_sfx_lanes(SfxState& s, const MixBlock& b) {
  for_each_group<SfxVoice>(s.sfx, [&](std::array<SfxVoice*, kLanes>& v, int lanes) {
    F4 gl{}, gr{};
    for (int k = 0; k < lanes; ++k) {
      // Sound effects are placed relative to the listener position before the gains are computed.
      const Frame g =
          spatial_gains(s.listener, b.width, v[k]->x - s.listener_position[0],
                        v[k]->y - s.listener_position[1], v[k]->z - s.listener_position[2]);
      gl[k] = g.left;
      gr[k] = g.right;
    }
    const Waves waves = lane_waves(v, lanes);
    const F4 freq = gather(v, &SfxVoice::freq), amp = gather(v, &SfxVoice::amp);
    const F4 dur = gather(v, &SfxVoice::dur), wobble = simd::abs(gather(v, &SfxVoice::wobble));
    const F4 rate = decay_rate(dur);
    F4 t = gather(v, &SfxVoice::t), phase = gather(v, &SfxVoice::phase);
    F4 wobble_phase = gather(v, &SfxVoice::wobble_phase);
    std::array<std::uint32_t, kLanes> seeds{v[0]->seed, v[1]->seed, v[2]->seed, v[3]->seed};
    const F4 dt = splat(b.dt);
    for (std::size_t f = 0; f < b.frames; ++f) {
      const I4 live = t < dur;
      if (!(live[0] | live[1] | live[2] | live[3])) break;
      const F4 x = waveform(waves, phase, seeds);
      const F4 e = envelope(t, rate);
      const F4 w = simd::sin_cycles(wobble_phase);
      wobble_phase = simd::fract(wobble_phase + wobble * freq * splat(0.007f) * dt);
      // The wobble moves the pitch by at most ±1.5 % (0.25 * 0.06).
      const F4 fr = freq * (splat(1.0f) + (splat(0.25f) * w) * splat(0.06f));
      phase = simd::fract(phase + fr * dt);
      t += dt;
      const F4 out = x * amp * e;
      add_lanes(b.left[f], simd::select(live, simd::clean(out * gl), F4{}), lanes);
      add_lanes(b.right[f], simd::select(live, simd::clean(out * gr), F4{}), lanes);
    }
    scatter(v, lanes, &SfxVoice::t, t);
    scatter(v, lanes, &SfxVoice::phase, phase);
    scatter(v, lanes, &SfxVoice::wobble_phase, wobble_phase);
    for (int k = 0; k < lanes; ++k) v[k]->seed = seeds[k];
  });
  // Finished effects are removed once the block is done; their time only grows, so they would stay
  // silent.
  std::erase_if(s.sfx, [](const SfxVoice& v) { return !(v.t < v.dur); });
}

}  // namespace kest::audio
