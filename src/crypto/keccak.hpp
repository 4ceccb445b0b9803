// Keccak sponge (FIPS 202) that absorbs and squeezes in any number of
// pieces: ML-KEM and ML-DSA read their extendable outputs a block at a time.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/bytes.hpp"

namespace kest::crypto {

class Keccak {
 public:
  // rate in bytes; suffix is the domain byte (0x06 SHA-3, 0x1f SHAKE).
  Keccak(std::size_t rate, std::uint8_t suffix) : rate_(rate), suffix_(suffix) {}
  Keccak(const Keccak&) = default;
  Keccak& operator=(const Keccak&) = default;
  ~Keccak() { wipe(state_.data(), sizeof state_); }

  void absorb(ByteView in);
  // The first call ends absorbing; later calls continue the output stream.
  void squeeze(std::span<std::uint8_t> out);
  std::size_t rate() const { return rate_; }

 private:
  void pad();

  std::array<std::uint64_t, 25> state_{};
  std::size_t rate_;
  std::size_t pos_ = 0;
  std::uint8_t suffix_;
  bool squeezing_ = false;
};

inline Keccak shake128() { return Keccak(168, 0x1f); }
inline Keccak shake256() { return Keccak(136, 0x1f); }

void keccak_f1600(std::array<std::uint64_t, 25>& a);

// One-shot forms used inside the engine.
Bytes32 sha3_256_of(ByteView in);
std::array<std::uint8_t, 64> sha3_512_of(ByteView in);

}  // namespace kest::crypto
