// The text of a received line. Lines are made on the network threads and
// freed on the script thread; from malloc's per-thread arenas, long ones
// would leave each reader's arena holding memory that it never gives back,
// so a buffer that reaches kMappedLineBytes moves to a mapping of its own.
// Fresh pages cost a fault each, so mappings freed by lines of one network
// state wait in that state's LinePool, up to a bound, for the next long
// lines; beyond it they are unmapped and the memory goes back at once.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kest::net {

inline constexpr std::size_t kMappedLineBytes = std::size_t{64} << 10;
inline constexpr std::size_t kLinePoolBytes = std::size_t{16} << 20;

// Mappings of the sizes long lines grow through (powers of two from
// kMappedLineBytes), their pages already in memory.
class LinePool {
 public:
  explicit LinePool(std::size_t limit = kLinePoolBytes) : limit_(limit) {}
  ~LinePool();
  LinePool(const LinePool&) = delete;
  LinePool& operator=(const LinePool&) = delete;

  // A mapping of `bytes`, or null when none waits.
  void* take(std::size_t bytes);
  // Keeps the mapping (true) unless that would pass the bound; the caller
  // unmaps what is not kept.
  bool keep(void* mapping, std::size_t bytes);
  std::size_t held() const;

 private:
  static constexpr std::size_t kSizes = 12;  // 64 KiB to 128 MiB
  static std::size_t size_index(std::size_t bytes);

  mutable std::mutex mutex_;
  std::array<std::vector<void*>, kSizes> free_;
  std::size_t held_ = 0;
  const std::size_t limit_;
};

class LineText {
 public:
  LineText() = default;
  // Mappings come from and go back to `pool`.
  explicit LineText(std::shared_ptr<LinePool> pool) : pool_(std::move(pool)) {}
  explicit LineText(std::string_view text) { append(text.data(), text.size()); }
  LineText(const LineText& other) : LineText(std::string_view(other)) {}
  LineText& operator=(const LineText& other);
  // The text moves and the line moved from keeps its pool for the next
  // text. Only a text in a mapping takes the pool along, to give the mapping
  // back: a short line moves without touching the pool's shared count, which
  // the reader and the script thread would otherwise pass back and forth for
  // every line.
  LineText(LineText&& other) noexcept
      : data_(other.data_),
        size_(other.size_),
        capacity_(other.capacity_),
        pool_(other.mapped() ? other.pool_ : nullptr) {
    other.forget();
  }
  LineText& operator=(LineText&& other) noexcept;
  ~LineText() {
    if (data_ != nullptr) release();
  }

  const char* data() const { return data_ != nullptr ? data_ : ""; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool mapped() const { return capacity_ >= kMappedLineBytes; }
  operator std::string_view() const { return {data(), size_}; }
  friend bool operator==(const LineText& text, std::string_view other) {
    return std::string_view(text) == other;
  }

  // Keeps the buffer.
  void clear() { size_ = 0; }
  // Throws std::bad_alloc when no memory is left.
  void append(const char* bytes, std::size_t count);
  // Only shortens: `count` past the size is ignored.
  void truncate(std::size_t count) {
    if (count < size_) size_ = count;
  }

 private:
  void grow(std::size_t needed);
  void* new_mapping(std::size_t bytes);
  void free_mapping(void* mapping, std::size_t bytes) noexcept;
  void release() noexcept;
  // Drops the text without freeing it (it moved elsewhere).
  void forget() noexcept {
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::shared_ptr<LinePool> pool_;
};

}  // namespace kest::net
