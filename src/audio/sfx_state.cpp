/*
 * Builds the mixer state and carries out the script-side commands on it. The constructor sizes
 * every buffer from the sample rate up front: a two-second delay line, reverb lines scaled from
 * their 44.1 kHz lengths, and a pool of morph delay lines with a list of free slots. Commands that
 * start voices append to bounded lists and drop the oldest voice when a list is full. Setters
 * clamp effect parameters into range and leave the rendering to read them. Morph notes borrow a
 * line slot from free_morph_lines and return it when they are evicted or stopped.
 */
#include "audio/sfx_state.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "audio/dsp_math.hpp"
#include "audio/morph_note.hpp"

namespace kest::audio {
namespace {

// Tuning values at 44.1 kHz; scaled_filter_length adapts the lengths to the actual rate.
constexpr std::array<std::uint32_t, 4> kCombLengths{1116, 1188, 1277, 1356};
constexpr std::array<float, 4> kCombFeedbacks{0.84f, 0.83f, 0.82f, 0.81f};
constexpr std::array<std::uint32_t, 2> kAllpassLengths{225, 556};

// The seed is the frequency's bit pattern times an odd constant, plus 1, so equal frequencies
// always give equal seeds.
std::uint32_t seed_from_freq(float freq) {
  return std::bit_cast<std::uint32_t>(freq) * 0x9E3779B1u + 1u;
}

// When the list is full, the front (oldest) voice is erased and the rest shift down before the
// append, so the size never exceeds limit.
template <class Voice>
void push_bounded(std::vector<Voice>& list, std::size_t limit, const Voice& v) {
  if (list.size() >= limit) list.erase(list.begin());
  list.push_back(v);
}

// An out-of-range index returns 0 and starts nothing. Ids start at 1, so 0 means no voice.
std::uint32_t start_sample(SfxState& s, std::uint64_t index, float x, float y, float z, float gain,
                           bool looping, bool spatial) {
  if (index >= s.bank->size()) return 0;
  SampleVoice v;
  v.bank_index = index;
  v.id = s.next_sample_id++;
  v.x = x;
  v.y = y;
  v.z = z;
  v.gain = gain;
  v.looping = looping;
  v.spatial = spatial;
  push_bounded(s.samples, kMaxSampleVoices, v);
  return v.id;
}

}  // namespace

// For example, 1116 at 48000 Hz gives 1116 × 1.0884 ≈ 1214.7, truncated to 1214. The minimum of 1
// keeps the index wrap valid.
std::size_t scaled_filter_length(std::uint32_t base, std::uint32_t rate) {
  const float scaled = static_cast<float>(base) * (static_cast<float>(rate) / 44100.0f);
  return std::max<std::size_t>(dsp::to_u64_saturating(scaled), 1);
}

// Tones are reserved at kMaxToneSlots so set_tone's resize stays within capacity. Free slots are
// pushed in descending order, so back() hands out slot 0 first.
SfxState::SfxState(std::uint32_t rate)
    : bank(std::make_shared<const SampleBank>()), sample_rate(rate) {
  tones.reserve(kMaxToneSlots);
  tones.resize(kInitialToneSlots);
  blips.reserve(kMaxBlips);
  sfx.reserve(kMaxSfx);
  morphs.reserve(kMaxMorphs);
  samples.reserve(kMaxSampleVoices);
  const std::size_t delay_len = std::max<std::uint64_t>(2ull * rate, 1);
  delay_left.assign(delay_len, 0.0f);
  delay_right.assign(delay_len, 0.0f);
  for (std::size_t i = 0; i < combs.size(); ++i) {
    combs[i].buffer.assign(scaled_filter_length(kCombLengths[i], rate), 0.0f);
    combs[i].feedback = kCombFeedbacks[i];
  }
  for (std::size_t i = 0; i < allpasses.size(); ++i) {
    allpasses[i].buffer.assign(scaled_filter_length(kAllpassLengths[i], rate), 0.0f);
  }
  morph_lines.assign(kMaxMorphs * kMaxMorphPeriod, 0.0f);
  free_morph_lines.reserve(kMaxMorphs);
  for (std::uint32_t i = kMaxMorphs; i-- > 0;) free_morph_lines.push_back(i);
}

// Slots at or beyond kMaxToneSlots are ignored. An active slot gets new targets but keeps its
// phases and current amp/freq. An inactive slot starts from zero phase with current values equal
// to the targets.
void set_tone(SfxState& s, std::uint64_t slot, const ToneParams& p) {
  if (slot >= kMaxToneSlots) return;
  if (s.tones.size() <= slot) s.tones.resize(slot + 1);  // within the reserved capacity
  ToneSlot& t = s.tones[slot];
  const bool was_active = t.active != 0;
  t.x = p.x;
  t.y = p.y;
  t.z = p.z;
  t.wobble = p.wobble;
  t.freq = p.freq;
  t.amp = p.amp;
  t.vib_rate = p.vib_rate;
  t.vib_depth = p.vib_depth;
  if (!was_active) {
    t.active = 1;
    t.phase = t.vib_phase = t.wobble_phase = 0;
    t.cur_amp = p.amp;
    t.cur_freq = p.freq;
  }
}

// Duration is floored at 0.01 s.
void play_blip(SfxState& s, SfxWave wave, float freq, float amp, float dur) {
  BlipVoice v;
  v.freq = freq;
  v.amp = amp;
  v.dur = std::max(dur, 0.01f);
  v.seed = seed_from_freq(freq);
  v.wave = wave;
  push_bounded(s.blips, kMaxBlips, v);
}

void play_sfx(SfxState& s, SfxWave wave, float x, float y, float z, float wobble, float freq,
              float amp, float dur) {
  SfxVoice v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.wobble = wobble;
  v.freq = freq;
  v.amp = amp;
  v.dur = std::max(dur, 0.01f);
  v.seed = seed_from_freq(freq);
  v.wave = wave;
  push_bounded(s.sfx, kMaxSfx, v);
}

// A full list first evicts the oldest note and returns its slot, so back() always has a slot. The
// line base is slot × kMaxMorphPeriod in the pool.
void play_morph_note(SfxState& s, std::uint8_t kind, float x, float y, float z, float /*unused*/,
                     float freq, float amp, float dur, float morph) {
  if (s.morphs.size() >= kMaxMorphs) {
    s.free_morph_lines.push_back(s.morphs.front().line_slot);
    s.morphs.erase(s.morphs.begin());
  }
  const std::uint32_t slot = s.free_morph_lines.back();
  s.free_morph_lines.pop_back();
  MorphVoice v = start_morph_voice(kind, freq, amp, dur, morph, s.sample_rate,
                                   s.morph_lines.data() + slot * kMaxMorphPeriod);
  v.line_slot = slot;
  v.x = x;
  v.y = y;
  v.z = z;
  s.morphs.push_back(v);
}

std::uint32_t play_sample(SfxState& s, std::uint64_t index, float x, float y, float z,
                          float /*unused*/, float gain, bool looping) {
  return start_sample(s, index, x, y, z, gain, looping, true);
}

std::uint32_t play_sample_flat(SfxState& s, std::uint64_t index, float gain, bool looping) {
  return start_sample(s, index, 0, 0, 0, gain, looping, false);
}

// This only marks the voice inactive; the next render removes it. An unknown id does nothing.
void stop_sample_voice(SfxState& s, std::uint32_t id) {
  for (SampleVoice& v : s.samples) {
    if (v.id == id) {
      v.active = false;
      return;
    }
  }
}

// Seconds = samples / rate, with the rate floored at 1; 44100 samples at 22050 Hz gives 2.0.
float sample_duration(const SfxState& s, std::uint64_t index) {
  if (index >= s.bank->size()) return 0.0f;
  const SampleBankEntry& e = (*s.bank)[index];
  return static_cast<float>(e.samples->size()) /
         static_cast<float>(std::max<std::uint32_t>(e.rate, 1));
}

// Morph slots are returned before the clear. Tones, blips and the background track are left
// running.
void stop_all_sfx(SfxState& s) {
  s.sfx.clear();
  for (const MorphVoice& v : s.morphs) s.free_morph_lines.push_back(v.line_slot);
  s.morphs.clear();
  s.samples.clear();
}

void set_master_volume(SfxState& s, float gain) { s.master_gain = gain; }

void set_bgm_volume(SfxState& s, float gain) {
  if (s.bgm) s.bgm->gain = gain;
}

// Delay frames = rate × seconds, with negative seconds treated as 0, and the result is capped at
// the line length minus 1; 0.25 s at 48000 Hz gives 12000. Feedback is limited to 0.95.
void set_delay(SfxState& s, float seconds, float feedback, float mix) {
  const float product = static_cast<float>(s.sample_rate) * std::fmax(seconds, 0.0f);
  s.delay_samples =
      std::min<std::uint64_t>(dsp::to_u64_saturating(product), s.delay_left.size() - 1);
  s.delay_feedback = dsp::clamp_nan_low(feedback, 0.0f, 0.95f);
  s.delay_mix = dsp::clamp_nan_low(mix, 0.0f, 1.0f);
}

void set_reverb_mix(SfxState& s, float mix) { s.reverb_mix = dsp::clamp_nan_low(mix, 0.0f, 1.0f); }

void set_lowpass(SfxState& s, float amount) {
  // NaN leaves the filter open.
  s.lowpass_target = std::isnan(amount) ? 1.0f : dsp::clamp_nan_low(amount, 0.0f, 1.0f);
}

void set_listener(SfxState& s, float yaw_cos, float yaw_sin, float pitch_cos, float pitch_sin) {
  s.listener = {yaw_cos, yaw_sin, pitch_cos, pitch_sin};
}

void set_listener_position(SfxState& s, float x, float y, float z) {
  s.listener_position = {x, y, z};
}

// The value is scaled by 32767 and clamped, so 1.5 gives 49150.5, which clamps to 32767.
std::int16_t to_s16(float v) {
  const float scaled = dsp::clean(v) * 32767.0f;
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Only ASCII letters are lowercased before matching.
SfxWave parse_waveform_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "sq" || lower == "square") return SfxWave::Square;
  if (lower == "saw" || lower == "sawtooth") return SfxWave::Saw;
  if (lower == "tri" || lower == "triangle") return SfxWave::Triangle;
  if (lower == "noise" || lower == "wn" || lower == "ns") return SfxWave::Noise;
  return SfxWave::Sine;
}

}  // namespace kest::audio
