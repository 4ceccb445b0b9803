/*
 * Implements the Keccak-f[1600] permutation and a byte-oriented sponge over it. absorb XORs input
 * into the first rate bytes of the state and permutes each time they fill. The first squeeze pads
 * and switches to output, then copies up to rate bytes per permutation. pos_ is shared by both
 * phases as the next state byte to XOR into or read, and is reset to 0 after each permutation. All
 * absorb calls must come before the first squeeze, because pad runs only once. The one-shot SHA-3
 * helpers choose rates 136 and 72 with suffix 0x06.
 */
#include "crypto/keccak.hpp"

#include <algorithm>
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

// Every call here passes n between 1 and 63; a shift by 64 would be undefined.
inline std::uint64_t rotl(std::uint64_t x, int n) { return (x << n) | (x >> (64 - n)); }

// On a little-endian host, byte k of this view is byte k % 8 of lane k / 8, which is how the
// sponge addresses single state bytes.
std::uint8_t* lane_bytes(std::array<std::uint64_t, 25>& s) {
  return reinterpret_cast<std::uint8_t*>(s.data());
}

}  // namespace

void keccak_f1600(std::array<std::uint64_t, 25>& state) {
  // The 25 lanes live in locals so that every round stays in registers;
  // b is the state after theta, rho and pi (lane (x, y) moves to (y, 2x + 3y)).
  auto& s = state;
  std::uint64_t a00 = s[0], a01 = s[1], a02 = s[2], a03 = s[3], a04 = s[4], a05 = s[5], a06 = s[6],
                a07 = s[7], a08 = s[8], a09 = s[9], a10 = s[10], a11 = s[11], a12 = s[12],
                a13 = s[13], a14 = s[14], a15 = s[15], a16 = s[16], a17 = s[17], a18 = s[18],
                a19 = s[19], a20 = s[20], a21 = s[21], a22 = s[22], a23 = s[23], a24 = s[24];
  for (std::uint64_t rc : kRoundConstants) {
    // Theta: c holds the parity of each column of five lanes, and d[x] = c[x-1] ^ rotl(c[x+1], 1)
    // is XORed into every lane of column x.
    const std::uint64_t c0 = a00 ^ a05 ^ a10 ^ a15 ^ a20, c1 = a01 ^ a06 ^ a11 ^ a16 ^ a21,
                        c2 = a02 ^ a07 ^ a12 ^ a17 ^ a22, c3 = a03 ^ a08 ^ a13 ^ a18 ^ a23,
                        c4 = a04 ^ a09 ^ a14 ^ a19 ^ a24;
    const std::uint64_t d0 = c4 ^ rotl(c1, 1), d1 = c0 ^ rotl(c2, 1), d2 = c1 ^ rotl(c3, 1),
                        d3 = c2 ^ rotl(c4, 1), d4 = c3 ^ rotl(c0, 1);
    const std::uint64_t b00 = (a00 ^ d0), b01 = rotl(a06 ^ d1, 44), b02 = rotl(a12 ^ d2, 43),
                        b03 = rotl(a18 ^ d3, 21), b04 = rotl(a24 ^ d4, 14),
                        b05 = rotl(a03 ^ d3, 28), b06 = rotl(a09 ^ d4, 20), b07 = rotl(a10 ^ d0, 3),
                        b08 = rotl(a16 ^ d1, 45), b09 = rotl(a22 ^ d2, 61), b10 = rotl(a01 ^ d1, 1),
                        b11 = rotl(a07 ^ d2, 6), b12 = rotl(a13 ^ d3, 25), b13 = rotl(a19 ^ d4, 8),
                        b14 = rotl(a20 ^ d0, 18), b15 = rotl(a04 ^ d4, 27),
                        b16 = rotl(a05 ^ d0, 36), b17 = rotl(a11 ^ d1, 10),
                        b18 = rotl(a17 ^ d2, 15), b19 = rotl(a23 ^ d3, 56),
                        b20 = rotl(a02 ^ d2, 62), b21 = rotl(a08 ^ d3, 55),
                        b22 = rotl(a14 ^ d4, 39), b23 = rotl(a15 ^ d0, 41), b24 = rotl(a21 ^ d1, 2);
    // Chi: each lane becomes b ^ (~next & next-but-one) within its row of five. These lines read
    // only b, so their order does not matter.
    a00 = b00 ^ (~b01 & b02);
    a01 = b01 ^ (~b02 & b03);
    a02 = b02 ^ (~b03 & b04);
    a03 = b03 ^ (~b04 & b00);
    a04 = b04 ^ (~b00 & b01);
    a05 = b05 ^ (~b06 & b07);
    a06 = b06 ^ (~b07 & b08);
    a07 = b07 ^ (~b08 & b09);
    a08 = b08 ^ (~b09 & b05);
    a09 = b09 ^ (~b05 & b06);
    a10 = b10 ^ (~b11 & b12);
    a11 = b11 ^ (~b12 & b13);
    a12 = b12 ^ (~b13 & b14);
    a13 = b13 ^ (~b14 & b10);
    a14 = b14 ^ (~b10 & b11);
    a15 = b15 ^ (~b16 & b17);
    a16 = b16 ^ (~b17 & b18);
    a17 = b17 ^ (~b18 & b19);
    a18 = b18 ^ (~b19 & b15);
    a19 = b19 ^ (~b15 & b16);
    a20 = b20 ^ (~b21 & b22);
    a21 = b21 ^ (~b22 & b23);
    a22 = b22 ^ (~b23 & b24);
    a23 = b23 ^ (~b24 & b20);
    a24 = b24 ^ (~b20 & b21);
    // Iota: the round constant goes into lane 0 only.
    a00 ^= rc;
  }
  s[0] = a00;
  s[1] = a01;
  s[2] = a02;
  s[3] = a03;
  s[4] = a04;
  s[5] = a05;
  s[6] = a06;
  s[7] = a07;
  s[8] = a08;
  s[9] = a09;
  s[10] = a10;
  s[11] = a11;
  s[12] = a12;
  s[13] = a13;
  s[14] = a14;
  s[15] = a15;
  s[16] = a16;
  s[17] = a17;
  s[18] = a18;
  s[19] = a19;
  s[20] = a20;
  s[21] = a21;
  s[22] = a22;
  s[23] = a23;
  s[24] = a24;
}

void Keccak::absorb(ByteView in) {
  std::uint8_t* s = lane_bytes(state_);
  std::size_t i = 0;
  while (i < in.size()) {
    // The whole-block path runs only when no partial block is pending (pos_ == 0) and at least
    // rate bytes remain; otherwise bytes are XORed one at a time.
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
  // If pos_ is rate - 1, both padding bytes land in the same byte: 0x06 ^ 0x80 leaves 0x86.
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
    // Permuting at the start of a read, not the end, leaves pos_ at rate after a read that ends on
    // a block boundary. The permutation then runs only if more output is asked for, e.g. two
    // 168-byte SHAKE128 reads permute once between them.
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
  // 136 is the 200-byte state minus twice the 32-byte digest; 72 is 200 minus twice 64.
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
