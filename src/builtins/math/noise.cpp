#include "builtins/math/noise.hpp"

#include <array>
#include <cmath>

namespace kest {
namespace {

// The hash table of the gradient noise. Not a permutation: some bytes occur
// twice and others never; it is used as it stands, never doubled.
constexpr std::array<std::uint8_t, 256> kPerlinPerm = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    35,  63,  189, 114, 56,  42,  123, 165, 38,  72,  93,  69,  139, 138, 78,  149, 159, 56,  89,
    152, 78,  61,  140, 63,  26,  142, 76,  124, 132, 72,  11,  90,  44,  82,  59,  96,  41,  148,
    126, 157, 13,  49,  27,  176, 33,  47,  14,  97,  78,  71,  40,  87,  183, 4,   122, 92,  7,
    72,  3,   246, 17,  225, 87,  91,  106, 203, 190, 57,  74,  76,  88,  207, 208, 239, 170, 251,
    67,  77,  51,  133, 69,  249, 2,   127, 80,  60,  159, 168, 81,  163, 64,  143, 146, 157, 56,
    245, 188, 182, 218, 33,  16,  255, 243, 210, 205, 12,  19,  236, 95,  151, 68,  23,  196, 167,
    126, 61,  100, 93,  25,  115, 96,  129, 79,  220, 34,  42,  144, 136, 70,  238, 184, 20,  222,
    94,  11,  219, 224, 50,  58,  10,  73,  6,   36,  92,  194, 211, 172, 98,  145, 149, 228, 121,
    231, 200, 55,  109, 141, 213, 78,  169, 108, 86,  244, 234, 101, 122, 174, 8,   186, 120, 37,
    46,  28,  166, 180, 198, 232, 221, 116, 31,  75,  189, 139, 138, 112, 62,  181, 102, 72,  3,
    246, 14,  97,  53,  87,  185, 134, 193, 29,
};

// Table entry at an index reduced to its low 8 bits.
std::uint32_t perm(std::uint32_t i) { return kPerlinPerm[i & 0xffu]; }

// A floored float as a lattice integer: truncating, NaN to 0, saturating.
std::int32_t lattice(float floored) {
  if (std::isnan(floored)) return 0;
  if (floored >= 2147483647.0f) return 2147483647;
  if (floored <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(floored);
}

float fade(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }
float smooth(float t) { return (3.0f - 2.0f * t) * (t * t); }
float lerp(float a, float b, float t) { return a + t * (b - a); }

float grad(std::uint32_t h, float dx, float dy, float dz) {
  float a = (h & 8u) == 0 ? dx : dy;
  float b = (h & 8u) == 0 ? dy : dz;
  return ((h & 1u) != 0 ? -a : a) + ((h & 2u) != 0 ? -b : b);
}

// Value of a lattice corner hash, in 0..1.
float corner_value(std::uint32_t h) {
  std::uint32_t k = (h ^ (h >> 16)) * 73244475u;
  k ^= k >> 16;
  return static_cast<float>(k) * 2.3283064e-10f;  // 2^-32
}

// A coordinate's place within its lattice cell. Inside the 32-bit lattice
// range this equals the coordinate less its cell index; beyond it the index
// saturates while the coordinate is already whole, so the place is taken
// from the floor (0 there) and stays in 0..1. An infinite coordinate counts
// as whole too.
float cell_place(float c, float floored) { return std::isinf(c) ? 0.0f : c - floored; }

// Value noise with the seed already folded into the lattice base.
float value_noise_with_base(std::uint32_t base, float x, float y) {
  float fx = std::floor(x);
  float fy = std::floor(y);
  std::int32_t ix = lattice(fx);
  std::int32_t iy = lattice(fy);
  float tx = cell_place(x, fx);
  float ty = cell_place(y, fy);
  std::uint32_t h00 =
      base + static_cast<std::uint32_t>(ix) + static_cast<std::uint32_t>(iy) * 2654435769u;
  float a = corner_value(h00);
  float b = corner_value(h00 + 1u);
  float c = corner_value(h00 + 2654435769u);
  float d = corner_value(h00 + 2654435770u);
  float sx = smooth(tx);
  float sy = smooth(ty);
  return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

constexpr std::uint32_t kSeedFactor = 1234567891u;

}  // namespace

float perlin_noise_3d(float x, float y, float z) {
  float fx = std::floor(x);
  float fy = std::floor(y);
  float fz = std::floor(z);
  auto X = static_cast<std::uint32_t>(lattice(fx));
  auto Y = static_cast<std::uint32_t>(lattice(fy));
  auto Z = static_cast<std::uint32_t>(lattice(fz));
  float xf = x - fx;
  float yf = y - fy;
  float zf = z - fz;

  std::uint32_t A = perm(X) + Y;
  std::uint32_t AA = perm(A) + Z;
  std::uint32_t AB = perm(A + 1) + Z;
  std::uint32_t B = perm(X + 1) + Y;
  std::uint32_t BA = perm(B) + Z;
  std::uint32_t BB = perm(B + 1) + Z;

  float u = fade(xf);
  float v = fade(yf);
  float w = fade(zf);
  float x1 = xf - 1.0f;
  float y1 = yf - 1.0f;
  float z1 = zf - 1.0f;

  float near = lerp(lerp(grad(perm(AA), xf, yf, zf), grad(perm(BA), x1, yf, zf), u),
                    lerp(grad(perm(AB), xf, y1, zf), grad(perm(BB), x1, y1, zf), u), v);
  float far = lerp(lerp(grad(perm(AA + 1), xf, yf, z1), grad(perm(BA + 1), x1, yf, z1), u),
                   lerp(grad(perm(AB + 1), xf, y1, z1), grad(perm(BB + 1), x1, y1, z1), u), v);
  return lerp(near, far, w);
}

float value_noise_2d(std::uint32_t seed, float x, float y) {
  return value_noise_with_base(seed * kSeedFactor, x, y);
}

float fbm_value_noise_2d(std::uint32_t octaves, std::uint32_t seed, float x, float y) {
  std::uint32_t base = seed * kSeedFactor;
  float sum = 0.0f;
  float frequency = 1.0f;
  float amplitude = 0.5f;
  std::uint32_t count = octaves < kFbmOctaveLimit ? octaves : kFbmOctaveLimit;
  for (std::uint32_t i = 0; i < count; ++i) {
    sum = sum + amplitude * value_noise_with_base(base, x * frequency, y * frequency);
    frequency = frequency * 2.0f;
    amplitude = amplitude * 0.5f;
    base += 1197563133u;
  }
  return sum;
}

}  // namespace kest
