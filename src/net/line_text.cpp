#include "net/line_text.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kest::net {

LinePool::~LinePool() {
  for (std::size_t i = 0; i < kSizes; ++i) {
    for (void* mapping : free_[i]) ::munmap(mapping, kMappedLineBytes << i);
  }
}

std::size_t LinePool::size_index(std::size_t bytes) {
  if (bytes < kMappedLineBytes || !std::has_single_bit(bytes)) return kSizes;
  const auto index = static_cast<std::size_t>(std::countr_zero(bytes / kMappedLineBytes));
  return index < kSizes ? index : kSizes;
}

void* LinePool::take(std::size_t bytes) {
  const std::size_t index = size_index(bytes);
  if (index == kSizes) return nullptr;
  std::lock_guard lock(mutex_);
  if (free_[index].empty()) return nullptr;
  void* mapping = free_[index].back();
  free_[index].pop_back();
  held_ -= bytes;
  return mapping;
}

bool LinePool::keep(void* mapping, std::size_t bytes) {
  const std::size_t index = size_index(bytes);
  if (index == kSizes) return false;
  std::lock_guard lock(mutex_);
  if (bytes > limit_ - held_) return false;
  try {
    free_[index].push_back(mapping);
  } catch (...) {
    return false;
  }
  held_ += bytes;
  return true;
}

std::size_t LinePool::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

LineText& LineText::operator=(const LineText& other) {
  if (this != &other) {
    clear();
    append(other.data(), other.size());
  }
  return *this;
}

LineText& LineText::operator=(LineText&& other) noexcept {
  if (this != &other) {
    release();
    if (other.mapped()) pool_ = other.pool_;
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.forget();
  }
  return *this;
}

void LineText::append(const char* bytes, std::size_t count) {
  if (count == 0) return;
  if (count > capacity_ - size_) grow(size_ + count);
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
}

void* LineText::new_mapping(std::size_t bytes) {
  if (pool_) {
    if (void* mapping = pool_->take(bytes)) return mapping;
  }
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) throw std::bad_alloc();
  return mapping;
}

void LineText::free_mapping(void* mapping, std::size_t bytes) noexcept {
  if (pool_ && pool_->keep(mapping, bytes)) return;
  ::munmap(mapping, bytes);
}

void LineText::grow(std::size_t needed) {
  if (needed < size_ || needed > (std::size_t{1} << 62)) throw std::bad_alloc();  // overflow
  if (needed < kMappedLineBytes) {
    // On the heap a text starts at its exact size with a byte to spare, as a
    // standard string does: the script thread copies each line it takes
    // into such a string and frees the line, and a block of the same size
    // then comes straight back for the next copy. It grows in powers of two.
    const std::size_t capacity =
        capacity_ == 0 ? needed : std::min(std::bit_ceil(needed), kMappedLineBytes - 1);
    void* grown = std::realloc(data_, capacity + 1);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return;
  }
  std::size_t capacity = kMappedLineBytes;
  while (capacity < needed) capacity *= 2;  // powers of two: mappings are whole pages
  if (!mapped()) {
    void* mapping = new_mapping(capacity);
    if (size_ > 0) std::memcpy(mapping, data_, size_);
    std::free(data_);
    data_ = static_cast<char*>(mapping);
  } else if (void* pooled = pool_ ? pool_->take(capacity) : nullptr) {
    // Its pages are in memory: copying costs less than faulting fresh ones.
    std::memcpy(pooled, data_, size_);
    free_mapping(data_, capacity_);
    data_ = static_cast<char*>(pooled);
  } else {
    void* moved = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(moved);
  }
  capacity_ = capacity;
}

void LineText::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped()) {
    free_mapping(data_, capacity_);
  } else {
    std::free(data_);
  }
  forget();
}

}  // namespace kest::net
