#include "gfx/toon.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>

#include "gfx/colour.hpp"
#include "gfx/planes.hpp"

namespace kest::gfx {

namespace {

float smoothstep01(float s) {
  s = std::clamp(s, 0.0f, 1.0f);
  return s * s * (3.0f - 2.0f * s);
}

}  // namespace

float tone_level(const ToneRamp& ramp, float u) {
  const auto& st = ramp.stops;
  const std::size_t n = st.size();
  if (u <= st[0].position) return st[0].value;
  if (u >= st[n - 1].position) return st[n - 1].value;
  std::size_t i = 0;
  while (i + 2 < n && !(st[i + 1].position > u)) ++i;
  const float p0 = st[i].position, p1 = st[i + 1].position;
  const float l0 = st[i].value, l1 = st[i + 1].value;
  const float gap = p1 - p0;
  if (ramp.smooth) {
    float f = gap > 1e-6f ? (u - p0) / gap : 1.0f;
    return l0 + (l1 - l0) * f;
  }
  if (ramp.softness <= 0.0f) return l0;
  // Upper edge: a smoothstep centred on the next stop.
  float g = gap;
  if (i + 2 < n) g = std::min(g, st[i + 2].position - p1);
  float h = ramp.softness * 0.5f * g;
  if (h > 1e-6f && u > p1 - h) return l0 + (l1 - l0) * smoothstep01((u - (p1 - h)) / (2.0f * h));
  // Lower edge: the same transition seen from above this segment's stop.
  if (i >= 1) {
    float g2 = std::min(p0 - st[i - 1].position, gap);
    float h2 = ramp.softness * 0.5f * g2;
    if (h2 > 1e-6f && u < p0 + h2) {
      const float lp = st[i - 1].value;
      return lp + (l0 - lp) * smoothstep01((u - (p0 - h2)) / (2.0f * h2));
    }
  }
  return l0;
}

std::uint32_t tone_map_pixel(std::uint32_t word, const ToneRamp& ramp) {
  if (word & kMarkBit) return word & 0x00FFFFFFu;
  if (ramp.stops.empty()) return word;
  const float r = static_cast<float>(red_of(word)), g = static_cast<float>(green_of(word)),
              b = static_cast<float>(blue_of(word));
  const float y = b * 0.114f + (g * 0.587f + r * 0.299f);
  if (y < 1.5f) return word;
  const float t = y / 255.0f;
  float u = std::min(1.0f, t);
  if (ramp.bezier) {
    const float iu = 1.0f - u;
    u = std::clamp(
        3.0f * iu * iu * u * ramp.bezier_c1 + 3.0f * iu * u * u * ramp.bezier_c2 + u * u * u, 0.0f,
        1.0f);
  }
  float v = tone_level(ramp, u);
  if (ramp.highlight_keep > 0.0f) {
    float s = std::clamp((t - 0.72f) / 0.2f, 0.0f, 1.0f);
    v = v + (t - v) * (s * s * (3.0f - 2.0f * s)) * ramp.highlight_keep;
  }
  const float cap = y < 14.0f ? 2.2f : 4.0f;
  float k = v * 255.0f / y;
  k = k > 0.0f ? std::min(k, cap) : 0.0f;  // NaN levels give 0
  auto scale = [k](float c) { return static_cast<std::uint32_t>(std::min(c * k, 255.0f)); };
  return pack_rgb(scale(r), scale(g), scale(b));
}

void tone_map_rows(std::span<std::uint32_t> words, const ToneRamp& ramp) {
  // Rendered frames repeat colours: a repeat of the previous word reuses its
  // result, and a small table keyed by the word's bits remembers recent
  // ones. The pass is a pure function of each word, so reuse changes nothing.
  constexpr std::size_t kMemo = 1024;
  struct Memo {
    std::uint32_t in, out;
  };
  const std::uint32_t zero_out = tone_map_pixel(0, ramp);
  std::array<Memo, kMemo> memo;
  memo.fill({0, zero_out});
  std::uint32_t last_in = 0, last_out = zero_out;
  auto map = [&](std::uint32_t w) {
    if (w == last_in) return last_out;
    Memo& m = memo[((w * 0x9E3779B1u) >> 22) & (kMemo - 1)];
    if (m.in != w) m = {w, tone_map_pixel(w, ramp)};
    last_in = w;
    last_out = m.out;
    return last_out;
  };
  std::uint32_t* p = words.data();
  const std::size_t n = words.size();
  std::size_t i = 0;
  // Four words at a time where all four are marked (each only loses its
  // mark) or all four repeat the previous word.
  const __m128i mark = _mm_set1_epi32(static_cast<int>(kMarkBit));
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(w, mark), mark)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_and_si128(w, colour));
      continue;
    }
    const __m128i last = _mm_set1_epi32(static_cast<int>(last_in));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(w, last)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                       _mm_set1_epi32(static_cast<int>(last_out)));
      continue;
    }
    for (std::size_t j = i; j < i + 4; ++j) p[j] = map(p[j]);
  }
  for (; i < n; ++i) p[i] = map(p[i]);
}

void apply_tone_pass(FrameBuffer& frame, const ToneRamp& ramp, host::WorkerPool& pool) {
  if (!frame_ready(frame)) return;
  const auto width = static_cast<std::size_t>(frame.width);
  pool.run_row_ranges(static_cast<std::size_t>(frame.height), kToneChunkRows,
                      [&](std::size_t first, std::size_t end) {
                        tone_map_rows(std::span<std::uint32_t>(frame.pixels.data() + first * width,
                                                               (end - first) * width),
                                      ramp);
                      });
}

}  // namespace kest::gfx
