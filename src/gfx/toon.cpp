#include "gfx/toon.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "gfx/colour.hpp"
#include "gfx/lanes.hpp"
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
  // Only a NaN u (from a NaN pre-curve) gets here with one stop.
  if (n == 1) return st[0].value;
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

namespace {

// Four words through the pass at once: the operations of tone_map_pixel and
// tone_level in the same order, lane by lane, with every branch worked out
// for all lanes and the lane's own outcome selected, so each lane equals the
// one-word result exactly. std::min(a, b) is b < a ? b : a and
// std::clamp(v, lo, hi) is v < lo ? lo : hi < v ? hi : v; the selects below
// spell those out so that NaN and signed zeros come out alike.

[[gnu::always_inline]] inline Float4 splat(float x) { return Float4{} + x; }

[[gnu::always_inline]] inline Float4 clamp01(Float4 v) {
  v = (v < 0.0f) ? splat(0.0f) : v;
  return (1.0f < v) ? splat(1.0f) : v;
}

[[gnu::always_inline]] inline Float4 smoothstep4(Float4 s) {
  s = clamp01(s);
  return s * s * (3.0f - 2.0f * s);
}

// Ramps with more stops take the one-word path.
constexpr std::size_t kLaneStops = 8;

// The ramp laid out for the lanes. Segment i runs from stop i to stop i + 1;
// edge j is the smoothstep transition centred on stop j (1 <= j <= n - 1),
// which is both the upper edge of segment j - 1 and the lower edge of
// segment j: tone_level computes the same h, the same bounds and the same
// formula for both.
struct RampLanes {
  std::size_t n = 0;
  float first_position = 0, first_level = 0, last_position = 0, last_level = 0;
  struct Segment {
    float position, level, rise, gap;
    bool gap_ok;
    float upper_from, lower_below;  // +inf / -inf where the edge never applies
  };
  struct Edge {
    float from, span, base, rise;
  };
  std::array<Segment, kLaneStops - 1> seg{};
  std::array<Edge, kLaneStops> edge{};
};

// False when the ramp needs the one-word path: too many stops, or positions
// that are NaN or out of order (the segment search then is not a count).
bool make_ramp_lanes(const ToneRamp& ramp, RampLanes& out) {
  const auto& st = ramp.stops;
  const std::size_t n = st.size();
  if (n < 2 || n > kLaneStops) return false;
  for (std::size_t j = 0; j < n; ++j) {
    if (std::isnan(st[j].position)) return false;
    if (j > 0 && !(st[j - 1].position <= st[j].position)) return false;
  }
  constexpr float inf = std::numeric_limits<float>::infinity();
  out.n = n;
  out.first_position = st[0].position;
  out.first_level = st[0].value;
  out.last_position = st[n - 1].position;
  out.last_level = st[n - 1].value;
  const bool soft = !(ramp.softness <= 0.0f);
  std::array<float, kLaneStops> lower_below{};
  std::array<float, kLaneStops> upper_from{};
  for (std::size_t j = 1; j < n; ++j) {
    const float p1 = st[j].position, p0 = st[j - 1].position;
    float g = p1 - p0;
    if (j + 1 < n) g = std::min(g, st[j + 1].position - p1);
    const float h = ramp.softness * 0.5f * g;
    const bool ok = soft && h > 1e-6f;
    out.edge[j] = {p1 - h, 2.0f * h, st[j - 1].value, st[j].value - st[j - 1].value};
    upper_from[j] = ok ? p1 - h : inf;
    lower_below[j] = ok && j + 1 < n ? p1 + h : -inf;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float gap = st[i + 1].position - st[i].position;
    out.seg[i] = {st[i].position, st[i].value,       st[i + 1].value - st[i].value, gap,
                  gap > 1e-6f,    upper_from[i + 1], i >= 1 ? lower_below[i] : -inf};
  }
  return true;
}

// The ramp level of each lane's u.
[[gnu::always_inline]] inline Float4 tone_level4(const RampLanes& L, bool smooth, Float4 u) {
  const std::size_t segments = L.n - 1;
  // Segment index: stops 1..n-2 at or below u (NaN u passes them all), the
  // loop of tone_level as a count since the positions are in order.
  Int4 index{};
  Float4 level = splat(L.seg[0].level), rise = splat(L.seg[0].rise);
  Float4 position = splat(L.seg[0].position), gap = splat(L.seg[0].gap);
  Int4 gap_ok = Int4{} - static_cast<int>(L.seg[0].gap_ok);
  Float4 upper_from = splat(L.seg[0].upper_from), lower_below = splat(L.seg[0].lower_below);
  for (std::size_t i = 1; i < segments; ++i) {
    const RampLanes::Segment& s = L.seg[i];
    const Int4 in = ~(s.position > u);
    index -= in;
    level = in ? splat(s.level) : level;
    if (smooth) {
      rise = in ? splat(s.rise) : rise;
      position = in ? splat(s.position) : position;
      gap = in ? splat(s.gap) : gap;
      gap_ok = in ? (Int4{} - static_cast<int>(s.gap_ok)) : gap_ok;
    } else {
      upper_from = in ? splat(s.upper_from) : upper_from;
      lower_below = in ? splat(s.lower_below) : lower_below;
    }
  }
  Float4 v;
  if (smooth) {
    const Float4 f = gap_ok ? (u - position) / gap : splat(1.0f);
    v = level + rise * f;
  } else {
    const Int4 upper = u > upper_from;
    const Int4 lower = ~upper & (u < lower_below);
    const Int4 edge_index = index + 1 + lower;  // upper: index + 1, lower: index
    Float4 from{}, span = splat(1.0f), base{}, edge_rise{};
    for (std::size_t j = 1; j <= segments; ++j) {
      const RampLanes::Edge& e = L.edge[j];
      const Int4 at = edge_index == static_cast<int>(j);
      from = at ? splat(e.from) : from;
      span = at ? splat(e.span) : span;
      base = at ? splat(e.base) : base;
      edge_rise = at ? splat(e.rise) : edge_rise;
    }
    const Float4 edged = base + edge_rise * smoothstep4((u - from) / span);
    v = (upper | lower) ? edged : level;
  }
  v = (u >= L.last_position) ? splat(L.last_level) : v;
  return (u <= L.first_position) ? splat(L.first_level) : v;
}

[[gnu::always_inline]] inline Int4 tone_map_four(Int4 words, const ToneRamp& ramp,
                                                 const RampLanes& lanes) {
  const Float4 r = __builtin_convertvector((words >> 16) & 0xFF, Float4);
  const Float4 g = __builtin_convertvector((words >> 8) & 0xFF, Float4);
  const Float4 b = __builtin_convertvector(words & 0xFF, Float4);
  const Float4 y = b * 0.114f + (g * 0.587f + r * 0.299f);
  const Float4 t = y / 255.0f;
  Float4 u = (t < 1.0f) ? t : splat(1.0f);
  if (ramp.bezier) {
    const Float4 iu = 1.0f - u;
    u = clamp01(3.0f * iu * iu * u * ramp.bezier_c1 + 3.0f * iu * u * u * ramp.bezier_c2 +
                u * u * u);
  }
  Float4 v = tone_level4(lanes, ramp.smooth, u);
  if (ramp.highlight_keep > 0.0f) {
    const Float4 s = clamp01((t - 0.72f) / 0.2f);
    v = v + (t - v) * (s * s * (3.0f - 2.0f * s)) * ramp.highlight_keep;
  }
  const Float4 cap = (y < 14.0f) ? splat(2.2f) : splat(4.0f);
  Float4 k = v * 255.0f / y;
  k = (k > 0.0f) ? ((cap < k) ? cap : k) : splat(0.0f);
  auto scale = [k](Float4 c) {
    const Float4 ck = c * k;
    return __builtin_convertvector((255.0f < ck) ? splat(255.0f) : ck, Int4);
  };
  const Int4 mapped = (scale(r) << 16) | (scale(g) << 8) | scale(b);
  const Int4 marked = (words & static_cast<int>(kMarkBit)) != 0;
  const Int4 kept = y < 1.5f;
  return marked ? (words & 0x00FFFFFF) : (kept ? words : mapped);
}

// The one-word path with a memo: rendered frames repeat colours, so a repeat
// of the previous word reuses its result and a small table keyed by the
// word's bits remembers recent ones. The pass is a pure function of each
// word, so reuse changes nothing.
void tone_map_rows_memo(std::span<std::uint32_t> words, const ToneRamp& ramp) {
  constexpr std::size_t kMemo = 1024;
  struct Memo {
    std::uint32_t in, out;
  };
  const std::uint32_t zero_out = tone_map_pixel(0, ramp);
  std::array<Memo, kMemo> memo;
  memo.fill({0, zero_out});
  std::uint32_t last_in = 0, last_out = zero_out;
  for (std::uint32_t& w : words) {
    if (w != last_in) {
      Memo& m = memo[((w * 0x9E3779B1u) >> 22) & (kMemo - 1)];
      if (m.in != w) m = {w, tone_map_pixel(w, ramp)};
      last_in = w;
      last_out = m.out;
    }
    w = last_out;
  }
}

}  // namespace

void tone_map_rows(std::span<std::uint32_t> words, const ToneRamp& ramp) {
  if (ramp.stops.empty()) {
    for (std::uint32_t& w : words) w = (w & kMarkBit) ? (w & 0x00FFFFFFu) : w;
    return;
  }
  RampLanes lanes;
  if (!make_ramp_lanes(ramp, lanes)) {
    tone_map_rows_memo(words, ramp);
    return;
  }
  // Translucent overlaps give short runs of many colours, but the same
  // colours recur row after row. A memo keyed by the word's bits holds the
  // results of the chunk; each block of words first queues the words the
  // memo lacks, works those out four at a time, then reads every word's
  // result from the memo. Four words that are each marked or equal to the
  // last unmarked word before them (fills, backgrounds) skip the memo in
  // both scans, which track that word alike. The pass is a pure function of
  // each word, so reuse changes nothing. An empty slot holds a marked word,
  // which is never looked up.
  constexpr unsigned kMemoBits = 13;
  constexpr std::size_t kBlock = 1024;
  constexpr int kOneByOne = 8;
  struct Memo {
    std::uint32_t in, out;
  };
  // Filled when a block first queues words: until then (a chunk of fills,
  // text and repeats, often for good) a small memo serves.
  std::array<Memo, std::size_t{1} << kMemoBits> memo;
  bool memo_ready = false;
  auto slot = [](std::uint32_t w) { return (w * 0x9E3779B1u) >> (32 - kMemoBits); };
  constexpr unsigned kRecentBits = 10;
  std::array<Memo, std::size_t{1} << kRecentBits> recent;
  recent.fill({kMarkBit, 0});
  auto memo_of = [&](std::uint32_t w) -> Memo& {
    return memo_ready ? memo[slot(w)] : recent[(w * 0x9E3779B1u) >> (32 - kRecentBits)];
  };
  std::array<std::uint32_t, kBlock + 3> queue;
  std::uint32_t* p = words.data();
  const std::size_t n = words.size();
  // Whether the four words at p need no memo, given the last unmarked word.
  const Int4 mark = Int4{} + static_cast<int>(kMarkBit);
  auto repeats = [&mark](const std::uint32_t* at, std::uint32_t last) {
    Int4 w;
    std::memcpy(&w, at, sizeof w);
    const Int4 fine = ((w & mark) != 0) | (w == static_cast<int>(last));
    return _mm_movemask_epi8(reinterpret_cast<__m128i>(fine)) == 0xFFFF;
  };
  // The same test, and when it holds the four results written: marked words
  // lose the mark, the others take the last word's result.
  auto write_repeats = [&mark](std::uint32_t* at, std::uint32_t last, std::uint32_t out) {
    Int4 w;
    std::memcpy(&w, at, sizeof w);
    const Int4 marked = (w & mark) != 0;
    const Int4 fine = marked | (w == static_cast<int>(last));
    if (_mm_movemask_epi8(reinterpret_cast<__m128i>(fine)) != 0xFFFF) return false;
    const Int4 o = marked ? (w & 0x00FFFFFF) : Int4{} + static_cast<int>(out);
    std::memcpy(at, &o, sizeof o);
    return true;
  };
  std::uint32_t last = 0, last_out = tone_map_pixel(0, ramp);
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    // Words whose results are known are written at once, up to the first
    // few words the memo lacks (a block of fills and text has few).
    std::size_t i = start;
    bool missed = false;
    int misses = 0;
    while (i < end && !missed) {
      if (i + 4 <= end && write_repeats(p + i, last, last_out)) {
        i += 4;
        continue;
      }
      for (const std::size_t stop = std::min(end, i + 4); i < stop; ++i) {
        const std::uint32_t w = p[i];
        if (w & kMarkBit) {
          p[i] = w & 0x00FFFFFFu;
          continue;
        }
        Memo& m = memo_of(w);
        if (m.in != w) {
          // A few new words are worked out one by one; many go to the queue.
          if (++misses > kOneByOne) {
            missed = true;
            break;
          }
          m = {w, tone_map_pixel(w, ramp)};
        }
        p[i] = last_out = m.out;
        last = w;
      }
    }
    if (i >= end) continue;
    const std::size_t rest = i;
    if (!memo_ready) {
      memo.fill({kMarkBit, 0});
      memo_ready = true;
    }
    // Marks and run ends fall at random along a row, so the loops test
    // without branches: a marked word counts as found, and a word already
    // in the memo writes its slot's key into a spare record, not the slot
    // (the next word, often the same, then reads the slot without waiting).
    std::size_t queued = 0;
    std::uint32_t queued_last = last;
    Memo spare;
    for (i = rest; i < end; i += 4) {
      if (i + 4 <= end && repeats(p + i, queued_last)) continue;
      for (std::size_t j = i; j < std::min(end, i + 4); ++j) {
        const std::uint32_t w = p[j];
        Memo& m = memo[slot(w)];
        const bool wanted = m.in != ((w & kMarkBit) ? m.in : w);
        queue[queued] = w;
        queued += wanted;
        (wanted ? m : spare).in = w;
        queued_last = (w & kMarkBit) ? queued_last : w;
      }
    }
    for (std::size_t k = queued; k % 4 != 0; ++k) queue[k] = queue[k - 1];
    for (std::size_t k = 0; k < queued; k += 4) {
      Int4 in;
      std::memcpy(&in, queue.data() + k, sizeof in);
      const Int4 out = tone_map_four(in, ramp, lanes);
      for (std::size_t j = 0; j < 4; ++j) {
        const auto w = static_cast<std::uint32_t>(in[j]);
        memo[slot(w)] = {w, static_cast<std::uint32_t>(out[j])};
      }
    }
    // The same groups as the queueing scan, since both follow the same last
    // unmarked word.
    for (i = rest; i < end; i += 4) {
      if (i + 4 <= end && write_repeats(p + i, last, last_out)) continue;
      for (std::size_t j = i; j < std::min(end, i + 4); ++j) {
        const std::uint32_t w = p[j];
        const Memo& m = memo[slot(w)];
        std::uint32_t out = m.out;
        // A later word of the block may have taken the slot.
        if (m.in != ((w & kMarkBit) ? m.in : w)) [[unlikely]]
          out = tone_map_pixel(w, ramp);
        p[j] = (w & kMarkBit) ? (w & 0x00FFFFFFu) : out;
        last_out = (w & kMarkBit) ? last_out : out;
        last = (w & kMarkBit) ? last : w;
      }
    }
  }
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
