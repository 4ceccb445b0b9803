#include "crypto/keccak.hpp"

#include <cstring>

namespace kest::crypto {

namespace {

constexpr std::array<std::uint64_t, 24> kRoundConstants = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

constexpr std::uint64_t rotl(std::uint64_t x, int n) {
  return n == 0 ? x : (x << n) | (x >> (64 - n));
}

// Rotation of lane x + 5y.
constexpr std::array<int, 25> kRho = {0,  1,  62, 28, 27, 36, 44, 6,  55, 20, 3,  10, 43,
                                      25, 39, 41, 45, 15, 21, 8,  18, 2,  61, 56, 14};

std::uint8_t* lane_bytes(std::array<std::uint64_t, 25>& s) {
  return reinterpret_cast<std::uint8_t*>(s.data());
}

}  // namespace

void keccak_f1600(std::array<std::uint64_t, 25>& a) {
  for (std::uint64_t rc : kRoundConstants) {
    std::uint64_t c[5], d[5], b[25];
    for (int x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
    for (int x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
    // theta, rho and pi: lane (x, y) moves to (y, 2x + 3y).
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        b[y + 5 * ((2 * x + 3 * y) % 5)] = rotl(a[x + 5 * y] ^ d[x], kRho[x + 5 * y]);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        a[x + 5 * y] = b[x + 5 * y] ^ (~b[(x + 1) % 5 + 5 * y] & b[(x + 2) % 5 + 5 * y]);
    a[0] ^= rc;
  }
}

void Keccak::absorb(ByteView in) {
  std::uint8_t* s = lane_bytes(state_);
  std::size_t i = 0;
  while (i < in.size()) {
    if (pos_ == 0 && in.size() - i >= rate_) {
      // Whole blocks: lane-wise XOR (the host is little-endian).
      for (std::size_t w = 0; w < rate_ / 8; ++w) {
        std::uint64_t lane;
        std::memcpy(&lane, in.data() + i + 8 * w, 8);
        state_[w] ^= lane;
      }
      keccak_f1600(state_);
      i += rate_;
      continue;
    }
    s[pos_++] ^= in[i++];
    if (pos_ == rate_) {
      keccak_f1600(state_);
      pos_ = 0;
    }
  }
}

void Keccak::pad() {
  std::uint8_t* s = lane_bytes(state_);
  s[pos_] ^= suffix_;
  s[rate_ - 1] ^= 0x80;
  keccak_f1600(state_);
  pos_ = 0;
  squeezing_ = true;
}

void Keccak::squeeze(std::span<std::uint8_t> out) {
  if (!squeezing_) pad();
  const std::uint8_t* s = lane_bytes(state_);
  std::size_t i = 0;
  while (i < out.size()) {
    if (pos_ == rate_) {
      keccak_f1600(state_);
      pos_ = 0;
    }
    std::size_t n = std::min(rate_ - pos_, out.size() - i);
    std::memcpy(out.data() + i, s + pos_, n);
    pos_ += n;
    i += n;
  }
}

Bytes32 sha3_256_of(ByteView in) {
  Keccak k(136, 0x06);
  k.absorb(in);
  Bytes32 out;
  k.squeeze(out);
  return out;
}

std::array<std::uint8_t, 64> sha3_512_of(ByteView in) {
  Keccak k(72, 0x06);
  k.absorb(in);
  std::array<std::uint8_t, 64> out;
  k.squeeze(out);
  return out;
}

}  // namespace kest::crypto
