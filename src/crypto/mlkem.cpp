/*
 * Implements ML-KEM with k = 3: key generation, encapsulation and decapsulation over
 * 256-coefficient polynomials mod q = 3329. Each public call goes through K-PKE encryption or
 * decryption, which expand the matrix from rho with SHAKE128, draw small noise with SHAKE256,
 * multiply in the NTT domain and pack results with 12-bit or compressed encodings. Coefficients
 * carry Montgomery factors of 2^16, so each multiply path must cancel its factor: the inverse NTT
 * does it for encryption and decryption, and key generation multiplies by 2^32 mod q instead.
 * Secret temporaries are passed to wipe before each function returns.
 */
#include "crypto/mlkem.hpp"

#include <cstring>

#include "crypto/keccak.hpp"

namespace kest::crypto {

namespace {

constexpr int kN = 256;
constexpr int kK = 3;
constexpr std::int16_t kQ = 3329;
constexpr int kDu = 10;
constexpr int kDv = 4;
constexpr std::size_t kPolyBytes = 384;
// Encoded t-hat or s-hat: three polynomials of 12-bit coefficients.
constexpr std::size_t kVecBytes = kPolyBytes * kK;  // 1152
// Three u polynomials at 10 bits each, 320 bytes apiece; v's 4-bit encoding follows at this
// offset.
constexpr std::size_t kC1Bytes = 32 * kDu * kK;     // 960

using Poly = std::array<std::int16_t, kN>;
using PolyVec = std::array<Poly, kK>;

// Montgomery arithmetic with R = 2^16: values are kept as int16 and every
// product is reduced without division or branches.
constexpr std::int16_t kQInv = -3327;  // q^-1 mod 2^16

constexpr std::int16_t montgomery_reduce(std::int32_t a) {
  // t is chosen so that a - t*q has its low 16 bits zero; the shift then yields a * 2^-16 mod q,
  // in (-q, q) when |a| stays below q * 2^15.
  std::int16_t t = static_cast<std::int16_t>(static_cast<std::int16_t>(a) * kQInv);
  return static_cast<std::int16_t>((a - static_cast<std::int32_t>(t) * kQ) >> 16);
}

constexpr std::int16_t fqmul(std::int16_t a, std::int16_t b) {
  return montgomery_reduce(std::int32_t{a} * b);
}

// Centred representative of a mod q.
constexpr std::int16_t barrett_reduce(std::int16_t a) {
  // v = 20159, about 2^26 / q. For a = 3329, t = (20159*3329 + 2^25) >> 26 = 1, so the result is
  // 0.
  constexpr std::int32_t v = ((1 << 26) + kQ / 2) / kQ;
  std::int16_t t = static_cast<std::int16_t>((v * a + (1 << 25)) >> 26);
  return static_cast<std::int16_t>(a - t * kQ);
}

// Representative in [0, q) of a value in (-q, q).
constexpr std::int16_t to_unsigned(std::int16_t a) {
  // a >> 15 is -1 for negative a, so q is added only then: -5 becomes 3324.
  return static_cast<std::int16_t>(a + ((a >> 15) & kQ));
}

constexpr int bitrev7(int i) {
  int r = 0;
  // Reverses the low 7 bits, so 1 maps to 64 and 64 maps to 1.
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1) << (6 - b);
  return r;
}

constexpr std::int32_t pow_mod(std::int32_t base, int e) {
  // Square-and-multiply with 64-bit intermediates so b * b never overflows.
  std::int64_t r = 1, b = base;
  for (; e > 0; e >>= 1, b = b * b % kQ)
    if (e & 1) r = r * b % kQ;
  return static_cast<std::int32_t>(r);
}

// Centred Montgomery form of x (x * 2^16 mod q).
constexpr std::int16_t to_mont(std::int32_t x) {
  // For x = 1, 65536 mod q = 2285, which is above q/2, so the centred result is -1044.
  std::int32_t m = static_cast<std::int32_t>((static_cast<std::int64_t>(x) * 65536 % kQ + kQ) % kQ);
  if (m > kQ / 2) m -= kQ;
  return static_cast<std::int16_t>(m);
}

constexpr std::int16_t kMontSquared =
    static_cast<std::int16_t>(pow_mod(65536 % kQ, 2));  // 2^32 mod q

// zeta^BitRev7(i) and zeta^(2 BitRev7(i) + 1) with zeta = 17, in Montgomery form.
constexpr auto kZetas = [] {
  std::array<std::int16_t, 128> z{};
  for (int i = 0; i < 128; ++i) z[i] = to_mont(pow_mod(17, bitrev7(i)));
  return z;
}();
constexpr auto kGammas = [] {
  std::array<std::int16_t, 128> g{};
  for (int i = 0; i < 128; ++i) g[i] = to_mont(pow_mod(17, 2 * bitrev7(i) + 1));
  return g;
}();

void ntt(Poly& f) {
  // Index 0 of kZetas is never read; the 127 butterflies of seven layers use entries 1 to 127 in
  // order.
  int k = 1;
  for (int len = 128; len >= 2; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      std::int16_t zeta = kZetas[k++];
      for (int j = start; j < start + len; ++j) {
        std::int16_t t = fqmul(zeta, f[j + len]);
        f[j + len] = static_cast<std::int16_t>(f[j] - t);
        f[j] = static_cast<std::int16_t>(f[j] + t);
      }
    }
  }
  // The layers add and subtract without reducing, so values are reduced only once, here at the
  // end.
  for (auto& c : f) c = barrett_reduce(c);
}

// Inverse NTT; the result carries an extra factor 2^16, which cancels the
// 2^-16 of the Montgomery base multiplication before it.
void inverse_ntt(Poly& f) {
  constexpr std::int16_t kScale = 1441;  // 2^32 / 128 mod q
  // Walks the same table backwards, 127 down to 1, so the layers undo ntt in reverse order.
  int k = 127;
  for (int len = 2; len <= 128; len <<= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      std::int16_t zeta = kZetas[k--];
      for (int j = start; j < start + len; ++j) {
        std::int16_t t = f[j];
        // Sums are reduced at every layer, because the differences are brought back by fqmul but
        // the sums would otherwise keep growing.
        f[j] = barrett_reduce(static_cast<std::int16_t>(t + f[j + len]));
        f[j + len] = fqmul(zeta, static_cast<std::int16_t>(f[j + len] - t));
      }
    }
  }
  // Also carries the 1/128 of the inverse transform.
  for (auto& c : f) c = fqmul(c, kScale);
}

// r = sum of a[j] * b[j] in the NTT domain, times 2^-16. The products are
// summed unreduced in 32 bits (each below 2^24) and reduced once.
void multiply_accumulate(Poly& r, const PolyVec& a, const PolyVec& b) {
  for (int i = 0; i < 128; ++i) {
    std::int32_t c0 = 0, c1 = 0;
    for (int j = 0; j < kK; ++j) {
      std::int32_t a0 = a[j][2 * i], a1 = a[j][2 * i + 1], b0 = b[j][2 * i], b1 = b[j][2 * i + 1];
      // Base multiplication mod X^2 - gamma_i. a1*b1 goes through fqmul (times 2^-16) and then
      // times gamma in Montgomery form (times 2^16), so it joins a0*b0 at the same scale.
      c0 += a0 * b0 +
            std::int32_t{fqmul(static_cast<std::int16_t>(a1), static_cast<std::int16_t>(b1))} *
                kGammas[i];
      c1 += a0 * b1 + a1 * b0;
    }
    r[2 * i] = montgomery_reduce(c0);
    r[2 * i + 1] = montgomery_reduce(c1);
  }
}

void poly_add(Poly& r, const Poly& a) {
  for (int i = 0; i < kN; ++i) r[i] = barrett_reduce(static_cast<std::int16_t>(r[i] + a[i]));
}

// ByteEncode_12 of values in any representative.
void encode12(const Poly& f, std::uint8_t* out) {
  for (int i = 0; i < kN / 2; ++i) {
    std::uint16_t a = static_cast<std::uint16_t>(to_unsigned(barrett_reduce(f[2 * i])));
    std::uint16_t b = static_cast<std::uint16_t>(to_unsigned(barrett_reduce(f[2 * i + 1])));
    out[3 * i] = static_cast<std::uint8_t>(a);
    // Two 12-bit values packed little-endian into three bytes: low byte of a, then a's top nibble
    // and b's low nibble, then b's top eight bits.
    out[3 * i + 1] = static_cast<std::uint8_t>((a >> 8) | (b << 4));
    out[3 * i + 2] = static_cast<std::uint8_t>(b >> 4);
  }
}

// ByteDecode_12 without the reduction: values may reach 4095.
void decode12(const std::uint8_t* in, Poly& f) {
  for (int i = 0; i < kN / 2; ++i) {
    // Leaves 12-bit values unchecked; mlkem_encaps_key_valid relies on this to detect values of q
    // or more.
    f[2 * i] = static_cast<std::int16_t>(in[3 * i] | ((in[3 * i + 1] & 0x0f) << 8));
    f[2 * i + 1] = static_cast<std::int16_t>((in[3 * i + 1] >> 4) | (in[3 * i + 2] << 4));
  }
}

// Compress_d then ByteEncode_d, for d of 1, 4 and 10.
template <int D>
void compress_encode(const Poly& f, std::uint8_t* out) {
  std::uint32_t acc = 0;
  int bits = 0;
  for (int i = 0; i < kN; ++i) {
    std::uint32_t x = static_cast<std::uint16_t>(to_unsigned(barrett_reduce(f[i])));
    // round(2^D x / q); the division by a constant compiles to a multiply.
    std::uint32_t y = (((x << D) + kQ / 2) / kQ) & ((1u << D) - 1);
    acc |= y << bits;
    bits += D;
    // Bits are packed LSB first; 256 * D is a multiple of 8, so no bits are left in acc at the
    // end.
    while (bits >= 8) {
      *out++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

// ByteDecode_d then Decompress_d.
template <int D>
void decode_decompress(const std::uint8_t* in, Poly& f) {
  std::uint32_t acc = 0;
  int bits = 0;
  for (int i = 0; i < kN; ++i) {
    while (bits < D) {
      acc |= std::uint32_t{*in++} << bits;
      bits += 8;
    }
    std::uint32_t y = acc & ((1u << D) - 1);
    acc >>= D;
    bits -= D;
    // Rounds y*q / 2^D: for D = 1, y = 1 gives (3329 + 1) >> 1 = 1665.
    f[i] = static_cast<std::int16_t>((y * kQ + (1u << (D - 1))) >> D);
  }
}

// SampleNTT: rejection sampling from SHAKE128(rho, j, i) (public data).
void sample_ntt(const std::uint8_t* rho, std::uint8_t j, std::uint8_t i, Poly& f) {
  Keccak xof = shake128();
  std::uint8_t seed[34];
  std::memcpy(seed, rho, 32);
  seed[32] = j;
  seed[33] = i;
  xof.absorb(seed);
  std::uint8_t block[168];
  int n = 0;
  while (n < kN) {
    xof.squeeze(block);
    // Each three bytes give two 12-bit candidates; a candidate of q or more is dropped, and
    // another 168-byte block is squeezed when the current one runs out.
    for (int p = 0; p + 3 <= 168 && n < kN; p += 3) {
      int d1 = block[p] | ((block[p + 1] & 0x0f) << 8);
      int d2 = (block[p + 1] >> 4) | (block[p + 2] << 4);
      if (d1 < kQ) f[n++] = static_cast<std::int16_t>(d1);
      if (d2 < kQ && n < kN) f[n++] = static_cast<std::int16_t>(d2);
    }
  }
}

using Matrix = std::array<PolyVec, kK>;

// A-hat[i][j] = SampleNTT(rho, j, i); `transposed` gives A-hat^T.
void expand_matrix(const std::uint8_t* rho, Matrix& a, bool transposed) {
  for (int i = 0; i < kK; ++i)
    for (int j = 0; j < kK; ++j)
      sample_ntt(rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i),
                 transposed ? a[j][i] : a[i][j]);
}

// SamplePolyCBD_2 over PRF_2(s, n) = SHAKE256(s, n), 128 bytes.
void sample_cbd2(const std::uint8_t* s, std::uint8_t n, Poly& f) {
  Keccak prf = shake256();
  std::uint8_t in[33];
  std::memcpy(in, s, 32);
  in[32] = n;
  prf.absorb(in);
  std::uint8_t buf[128];
  prf.squeeze(buf);
  for (int i = 0; i < kN / 2; ++i) {
    std::uint8_t b = buf[i];
    // Each byte yields two coefficients in [-2, 2]: for 0b00000111, x0 = 2 and y0 = 1 give 1, and
    // the top nibble gives 0.
    int x0 = (b & 1) + ((b >> 1) & 1), y0 = ((b >> 2) & 1) + ((b >> 3) & 1);
    int x1 = ((b >> 4) & 1) + ((b >> 5) & 1), y1 = ((b >> 6) & 1) + ((b >> 7) & 1);
    f[2 * i] = static_cast<std::int16_t>(x0 - y0);
    f[2 * i + 1] = static_cast<std::int16_t>(x1 - y1);
  }
  wipe(buf, sizeof buf);
  wipe(in, sizeof in);
}

template <typename T>
void wipe_value(T& v) {
  wipe(&v, sizeof v);
}

// K-PKE.Encrypt(ek, m, r) into c.
void pke_encrypt(const std::uint8_t* ek, const std::uint8_t* m, const std::uint8_t* r,
                 std::uint8_t* c) {
  PolyVec t, y, e1, u;
  Poly e2, v, mu;
  // ek holds t-hat (already in the NTT domain) followed by rho.
  for (int i = 0; i < kK; ++i) decode12(ek + kPolyBytes * i, t[i]);
  Matrix at;
  expand_matrix(ek + kVecBytes, at, true);
  // PRF counters run 0-2 for y, 3-5 for e1 and 6 for e2; reordering them changes the ciphertext.
  std::uint8_t n = 0;
  for (auto& p : y) sample_cbd2(r, n++, p);
  for (auto& p : e1) sample_cbd2(r, n++, p);
  sample_cbd2(r, n++, e2);
  for (auto& p : y) ntt(p);
  for (int i = 0; i < kK; ++i) {
    multiply_accumulate(u[i], at[i], y);
    inverse_ntt(u[i]);
    poly_add(u[i], e1[i]);
  }
  // The 2^-16 of the base multiplication and the 2^16 of inverse_ntt cancel, so u and v come out
  // in normal form.
  multiply_accumulate(v, t, y);
  inverse_ntt(v);
  // Decompress_1 of the message bits: 0 or (q + 1) / 2, chosen by a mask.
  for (int i = 0; i < kN; ++i) {
    std::int16_t bit = static_cast<std::int16_t>((m[i / 8] >> (i % 8)) & 1);
    // -bit is all ones for 1 and 0 for 0, giving 1665 or 0.
    mu[i] = static_cast<std::int16_t>(-bit & ((kQ + 1) / 2));
  }
  poly_add(v, e2);
  poly_add(v, mu);
  for (int i = 0; i < kK; ++i) compress_encode<kDu>(u[i], c + 320 * i);
  compress_encode<kDv>(v, c + kC1Bytes);
  wipe_value(y);
  wipe_value(e1);
  wipe_value(e2);
  wipe_value(mu);
  wipe_value(v);
  wipe_value(u);
}

// K-PKE.Decrypt(dk, c) into m.
void pke_decrypt(const std::uint8_t* dk, const std::uint8_t* c, std::uint8_t* m) {
  PolyVec u, s;
  Poly v, w;
  for (int i = 0; i < kK; ++i) decode_decompress<kDu>(c + 320 * i, u[i]);
  decode_decompress<kDv>(c + kC1Bytes, v);
  for (int i = 0; i < kK; ++i) decode12(dk + kPolyBytes * i, s[i]);
  for (auto& p : u) ntt(p);
  multiply_accumulate(w, s, u);
  inverse_ntt(w);
  // v - s^T u leaves about (q+1)/2 per 1 bit and about 0 per 0 bit; compress_encode<1> rounds
  // these to bits.
  for (int i = 0; i < kN; ++i) w[i] = static_cast<std::int16_t>(v[i] - w[i]);
  std::memset(m, 0, 32);
  std::uint8_t bits[32];
  compress_encode<1>(w, bits);
  std::memcpy(m, bits, 32);
  wipe(bits, sizeof bits);
  wipe_value(s);
  wipe_value(w);
}

}  // namespace

MlKemKeyPair mlkem_keygen_internal(const Bytes32& d, const Bytes32& z) {
  MlKemKeyPair pair;
  std::uint8_t seed[33];
  std::memcpy(seed, d.data(), 32);
  // The byte k = 3 after d binds the derived seeds to this parameter set.
  seed[32] = kK;
  auto g = sha3_512_of(seed);
  const std::uint8_t* rho = g.data();
  const std::uint8_t* sigma = g.data() + 32;

  Matrix a;
  expand_matrix(rho, a, false);
  PolyVec s, e, t;
  std::uint8_t n = 0;
  // Counters 0-2 for s and 3-5 for e, all from sigma.
  for (auto& p : s) sample_cbd2(sigma, n++, p);
  for (auto& p : e) sample_cbd2(sigma, n++, p);
  for (auto& p : s) ntt(p);
  for (auto& p : e) ntt(p);
  for (int i = 0; i < kK; ++i) {
    multiply_accumulate(t[i], a[i], s);
    // Back out of the Montgomery factor of the base multiplication.
    for (auto& c : t[i]) c = fqmul(c, kMontSquared);
    poly_add(t[i], e[i]);
  }
  for (int i = 0; i < kK; ++i) encode12(t[i], pair.ek.data() + kPolyBytes * i);
  std::memcpy(pair.ek.data() + kVecBytes, rho, 32);

  std::uint8_t* dk = pair.dk.data();
  for (int i = 0; i < kK; ++i) encode12(s[i], dk + kPolyBytes * i);
  // dk layout: s-hat, then ek, then H(ek), then z.
  std::memcpy(dk + kVecBytes, pair.ek.data(), kMlKemEncapsKeySize);
  Bytes32 h = sha3_256_of(pair.ek);
  std::memcpy(dk + kVecBytes + kMlKemEncapsKeySize, h.data(), 32);
  std::memcpy(dk + kVecBytes + kMlKemEncapsKeySize + 32, z.data(), 32);

  wipe(seed, sizeof seed);
  wipe(g.data(), g.size());
  wipe_value(s);
  wipe_value(e);
  return pair;
}

bool mlkem_encaps_key_valid(ByteView ek) {
  if (ek.size() != kMlKemEncapsKeySize) return false;
  for (int i = 0; i < kK; ++i) {
    Poly f;
    decode12(ek.data() + kPolyBytes * i, f);
    // Values of q or more fail the modulus check; rho is not checked.
    for (auto c : f)
      if (c >= kQ) return false;
  }
  return true;
}

std::optional<MlKemEncapsulation> mlkem_encaps_internal(ByteView ek, const Bytes32& m) {
  if (!mlkem_encaps_key_valid(ek)) return std::nullopt;
  std::uint8_t in[64];
  std::memcpy(in, m.data(), 32);
  Bytes32 h = sha3_256_of(ek);
  std::memcpy(in + 32, h.data(), 32);
  // G(m || H(ek)): the first 32 bytes become the shared key and the last 32 seed the encryption
  // noise.
  auto g = sha3_512_of(in);
  MlKemEncapsulation out;
  std::memcpy(out.shared_key.data(), g.data(), 32);
  pke_encrypt(ek.data(), m.data(), g.data() + 32, out.ciphertext.data());
  wipe(in, sizeof in);
  wipe(g.data(), g.size());
  return out;
}

Secret<32> mlkem_decaps_internal(const Secret<kMlKemDecapsKeySize>& dk_secret,
                                 const MlKemCiphertext& c) {
  const std::uint8_t* dk = dk_secret.data();
  const std::uint8_t* ek = dk + kVecBytes;
  const std::uint8_t* h = ek + kMlKemEncapsKeySize;
  const std::uint8_t* z = h + 32;

  std::uint8_t in[64];
  // in holds m' followed by h, the input to G.
  pke_decrypt(dk, c.data(), in);
  std::memcpy(in + 32, h, 32);
  auto g = sha3_512_of(in);

  Secret<32> rejection;
  Keccak j = shake256();
  j.absorb({z, 32});
  j.absorb(c);
  // Rejection key J(z || c), returned instead of the derived key when re-encryption does not
  // reproduce c.
  j.squeeze(rejection.bytes);

  MlKemCiphertext again;
  pke_encrypt(ek, in, g.data() + 32, again.data());
  std::uint8_t diff = 0;
  // Every byte is compared with no early exit, so the time does not depend on where the
  // ciphertexts differ.
  for (std::size_t i = 0; i < again.size(); ++i) diff |= static_cast<std::uint8_t>(again[i] ^ c[i]);
  // mask = 0xff when the ciphertexts differ, else 0; no branch on it.
  std::uint8_t mask =
      static_cast<std::uint8_t>(-static_cast<std::int32_t>((std::uint32_t{diff} + 0xff) >> 8));
  Secret<32> key;
  for (int i = 0; i < 32; ++i)
    key.bytes[i] = static_cast<std::uint8_t>((g[i] & ~mask) | (rejection.bytes[i] & mask));
  wipe(in, sizeof in);
  wipe(g.data(), g.size());
  return key;
}

}  // namespace kest::crypto
