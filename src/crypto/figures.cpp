/*
 * Turns a text into two kinds of figure. derive_knot_from_text reads bytes of the text's geo hash
 * to choose a coprime torus-knot pair p and q, two radii, a phase, 256 points and a scale, and
 * knot_label prints p, q and the scale. split_holo_fragments_with_key prefixes the text with its
 * 64-bit little-endian length and zero-pads it to 32-byte blocks. It masks each block with a keyed
 * BLAKE3 output for that block's index, then appends one fragment holding the key XOR a plain
 * BLAKE3 anchor over all masked blocks, and gives every fragment a point on the unit 4-sphere.
 * join_holo_fragments runs these steps backwards, so it needs every fragment in its original
 * order.
 */
#include "crypto/figures.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "crypto/blake3.hpp"
#include "crypto/primitives.hpp"

namespace kest::crypto {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr std::string_view kAontLabel = "kest-holo-aont-v1";
constexpr std::string_view kAnchorLabel = "kest-holo-anchor-v1";

std::uint32_t u16_le(const std::uint8_t* b) { return b[0] | (b[1] << 8); }

// The keyed BLAKE3 block that masks data block i.
Blake3Digest aont_mask(const Secret<32>& key, std::uint32_t i) {
  // The key is copied into the hasher's key type, and the copy is wiped as soon as the hasher is
  // built; the label and the index as four little-endian bytes then make each block's mask
  // distinct.
  Blake3Key k;
  std::memcpy(k.data(), key.data(), 32);
  Blake3Hasher h(k);
  wipe(k.data(), k.size());
  std::uint8_t index[4] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i >> 16), static_cast<std::uint8_t>(i >> 24)};
  h.update(kAontLabel);
  h.update(text_of(index));
  return h.finalize();
}

Blake3Digest anchor_of(const std::vector<HoloFragment>& fragments, std::size_t n) {
  Blake3Hasher h;
  h.update(kAnchorLabel);
  // Only the first n fragments, the masked blocks, are hashed, so the anchor can be computed
  // before the key fragment exists and computed again when joining.
  for (std::size_t i = 0; i < n; ++i) h.update(text_of(fragments[i].bytes));
  return h.finalize();
}

std::array<float, 4> sphere_point(const Bytes32& c, std::uint32_t o) {
  // theta spans [0, pi] and phi spans [0, 2pi], both taken from the first four fragment bytes; psi
  // comes from the fractional part of o times a constant, so the returned 4-D point always has
  // length 1.
  float theta = static_cast<float>(u16_le(&c[0])) / 65535.0f * kPi;
  float phi = static_cast<float>(u16_le(&c[2])) / 65535.0f * kTwoPi;
  float s = static_cast<float>(o) * 0.618034f;
  float psi = (s - std::trunc(s)) * kTwoPi;
  return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
          std::cos(theta) * std::cos(psi), std::cos(theta) * std::sin(psi)};
}

}  // namespace

KnotShape derive_knot_from_text(ByteView text) {
  Bytes32 h = geo_holo_hash(text);
  KnotShape k;
  // p = a + 2 lies in 2..17; q = b + 2 unless the nibbles match, in which case q = ((b + 2) & 15)
  // + 3, e.g. a = b = 14 gives q = 3.
  std::uint32_t a = h[0] & 15, b = h[1] & 15;
  k.p = a + 2;
  k.q = a != b ? b + 2 : ((b + 2) & 15) + 3;
  // Steps q up to 18, then restarts q at 2 with the next p (19 wraps to 2), until the gcd is 1;
  // e.g. p = 4, q = 6 becomes q = 7.
  while (std::gcd(k.p, k.q) != 1) {
    if (k.q < 18) {
      ++k.q;
    } else {
      k.q = 2;
      k.p = k.p + 1 >= 19 ? 2 : k.p + 1;
    }
  }
  k.major_radius = static_cast<float>(h[2]) / 255.0f * 1.5f + 2.0f;
  k.minor_radius = static_cast<float>(h[3]) / 255.0f * 0.8f + 0.4f;
  float phase = static_cast<float>(u16_le(&h[4])) / 65535.0f * kTwoPi;
  float fp = static_cast<float>(k.p), fq = static_cast<float>(k.q);
  for (int i = 0; i < 256; ++i) {
    // t walks one full turn in 256 equal steps (0.00390625 is 1/256), shifted by the phase.
    float t = static_cast<float>(i) * 0.00390625f * kTwoPi + phase;
    float c = k.minor_radius * std::cos(fq * t) + k.major_radius;
    k.points[i] = {c * std::cos(fp * t), c * std::sin(fp * t), k.minor_radius * std::sin(fq * t)};
  }
  std::uint32_t raw = h[6] | (h[7] << 8) | (h[8] << 16) | (static_cast<std::uint32_t>(h[9]) << 24);
  // raw times 2^-32 lies in [0, 1], so the scale lies between 1 and 12.
  k.scale = static_cast<float>(raw) * 0x1p-32f * 11.0f + 1.0f;
  return k;
}

std::string knot_label(const KnotShape& knot) {
  // printf rounds the exact value of the float, an exact tie to even.
  char buf[64];
  std::snprintf(buf, sizeof buf, "knot-%u_%u-v%.1f", knot.p, knot.q,
                static_cast<double>(knot.scale));
  return buf;
}

// e.g. 25 bytes give (8 + 25 + 31) / 32 + 1 = 3 fragments: two data blocks and the key fragment;
// an empty text gives 2.
std::size_t holo_fragment_count(std::size_t text_length) { return (8 + text_length + 31) / 32 + 1; }

std::vector<HoloFragment> split_holo_fragments_with_key(ByteView text, const Secret<32>& key) {
  std::size_t n = holo_fragment_count(text.size()) - 1;
  Bytes data(32 * n, 0);
  std::uint64_t len = text.size();
  for (int i = 0; i < 8; ++i) data[i] = static_cast<std::uint8_t>(len >> (8 * i));
  if (!text.empty()) std::memcpy(data.data() + 8, text.data(), text.size());

  std::vector<HoloFragment> fragments(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    Blake3Digest mask = aont_mask(key, static_cast<std::uint32_t>(i));
    for (int j = 0; j < 32; ++j) fragments[i].bytes[j] = data[32 * i + j] ^ mask[j];
  }
  Blake3Digest anchor = anchor_of(fragments, n);
  // The key fragment is the anchor XOR the key, so the key comes back only from the full,
  // unchanged set of masked blocks.
  for (int j = 0; j < 32; ++j) fragments[n].bytes[j] = anchor[j] ^ key.bytes[j];
  for (std::size_t o = 0; o <= n; ++o) {
    fragments[o].index = static_cast<std::uint32_t>(o);
    fragments[o].point = sphere_point(fragments[o].bytes, fragments[o].index);
  }
  wipe(data.data(), data.size());
  return fragments;
}

std::vector<HoloFragment> split_holo_fragments(ByteView text) {
  Secret<32> key;
  random_fill(key.bytes);
  return split_holo_fragments_with_key(text, key);
}

Bytes join_holo_fragments(const std::vector<HoloFragment>& fragments) {
  // Fewer than two fragments cannot hold both a data block and the key fragment, so the result is
  // empty.
  if (fragments.size() < 2) return {};
  std::size_t n = fragments.size() - 1;
  Blake3Digest anchor = anchor_of(fragments, n);
  Secret<32> key;
  for (int j = 0; j < 32; ++j) key.bytes[j] = fragments[n].bytes[j] ^ anchor[j];
  Bytes data(32 * n);
  for (std::size_t i = 0; i < n; ++i) {
    Blake3Digest mask = aont_mask(key, static_cast<std::uint32_t>(i));
    for (int j = 0; j < 32; ++j) data[32 * i + j] = fragments[i].bytes[j] ^ mask[j];
  }
  std::uint64_t len = 0;
  for (int i = 0; i < 8; ++i) len |= std::uint64_t{data[i]} << (8 * i);
  // A length that does not fit inside the recovered blocks, as after altered fragments, gives an
  // empty result; data holds at least 32 bytes, so the subtraction cannot wrap.
  if (len > data.size() - 8) return {};
  return Bytes(data.begin() + 8, data.begin() + 8 + static_cast<std::ptrdiff_t>(len));
}

}  // namespace kest::crypto
