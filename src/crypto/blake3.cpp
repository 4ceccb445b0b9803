/*
 * Computes BLAKE3 digests, plain or keyed, over input fed in pieces. `update` cuts the bytes into
 * 64-byte blocks grouped in 1024-byte chunks, and compresses a full block or chunk only once more
 * input shows it is not the last. The chaining values of finished chunks are merged into a stack
 * of subtree roots. `finalize` compresses the pending block as a chunk end, folds the stack into
 * parent nodes from the newest entry back, and compresses the last node with the root flag,
 * leaving the hasher's state unchanged.
 */
#include "crypto/blake3.hpp"

#include <algorithm>
#include <cstring>

namespace kest::crypto {
namespace {

using Words = std::array<std::uint32_t, 8>;
using Block = std::array<std::uint32_t, 16>;

// Sixteen blocks make one chunk.
constexpr std::size_t kBlockBytes = 64;
constexpr std::size_t kChunkBytes = 1024;

// Domain flags of the compression function.
constexpr std::uint32_t kChunkStart = 1;
constexpr std::uint32_t kChunkEnd = 2;
constexpr std::uint32_t kParent = 4;
constexpr std::uint32_t kRoot = 8;
constexpr std::uint32_t kKeyedHash = 16;

// Serves as the key words of unkeyed hashing and as words 8 to 11 of every compression state.
constexpr Words kIv = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                       0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// The order in which message words are used in the next round.
constexpr std::array<std::size_t, 16> kPermutation = {2, 6,  3,  10, 7, 0,  4,  13,
                                                      1, 11, 12, 5,  9, 14, 15, 8};

// Called only with n of 7, 8, 12 or 16, so neither shift reaches 32.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Additions wrap modulo 2^32, as unsigned arithmetic does.
void mix(Block& v, std::size_t a, std::size_t b, std::size_t c, std::size_t d, std::uint32_t x,
         std::uint32_t y) {
  v[a] = v[a] + v[b] + x;
  v[d] = rotr(v[d] ^ v[a], 16);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 12);
  v[a] = v[a] + v[b] + y;
  v[d] = rotr(v[d] ^ v[a], 8);
  v[c] = v[c] + v[d];
  v[b] = rotr(v[b] ^ v[c], 7);
}

// Seven rounds over the 16-word state; returns the full 16-word output.
Block compress(const Words& cv, Block m, std::uint64_t counter, std::uint32_t block_len,
               std::uint32_t flags) {
  // State layout: words 0 to 7 are the chaining value, 8 to 11 the IV, 12 and 13 the low and high
  // halves of the counter, 14 the block length and 15 the flags.
  Block v = {cv[0],
             cv[1],
             cv[2],
             cv[3],
             cv[4],
             cv[5],
             cv[6],
             cv[7],
             kIv[0],
             kIv[1],
             kIv[2],
             kIv[3],
             static_cast<std::uint32_t>(counter),
             static_cast<std::uint32_t>(counter >> 32),
             block_len,
             flags};
  for (int round = 0; round < 7; ++round) {
    mix(v, 0, 4, 8, 12, m[0], m[1]);
    mix(v, 1, 5, 9, 13, m[2], m[3]);
    mix(v, 2, 6, 10, 14, m[4], m[5]);
    mix(v, 3, 7, 11, 15, m[6], m[7]);
    mix(v, 0, 5, 10, 15, m[8], m[9]);
    mix(v, 1, 6, 11, 12, m[10], m[11]);
    mix(v, 2, 7, 8, 13, m[12], m[13]);
    mix(v, 3, 4, 9, 14, m[14], m[15]);
    // The last round's permutation would never be read, so it is skipped.
    if (round < 6) {
      Block next;
      for (std::size_t i = 0; i < 16; ++i) next[i] = m[kPermutation[i]];
      m = next;
    }
  }
  // The first eight words become the next chaining value; the second half, folded with the input
  // value, completes the extended output.
  for (std::size_t i = 0; i < 8; ++i) {
    v[i] ^= v[i + 8];
    v[i + 8] ^= cv[i];
  }
  return v;
}

Words first_eight(const Block& b) {
  Words w;
  std::copy_n(b.begin(), 8, w.begin());
  return w;
}

// Little-endian words: bytes 01 02 03 04 give 0x04030201.
Block load_block(const std::uint8_t* bytes) {
  Block m;
  for (std::size_t i = 0; i < 16; ++i) {
    const std::uint8_t* p = bytes + 4 * i;
    m[i] = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  return m;
}

// The key bytes fill the front of a zeroed 64-byte block, and its first eight words become the key
// words.
Words load_key(const Blake3Key& key) {
  std::array<std::uint8_t, 64> padded{};
  std::copy(key.begin(), key.end(), padded.begin());
  return first_eight(load_block(padded.data()));
}

// Only the first block of a chunk carries the start flag.
std::uint32_t chunk_start_flag(std::size_t blocks_done) {
  return blocks_done == 0 ? kChunkStart : 0;
}

// The last compression of a node, kept so that the root flag can be added.
struct NodeOutput {
  Words cv;
  Block block;
  std::uint64_t counter;
  std::uint32_t block_len;
  std::uint32_t flags;

  Words chaining_value() const {
    return first_eight(compress(cv, block, counter, block_len, flags));
  }
  // The root compression always uses counter 0, and its first eight words are written out
  // little-endian as the digest bytes.
  Blake3Digest root_digest() const {
    Block out = compress(cv, block, 0, block_len, flags | kRoot);
    Blake3Digest d;
    for (std::size_t i = 0; i < 8; ++i) {
      for (std::size_t k = 0; k < 4; ++k)
        d[4 * i + k] = static_cast<std::uint8_t>(out[i] >> (8 * k));
    }
    return d;
  }
};

// The parent block is the left chaining value followed by the right one, always a full 64 bytes
// with counter 0.
NodeOutput parent_output(const Words& left, const Words& right, const Words& key,
                         std::uint32_t flags) {
  Block b;
  std::copy(left.begin(), left.end(), b.begin());
  std::copy(right.begin(), right.end(), b.begin() + 8);
  return NodeOutput{key, b, 0, static_cast<std::uint32_t>(kBlockBytes), flags | kParent};
}

}  // namespace

Blake3Hasher::Blake3Hasher() : key_(kIv), flags_(0) { start_chunk(0); }

Blake3Hasher::Blake3Hasher(const Blake3Key& key) : key_(load_key(key)), flags_(kKeyedHash) {
  start_chunk(0);
}

void Blake3Hasher::start_chunk(std::uint64_t counter) {
  chunk_ = ChunkState{};
  chunk_.cv = key_;
  chunk_.counter = counter;
}

// Merges finished subtrees: after the n-th chunk, one merge per trailing zero
// bit of n. Only called when more input follows, so no merge is the root.
void Blake3Hasher::add_chunk_cv(Words cv, std::uint64_t total_chunks) {
  // The stack length equals the number of set bits in the chunk count. For example, at the fourth
  // chunk (binary 100) the stack holds [c01, c2], and two merges leave [c0123].
  while ((total_chunks & 1) == 0) {
    cv = parent_output(stack_.back(), cv, key_, flags_).chaining_value();
    stack_.pop_back();
    total_chunks >>= 1;
  }
  stack_.push_back(cv);
}

void Blake3Hasher::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // A full chunk is closed only now that more input is known to follow.
    if (chunk_.bytes() == kChunkBytes) {
      // The chunk's last block gets the end flag, and the counter is the chunk's index.
      NodeOutput out{chunk_.cv, load_block(chunk_.block.data()), chunk_.counter,
                     static_cast<std::uint32_t>(kBlockBytes),
                     flags_ | kChunkEnd | chunk_start_flag(chunk_.blocks_done)};
      // The number of chunks finished, this one included.
      std::uint64_t total = chunk_.counter + 1;
      add_chunk_cv(out.chaining_value(), total);
      start_chunk(total);
    }
    // Likewise a full block inside a chunk.
    if (chunk_.block_len == kBlockBytes) {
      chunk_.cv = first_eight(compress(chunk_.cv, load_block(chunk_.block.data()), chunk_.counter,
                                       static_cast<std::uint32_t>(kBlockBytes),
                                       flags_ | chunk_start_flag(chunk_.blocks_done)));
      // Counts the compressed blocks, so that later blocks of the chunk drop the start flag.
      ++chunk_.blocks_done;
      chunk_.block_len = 0;
    }
    // Fills the rest of the current block: with 40 bytes buffered and 100 left, 24 are taken.
    std::size_t take = std::min(left, kBlockBytes - chunk_.block_len);
    std::memcpy(chunk_.block.data() + chunk_.block_len, p, take);
    chunk_.block_len += take;
    p += take;
    left -= take;
  }
}

Blake3Digest Blake3Hasher::finalize() const {
  // The pending block is zero-padded, while `block_len` keeps its true length; empty input gives
  // one zero block of length 0 flagged as both chunk start and chunk end.
  std::array<std::uint8_t, 64> padded{};
  std::copy_n(chunk_.block.begin(), chunk_.block_len, padded.begin());
  NodeOutput out{chunk_.cv, load_block(padded.data()), chunk_.counter,
                 static_cast<std::uint32_t>(chunk_.block_len),
                 flags_ | kChunkEnd | chunk_start_flag(chunk_.blocks_done)};
  // Each stack entry is a left subtree of everything after it, so the newest entry merges first.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    out = parent_output(*it, out.chaining_value(), key_, flags_);
  }
  return out.root_digest();
}

// One-shot unkeyed digest.
Blake3Digest blake3_digest(std::string_view bytes) {
  Blake3Hasher h;
  h.update(bytes);
  return h.finalize();
}

// One-shot digest in keyed mode.
Blake3Digest blake3_keyed_digest(const Blake3Key& key, std::string_view bytes) {
  Blake3Hasher h(key);
  h.update(bytes);
  return h.finalize();
}

}  // namespace kest::crypto
