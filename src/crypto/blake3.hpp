// BLAKE3: the plain hash and the keyed hash, both with the default 32-byte
// output. The hasher takes input in pieces, so a large file can be hashed
// without holding it in memory.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kest::crypto {

using Blake3Digest = std::array<std::uint8_t, 32>;
using Blake3Key = std::array<std::uint8_t, 32>;

class Blake3Hasher {
 public:
  Blake3Hasher();                               // plain hash
  explicit Blake3Hasher(const Blake3Key& key);  // keyed hash

  void update(std::string_view bytes);
  // The digest of everything given so far; the hasher stays usable.
  Blake3Digest finalize() const;

 private:
  using Words = std::array<std::uint32_t, 8>;

  // The chunk being filled: its chaining value, the partial block and counts.
  struct ChunkState {
    Words cv{};
    std::uint64_t counter = 0;
    std::array<std::uint8_t, 64> block{};
    std::size_t block_len = 0;
    std::size_t blocks_done = 0;
    std::size_t bytes() const { return blocks_done * 64 + block_len; }
  };

  void start_chunk(std::uint64_t counter);
  void add_chunk_cv(Words cv, std::uint64_t total_chunks);

  Words key_;
  std::uint32_t flags_;
  ChunkState chunk_;
  // Chaining values of finished subtrees, one per set bit of the chunk count.
  std::vector<Words> stack_;
};

Blake3Digest blake3_digest(std::string_view bytes);
Blake3Digest blake3_keyed_digest(const Blake3Key& key, std::string_view bytes);

}  // namespace kest::crypto
