/*
 * Implements ML-DSA key generation, signing and verification at the parameter set fixed by the
 * constants below, working on a message representative already built. Polynomials are arrays of
 * 256 int32 coefficients mod q. Products go through a forward NTT, Montgomery pointwise
 * multiplication and an inverse NTT, whose extra 2^32 cancels the 2^-32 of the products. Key
 * generation expands a seed into A, s1 and s2 and packs t = A s1 + s2 split by power2round.
 * Signing retries fresh masks until z, the low bits and the hint all pass their bounds.
 * Verification rebuilds w1 from z, the hint and t1 and compares commitment hashes.
 */
#include "crypto/mldsa.hpp"

#include <cstring>

#include "crypto/keccak.hpp"

namespace kest::crypto {

namespace {

constexpr int kN = 256;
constexpr std::int32_t kQ = 8380417;
constexpr int kD = 13;
constexpr int kK = 6;
constexpr int kL = 5;
constexpr int kEta = 4;
constexpr int kTau = 49;
constexpr std::int32_t kBeta = kTau * kEta;  // 196
constexpr std::int32_t kGamma1 = 1 << 19;
constexpr std::int32_t kGamma2 = (kQ - 1) / 32;  // 261888
constexpr int kOmega = 55;
// Each size is 256 coefficients times the bit width, divided by 8: 10 bits for t1 (320), 4 bits
// for eta values and w1 (128), 13 bits for t0 (416) and 20 bits for z (640).
constexpr std::size_t kCTildeBytes = 48;
constexpr std::size_t kT1Bytes = 320;
constexpr std::size_t kEtaBytes = 128;
constexpr std::size_t kT0Bytes = 416;
constexpr std::size_t kZBytes = 640;
constexpr std::size_t kW1Bytes = 128;

using Poly = std::array<std::int32_t, kN>;
using VecL = std::array<Poly, kL>;
using VecK = std::array<Poly, kK>;
using Matrix = std::array<VecL, kK>;

// Montgomery arithmetic with R = 2^32.
constexpr std::int32_t kQInv = 58728449;  // q^-1 mod 2^32

constexpr std::int32_t montgomery_reduce(std::int64_t a) {
  // t is a times q^-1 mod 2^32, so a - t q is a multiple of 2^32 and the shift divides exactly,
  // giving a times 2^-32 mod q; for |a| below 2^31 q the result lies in (-q, q).
  std::int32_t t =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(kQInv));
  return static_cast<std::int32_t>((a - static_cast<std::int64_t>(t) * kQ) >> 32);
}

// A representative of a mod q in [-6283009, 6283007].
constexpr std::int32_t reduce32(std::int32_t a) {
  // t is a divided by 2^23 and rounded; 2^23 is close to q, so subtracting t q leaves a small
  // representative.
  std::int32_t t = (a + (1 << 22)) >> 23;
  return a - t * kQ;
}

// a >> 31 is -1 for negative a and 0 otherwise, so q is added only to negatives; after reduce32
// this puts the result of freeze in [0, q).
constexpr std::int32_t add_q_if_negative(std::int32_t a) { return a + ((a >> 31) & kQ); }
constexpr std::int32_t freeze(std::int32_t a) { return add_q_if_negative(reduce32(a)); }

constexpr int bitrev8(int i) {
  int r = 0;
  for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
  return r;
}

// Square-and-multiply; each product is below q^2 < 2^47, so int64 holds it.
constexpr std::int64_t pow_mod(std::int64_t base, std::int64_t e) {
  std::int64_t r = 1, b = base % kQ;
  for (; e > 0; e >>= 1, b = b * b % kQ)
    if (e & 1) r = r * b % kQ;
  return r;
}

// zeta^BitRev8(i) with zeta = 1753, in centred Montgomery form.
constexpr auto kZetas = [] {
  std::array<std::int32_t, kN> z{};
  for (int i = 0; i < kN; ++i) {
    // Shifting left by 32 and reducing mod q gives the Montgomery form; values above q/2 are moved
    // down by q. Entry 0 is never read: ntt starts at index 1, and inverse_ntt stops there.
    std::int64_t m = (pow_mod(1753, bitrev8(i)) << 32) % kQ;
    if (m > kQ / 2) m -= kQ;
    z[i] = static_cast<std::int32_t>(m);
  }
  return z;
}();

void ntt(Poly& w) {
  int m = 0;
  // Eight layers, len 128 down to 1, use kZetas[1..255] in order. Coefficients are not reduced
  // between layers, and each butterfly adds less than q in magnitude, so inputs below q stay well
  // inside int32.
  for (int len = 128; len >= 1; len >>= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      std::int64_t z = kZetas[++m];
      for (int j = start; j < start + len; ++j) {
        std::int32_t t = montgomery_reduce(z * w[j + len]);
        w[j + len] = w[j] - t;
        w[j] = w[j] + t;
      }
    }
  }
}

// Inverse NTT of coefficients below q in magnitude; the result carries an
// extra 2^32 that cancels the 2^-32 of the pointwise products before it.
void inverse_ntt(Poly& w) {
  constexpr std::int64_t kScale = 41978;  // 2^64 / 256 mod q
  int m = kN;
  for (int len = 1; len < kN; len <<= 1) {
    for (int start = 0; start < kN; start += 2 * len) {
      // The inverse uses the same zetas backwards with the sign flipped. The sums w[j] are not
      // reduced and can double per layer, so an input below q ends below 256 q, still inside
      // int32.
      std::int64_t z = -kZetas[--m];
      for (int j = start; j < start + len; ++j) {
        std::int32_t t = w[j];
        w[j] = t + w[j + len];
        w[j + len] = montgomery_reduce(z * (t - w[j + len]));
      }
    }
  }
  // The final Montgomery multiply by kScale also divides by 256, the factor that the eight layers
  // introduce.
  for (auto& c : w) c = montgomery_reduce(kScale * c);
}

void pointwise(Poly& r, const Poly& a, const Poly& b) {
  for (int i = 0; i < kN; ++i) r[i] = montgomery_reduce(std::int64_t{a[i]} * b[i]);
}

void pointwise_add(Poly& r, const Poly& a, const Poly& b) {
  // Accumulates without reducing; matrix_multiply adds five such terms, each below q in magnitude,
  // before calling reduce.
  for (int i = 0; i < kN; ++i) r[i] += montgomery_reduce(std::int64_t{a[i]} * b[i]);
}

void reduce(Poly& p) {
  for (auto& c : p) c = reduce32(c);
}

// w = A * v in the NTT domain, reduced for the inverse transform.
void matrix_multiply(VecK& w, const Matrix& a, const VecL& v) {
  for (int i = 0; i < kK; ++i) {
    pointwise(w[i], a[i][0], v[0]);
    for (int j = 1; j < kL; ++j) pointwise_add(w[i], a[i][j], v[j]);
    reduce(w[i]);
  }
}

// Little-endian bit packing of `bits`-bit values.
void pack_bits(const std::uint32_t* values, int count, int bits, std::uint8_t* out) {
  std::uint64_t acc = 0;
  int have = 0;
  for (int i = 0; i < count; ++i) {
    // acc never holds more than bits + 7 pending bits. Bits left over after the last value are not
    // written, so count * bits must be a multiple of 8, which every width used here meets for 256
    // values.
    acc |= std::uint64_t{values[i]} << have;
    have += bits;
    while (have >= 8) {
      *out++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      have -= 8;
    }
  }
}

void unpack_bits(const std::uint8_t* in, int count, int bits, std::uint32_t* values) {
  std::uint64_t acc = 0;
  int have = 0;
  for (int i = 0; i < count; ++i) {
    while (have < bits) {
      acc |= std::uint64_t{*in++} << have;
      have += 8;
    }
    // e.g. with bits = 10 the first value is the low 10 bits of bytes 0 and 1, and the remaining 6
    // bits of byte 1 begin the next value.
    values[i] = static_cast<std::uint32_t>(acc & ((1u << bits) - 1));
    acc >>= bits;
    have -= bits;
  }
}

// BitPack(w, a, b): the values b - w[i] in `bits` bits.
void pack_offset(const Poly& w, std::int32_t b, int bits, std::uint8_t* out) {
  std::uint32_t v[kN];
  // The offset b - w maps a centred range into [0, 2b]. s1 and s2 entries in [-4, 4] become 0..8
  // in 4 bits, and t0 in (-4096, 4096] becomes 0..8191 in 13 bits. The temporaries are wiped
  // because they hold secret coefficients.
  for (int i = 0; i < kN; ++i) v[i] = static_cast<std::uint32_t>(b - w[i]);
  pack_bits(v, kN, bits, out);
  wipe(v, sizeof v);
}

void unpack_offset(const std::uint8_t* in, std::int32_t b, int bits, Poly& w) {
  std::uint32_t v[kN];
  unpack_bits(in, kN, bits, v);
  for (int i = 0; i < kN; ++i) w[i] = b - static_cast<std::int32_t>(v[i]);
  wipe(v, sizeof v);
}

// RejNTTPoly(rho, s, r): coefficients of A-hat from SHAKE128 (public data).
void rej_ntt_poly(const std::uint8_t* rho, std::uint8_t s, std::uint8_t r, Poly& a) {
  Keccak xof = shake128();
  std::uint8_t seed[34];
  std::memcpy(seed, rho, 32);
  seed[32] = s;
  seed[33] = r;
  xof.absorb(seed);
  std::uint8_t block[168];
  int n = 0;
  while (n < kN) {
    xof.squeeze(block);
    for (int p = 0; p < 168 && n < kN; p += 3) {
      // Three bytes per candidate, with the top bit of the third cleared, give a 23-bit value that
      // is kept only if below q; one 168-byte block yields 56 candidates.
      std::int32_t c = block[p] | (block[p + 1] << 8) | ((block[p + 2] & 0x7f) << 16);
      if (c < kQ) a[n++] = c;
    }
  }
}

void expand_a(const std::uint8_t* rho, Matrix& a) {
  for (int r = 0; r < kK; ++r)
    for (int s = 0; s < kL; ++s)
      rej_ntt_poly(rho, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(r), a[r][s]);
}

// RejBoundedPoly for eta = 4: half-bytes below 9 give 4 - z.
void rej_bounded_poly(const std::uint8_t* rho, std::uint16_t index, Poly& a) {
  Keccak h = shake256();
  std::uint8_t seed[66];
  std::memcpy(seed, rho, 64);
  seed[64] = static_cast<std::uint8_t>(index);
  seed[65] = static_cast<std::uint8_t>(index >> 8);
  h.absorb(seed);
  std::uint8_t block[136];
  int n = 0;
  while (n < kN) {
    h.squeeze(block);
    for (int p = 0; p < 136 && n < kN; ++p) {
      int z0 = block[p] & 0x0f, z1 = block[p] >> 4;
      // Each byte gives two candidates, low nibble first. Nibbles 9 to 15 are rejected, so
      // coefficients lie in [-4, 4]. Key generation uses indexes 0..4 for s1 and 5..10 for s2.
      if (z0 < 9) a[n++] = 4 - z0;
      if (z1 < 9 && n < kN) a[n++] = 4 - z1;
    }
  }
  wipe(block, sizeof block);
  wipe(seed, sizeof seed);
}

// ExpandMask: y[r] from SHAKE256(rho'', kappa + r), 20-bit values.
void expand_mask(const std::uint8_t* rho, int kappa, VecL& y) {
  for (int r = 0; r < kL; ++r) {
    Keccak h = shake256();
    std::uint8_t seed[66];
    std::memcpy(seed, rho, 64);
    // Each polynomial gets its own nonce kappa + r, and one 640-byte read unpacks to 256 20-bit
    // values, so y lies in (-gamma1, gamma1].
    seed[64] = static_cast<std::uint8_t>(kappa + r);
    seed[65] = static_cast<std::uint8_t>((kappa + r) >> 8);
    h.absorb(seed);
    std::uint8_t buf[kZBytes];
    h.squeeze(buf);
    unpack_offset(buf, kGamma1, 20, y[r]);
    wipe(buf, sizeof buf);
    wipe(seed, sizeof seed);
  }
}

// SampleInBall over the whole commitment hash c-tilde.
void sample_in_ball(const std::uint8_t* c_tilde, Poly& c) {
  Keccak h = shake256();
  h.absorb({c_tilde, kCTildeBytes});
  std::uint8_t sign_bytes[8];
  h.squeeze(sign_bytes);
  // The first 8 bytes give 64 sign bits, of which tau = 49 are used, low bit first: 0 gives +1 and
  // 1 gives -1.
  std::uint64_t signs = 0;
  for (int i = 0; i < 8; ++i) signs |= std::uint64_t{sign_bytes[i]} << (8 * i);
  c.fill(0);
  // For i from 207 to 255, a byte j no greater than i is drawn by rejection; c[j] moves to c[i]
  // and c[j] takes the next sign. c ends with exactly 49 entries of +1 or -1 and the rest 0.
  for (int i = kN - kTau; i < kN; ++i) {
    std::uint8_t j;
    do {
      h.squeeze({&j, 1});
    } while (j > i);
    c[i] = c[j];
    c[j] = 1 - 2 * static_cast<std::int32_t>(signs & 1);
    signs >>= 1;
  }
}

// Decompose for gamma2 = (q - 1) / (2m) of r in [0, q): r1 and the centred
// r0, without branches (r is secret while signing).
template <std::int32_t Gamma2>
MlDsaSplit decompose(std::int32_t r) {
  constexpr std::int32_t kTop = (kQ - 1) / (2 * Gamma2);
  std::int32_t r1 = (r + Gamma2 - 1) / (2 * Gamma2);  // a multiply, not a division
  std::int32_t r0 = r - r1 * 2 * Gamma2;
  // r - r0 = q - 1: r1 becomes 0 and r0 one less.
  std::int32_t wrap = -static_cast<std::int32_t>(static_cast<std::uint32_t>((r1 ^ kTop) - 1) >> 31);
  r1 &= ~wrap;
  r0 -= wrap & 1;
  return {r1, r0};
}

std::int32_t high_bits(std::int32_t r) { return decompose<kGamma2>(r).high; }

template <std::int32_t Gamma2>
std::int32_t use_hint(bool hint, std::int32_t r) {
  constexpr std::int32_t m = (kQ - 1) / (2 * Gamma2);
  auto [r1, r0] = decompose<Gamma2>(r);
  if (!hint) return r1;
  // With gamma2 = (q - 1) / 32, m is 16: r1 = 15 with r0 > 0 moves to 0, and r1 = 0 with r0 <= 0
  // moves to 15.
  return r0 > 0 ? (r1 + 1) % m : (r1 - 1 + m) % m;
}

bool norm_at_least(const Poly& p, std::int32_t bound) {
  // Which coefficient exceeds the bound says nothing about the secret: each
  // is independently uniform given the rejection.
  for (auto c : p) {
    // Branch-free absolute value: for negative c the mask selects 2c, e.g. c = -5 gives -5 - (-10)
    // = 5.
    std::int32_t a = c - ((c >> 31) & (2 * c));
    if (a >= bound) return true;
  }
  return false;
}

struct SecretKeyParts {
  // The three pointers point into the secret key, which must outlive this struct; only the
  // unpacked polynomials are wiped on destruction.
  const std::uint8_t* rho;
  const std::uint8_t* key;
  const std::uint8_t* tr;
  VecL s1;
  VecK s2, t0;
  ~SecretKeyParts() {
    wipe(&s1, sizeof s1);
    wipe(&s2, sizeof s2);
    wipe(&t0, sizeof t0);
  }
};

void decode_secret_key(const MlDsaSecretKey& sk, SecretKeyParts& out) {
  // Layout: rho (32), key (32) and tr (64), then 5 s1 and 6 s2 polynomials of 128 bytes each and 6
  // t0 polynomials of 416 bytes each, 4032 bytes in all.
  const std::uint8_t* p = sk.data();
  out.rho = p;
  out.key = p + 32;
  out.tr = p + 64;
  p += 128;
  for (auto& s : out.s1) unpack_offset(p, kEta, 4, s), p += kEtaBytes;
  for (auto& s : out.s2) unpack_offset(p, kEta, 4, s), p += kEtaBytes;
  for (auto& t : out.t0) unpack_offset(p, 1 << (kD - 1), kD, t), p += kT0Bytes;
}

void encode_w1(const VecK& w1, std::uint8_t* out) {
  for (int i = 0; i < kK; ++i) {
    std::uint32_t v[kN];
    // For this gamma2 the high bits in w1 lie in 0..15, so 4 bits each suffice.
    for (int j = 0; j < kN; ++j) v[j] = static_cast<std::uint32_t>(w1[i][j]);
    pack_bits(v, kN, 4, out + kW1Bytes * i);
  }
}

// c-tilde = H(mu, w1Encode(w1), 48).
void commitment_hash(const std::uint8_t* mu, const VecK& w1, std::uint8_t* c_tilde) {
  std::uint8_t packed[kW1Bytes * kK];
  encode_w1(w1, packed);
  Keccak h = shake256();
  h.absorb({mu, 64});
  h.absorb(packed);
  h.squeeze({c_tilde, kCTildeBytes});
}

void message_hash(const std::uint8_t* tr, ByteView message_rep, std::uint8_t* mu) {
  // mu is 64 bytes of SHAKE256 over tr and the message representative; signing and verification
  // derive it the same way.
  Keccak h = shake256();
  h.absorb({tr, 64});
  h.absorb(message_rep);
  h.squeeze({mu, 64});
}

}  // namespace

const char* mldsa_verdict_message(MlDsaVerdict verdict) {
  switch (verdict) {
    case MlDsaVerdict::valid:
      return "";
    case MlDsaVerdict::invalid_pubkey:
      return "invalid pubkey";
    case MlDsaVerdict::invalid_signature:
      return "invalid signature";
    case MlDsaVerdict::signature_invalid:
      return "signature invalid";
  }
  return "";
}

MlDsaSplit mldsa_power2round(std::int32_t r) {
  // Rounds r / 2^13 to the nearest integer with halves going down, so r0 lies in (-4096, 4096]: r
  // = 4096 gives (0, 4096), and r = 4097 gives (1, -4095).
  std::int32_t r1 = (r + (1 << (kD - 1)) - 1) >> kD;
  return {r1, r - (r1 << kD)};
}

MlDsaSplit mldsa_decompose(std::int32_t r, std::int32_t gamma2) {
  // Only (q - 1) / 88 selects the smaller gamma2; every other value uses (q - 1) / 32.
  return gamma2 == (kQ - 1) / 88 ? decompose<(kQ - 1) / 88>(r) : decompose<(kQ - 1) / 32>(r);
}

std::int32_t mldsa_use_hint(bool hint, std::int32_t r, std::int32_t gamma2) {
  return gamma2 == (kQ - 1) / 88 ? use_hint<(kQ - 1) / 88>(hint, r)
                                 : use_hint<(kQ - 1) / 32>(hint, r);
}

MlDsaKeys mldsa_keygen_internal(const Bytes32& seed) {
  std::uint8_t expanded[128];
  {
    // The seed and then the bytes k and l are absorbed; the 128-byte output splits into rho (32),
    // rho' (64) and key (32).
    Keccak h = shake256();
    h.absorb(seed);
    const std::uint8_t kl[2] = {kK, kL};
    h.absorb(kl);
    h.squeeze(expanded);
  }
  const std::uint8_t* rho = expanded;
  const std::uint8_t* rho_prime = expanded + 32;
  const std::uint8_t* key = expanded + 96;

  Matrix a;
  expand_a(rho, a);
  VecL s1, s1_hat;
  VecK s2, t;
  for (int r = 0; r < kL; ++r) rej_bounded_poly(rho_prime, static_cast<std::uint16_t>(r), s1[r]);
  for (int r = 0; r < kK; ++r)
    rej_bounded_poly(rho_prime, static_cast<std::uint16_t>(r + kL), s2[r]);
  s1_hat = s1;
  for (auto& p : s1_hat) ntt(p);
  matrix_multiply(t, a, s1_hat);

  MlDsaKeys keys;
  std::uint8_t* pk = keys.public_key.data();
  std::uint8_t* sk = keys.secret_key.data();
  std::memcpy(pk, rho, 32);
  VecK t0;
  for (int i = 0; i < kK; ++i) {
    inverse_ntt(t[i]);
    std::uint32_t t1[kN];
    for (int j = 0; j < kN; ++j) {
      // Adding s2 and freezing puts the value in [0, q) for power2round; the largest value, q - 1,
      // gives t1 = 1023, so 10 bits hold it.
      auto [high, low] = mldsa_power2round(freeze(t[i][j] + s2[i][j]));
      t1[j] = static_cast<std::uint32_t>(high);
      t0[i][j] = low;
    }
    // The public key is rho followed by six packed t1 rows: 32 + 6 * 320 = 1952 bytes.
    pack_bits(t1, kN, 10, pk + 32 + kT1Bytes * i);
  }
  std::uint8_t tr[64];
  {
    Keccak h = shake256();
    // tr hashes the whole packed public key, so every t1 row must be packed before this.
    h.absorb(keys.public_key);
    h.squeeze(tr);
  }
  std::memcpy(sk, rho, 32);
  std::memcpy(sk + 32, key, 32);
  std::memcpy(sk + 64, tr, 64);
  std::uint8_t* p = sk + 128;
  for (auto& s : s1) pack_offset(s, kEta, 4, p), p += kEtaBytes;
  for (auto& s : s2) pack_offset(s, kEta, 4, p), p += kEtaBytes;
  for (auto& s : t0) pack_offset(s, 1 << (kD - 1), kD, p), p += kT0Bytes;

  wipe(expanded, sizeof expanded);
  wipe(&s1, sizeof s1);
  wipe(&s1_hat, sizeof s1_hat);
  wipe(&s2, sizeof s2);
  wipe(&t0, sizeof t0);
  return keys;
}

MlDsaSignature mldsa_sign_internal(const MlDsaSecretKey& sk, ByteView message_rep,
                                   const Bytes32& rnd) {
  SecretKeyParts parts;
  decode_secret_key(sk, parts);
  // The secrets move to the NTT domain once here, and every attempt of the loop below reuses them.
  VecL s1_hat = parts.s1;
  VecK s2_hat = parts.s2, t0_hat = parts.t0;
  for (auto& p : s1_hat) ntt(p);
  for (auto& p : s2_hat) ntt(p);
  for (auto& p : t0_hat) ntt(p);
  Matrix a;
  expand_a(parts.rho, a);

  std::uint8_t mu[64];
  message_hash(parts.tr, message_rep, mu);
  std::uint8_t rho2[64];
  {
    // rho2 = SHAKE256(key, rnd, mu) seeds the masks; with a fixed rnd the signature depends only
    // on the key and the message.
    Keccak h = shake256();
    h.absorb({parts.key, 32});
    h.absorb(rnd);
    h.absorb(mu);
    h.squeeze(rho2);
  }

  MlDsaSignature sig{};
  VecL y, z;
  VecK w, w1, cs2, ct0;
  Poly c;
  // Each attempt advances kappa by l, so every mask polynomial uses a fresh nonce. The loop has no
  // bound and ends only when a candidate passes every check.
  for (int kappa = 0;; kappa += kL) {
    expand_mask(rho2, kappa, y);
    z = y;
    for (auto& p : z) ntt(p);
    matrix_multiply(w, a, z);
    for (int i = 0; i < kK; ++i) {
      inverse_ntt(w[i]);
      for (int j = 0; j < kN; ++j) {
        w[i][j] = freeze(w[i][j]);
        w1[i][j] = high_bits(w[i][j]);
      }
    }
    // The commitment hash is written straight into the first 48 bytes of sig, where it stays if
    // this attempt is accepted.
    commitment_hash(mu, w1, sig.data());
    sample_in_ball(sig.data(), c);
    ntt(c);

    bool rejected = false;
    for (int i = 0; i < kL && !rejected; ++i) {
      pointwise(z[i], c, s1_hat[i]);
      inverse_ntt(z[i]);
      // z = y + c s1, centred by reduce32; any coefficient of magnitude at least gamma1 - beta
      // rejects the attempt.
      for (int j = 0; j < kN; ++j) z[i][j] = reduce32(z[i][j] + y[i][j]);
      rejected = norm_at_least(z[i], kGamma1 - kBeta);
    }
    // r0 = LowBits(w - cs2); w - cs2 is kept for the hint.
    for (int i = 0; i < kK && !rejected; ++i) {
      pointwise(cs2[i], c, s2_hat[i]);
      inverse_ntt(cs2[i]);
      Poly r0;
      for (int j = 0; j < kN; ++j) {
        // cs2 now holds w - c s2 in [0, q) for the hint step; its low bits must stay below gamma2
        // - beta.
        cs2[i][j] = freeze(w[i][j] - reduce32(cs2[i][j]));
        r0[j] = decompose<kGamma2>(cs2[i][j]).low;
      }
      rejected = norm_at_least(r0, kGamma2 - kBeta);
    }
    if (rejected) continue;

    // h = MakeHint(-ct0, w - cs2 + ct0): do the high bits move when ct0 is added?
    int ones = 0;
    VecK hint;
    for (int i = 0; i < kK && !rejected; ++i) {
      pointwise(ct0[i], c, t0_hat[i]);
      inverse_ntt(ct0[i]);
      reduce(ct0[i]);
      rejected = norm_at_least(ct0[i], kGamma2);
      for (int j = 0; j < kN; ++j) {
        std::int32_t before = high_bits(cs2[i][j]);
        std::int32_t after = high_bits(freeze(cs2[i][j] + ct0[i][j]));
        hint[i][j] = static_cast<std::int32_t>(
            static_cast<std::uint32_t>((before ^ after) | -(before ^ after)) >> 31);
        ones += hint[i][j];
      }
    }
    // Also rejects when c t0 reaches gamma2, or when more than omega = 55 hints are set, since the
    // encoding has 55 position slots.
    if (rejected || ones > kOmega) continue;

    std::uint8_t* p = sig.data() + kCTildeBytes;
    for (auto& zi : z) pack_offset(zi, kGamma1, 20, p), p += kZBytes;
    int index = 0;
    for (int i = 0; i < kK; ++i) {
      for (int j = 0; j < kN; ++j)
        if (hint[i][j]) p[index++] = static_cast<std::uint8_t>(j);
      p[kOmega + i] = static_cast<std::uint8_t>(index);
    }
    break;
  }
  wipe(mu, sizeof mu);
  wipe(rho2, sizeof rho2);
  wipe(&y, sizeof y);
  wipe(&s1_hat, sizeof s1_hat);
  wipe(&s2_hat, sizeof s2_hat);
  wipe(&t0_hat, sizeof t0_hat);
  wipe(&cs2, sizeof cs2);
  wipe(&ct0, sizeof ct0);
  wipe(&w, sizeof w);
  return sig;
}

MlDsaVerdict mldsa_verify_internal(ByteView pk, ByteView message_rep, ByteView sig) {
  // The length checks come first, so every later read stays inside pk and sig.
  if (pk.size() != kMlDsaPublicKeySize) return MlDsaVerdict::invalid_pubkey;
  if (sig.size() != kMlDsaSignatureSize) return MlDsaVerdict::invalid_signature;

  const std::uint8_t* c_tilde = sig.data();
  VecL z;
  const std::uint8_t* p = sig.data() + kCTildeBytes;
  for (auto& zi : z) {
    unpack_offset(p, kGamma1, 20, zi);
    p += kZBytes;
    // A z coefficient at or above gamma1 - beta rejects the signature before any matrix expansion
    // or hashing.
    if (norm_at_least(zi, kGamma1 - kBeta)) return MlDsaVerdict::invalid_signature;
  }
  // HintBitUnpack: indexes strictly increasing within a row, counts
  // non-decreasing and at most omega, unused slots zero.
  VecK hint{};
  int index = 0;
  for (int i = 0; i < kK; ++i) {
    int end = p[kOmega + i];
    // end is the running count after row i; a count that falls or passes omega rejects.
    if (end < index || end > kOmega) return MlDsaVerdict::invalid_signature;
    for (int first = index; index < end; ++index) {
      // Positions must rise strictly within a row, so each hint set has one encoding; a byte
      // position always indexes inside the 256 entries.
      if (index > first && p[index - 1] >= p[index]) return MlDsaVerdict::invalid_signature;
      hint[i][p[index]] = 1;
    }
  }
  // Slots past the last used position must be zero.
  for (int i = index; i < kOmega; ++i)
    if (p[i] != 0) return MlDsaVerdict::invalid_signature;

  Matrix a;
  expand_a(pk.data(), a);
  std::uint8_t tr[64], mu[64];
  {
    Keccak h = shake256();
    h.absorb(pk);
    h.squeeze(tr);
  }
  message_hash(tr, message_rep, mu);
  Poly c;
  sample_in_ball(c_tilde, c);
  ntt(c);

  for (auto& zi : z) ntt(zi);
  VecK w;
  matrix_multiply(w, a, z);
  VecK w1;
  for (int i = 0; i < kK; ++i) {
    std::uint32_t raw[kN];
    unpack_bits(pk.data() + 32 + kT1Bytes * i, kN, 10, raw);
    Poly t1;
    // t1 is scaled by 2^13 before the NTT. The difference w - c t1 is then passed through
    // reduce32, because it can exceed the magnitude inverse_ntt accepts.
    for (int j = 0; j < kN; ++j) t1[j] = static_cast<std::int32_t>(raw[j]) << kD;
    ntt(t1);
    Poly ct1;
    pointwise(ct1, c, t1);
    for (int j = 0; j < kN; ++j) w[i][j] = reduce32(w[i][j] - ct1[j]);
    inverse_ntt(w[i]);
    // freeze puts each coefficient in [0, q), the range use_hint decomposes.
    for (int j = 0; j < kN; ++j) w1[i][j] = use_hint<kGamma2>(hint[i][j] != 0, freeze(w[i][j]));
  }
  std::uint8_t c_again[kCTildeBytes];
  commitment_hash(mu, w1, c_again);
  // The verdict is valid only when the recomputed commitment hash equals the one stored in the
  // signature.
  return std::memcmp(c_again, c_tilde, kCTildeBytes) == 0 ? MlDsaVerdict::valid
                                                          : MlDsaVerdict::signature_invalid;
}

std::optional<Bytes> mldsa_message_rep(ByteView message, ByteView context) {
  // The context length is stored in one byte, so a context longer than 255 bytes is refused. The
  // representative is the byte 0, the length, the context, then the message.
  if (context.size() > 255) return std::nullopt;
  Bytes rep;
  rep.reserve(2 + context.size() + message.size());
  rep.push_back(0);
  rep.push_back(static_cast<std::uint8_t>(context.size()));
  rep.insert(rep.end(), context.begin(), context.end());
  rep.insert(rep.end(), message.begin(), message.end());
  return rep;
}

}  // namespace kest::crypto
