#include "runtime/jit_abi/jit_cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"

namespace kest::cells {
namespace {

constexpr std::uintptr_t kSlabSize = std::uintptr_t{1} << 20;
constexpr std::uintptr_t kSlotSize = 32;
constexpr std::uintptr_t kPayloadOffset = 8;
constexpr std::size_t kSlotsPerSlab = kSlabSize / kSlotSize;
constexpr std::uint32_t kMagic = 0x4C4C4543;  // "CELL"
constexpr std::uint8_t kLive = 1;
constexpr std::uint8_t kPinned = 2;
constexpr std::uint8_t kMarked = 4;
// A collection runs once as many cells were made since the last one as
// survived it, and at least this many.
constexpr std::size_t kMinThreshold = std::size_t{1} << 16;
// Likewise for the bytes held by cells made (or grown) since the last
// collection: as many as survived it, and at least this many. A few long
// texts or big lists would otherwise pile up far beyond the cell count's
// notice.
constexpr std::size_t kMinByteThreshold = std::size_t{8} << 20;
// Completely empty slabs kept after a sweep instead of being returned.
constexpr std::size_t kSpareSlabs = 1;

struct CellHeader {
  std::uint32_t magic;
  CellKind kind;
  std::uint8_t flags;
  std::uint16_t unused;
};

struct Slot {
  CellHeader header;
  union {
    TextRecord text;
    alignas(Value) unsigned char value[sizeof(Value)];
    Slot* next_free;
  };
};
static_assert(sizeof(Slot) == kSlotSize);
static_assert(offsetof(Slot, text) == kPayloadOffset);
static_assert(sizeof(Value) <= sizeof(TextRecord));

Value* value_of(Slot* s) { return std::launder(reinterpret_cast<Value*>(s->value)); }

// Roughly the memory a list or box value holds: its items, or its payload
// (the text or items of that). Constant time: nested values are not visited.
std::size_t estimated_bytes(const Value& v) {
  if (v.is_list()) return v.items().size() * sizeof(Value);
  if (v.kind() == ValueKind::Ok || v.kind() == ValueKind::Err) {
    const Value& inner = v.inner();
    if (inner.is_str()) return sizeof(Value) + inner.text().size();
    if (inner.is_list()) return sizeof(Value) + inner.items().size() * sizeof(Value);
  }
  return sizeof(Value);
}
std::uint64_t payload_address(Slot* s) {
  return reinterpret_cast<std::uintptr_t>(s) + kPayloadOffset;
}

struct SlabFree {
  void operator()(Slot* p) const { std::free(p); }
};
using SlabPtr = std::unique_ptr<Slot[], SlabFree>;

// The addresses of the slabs held: an open-addressing hash set, rebuilt
// whenever a slab comes or goes (rare), so a lookup is a multiply and a probe.
class SlabRegistry {
 public:
  bool contains(std::uintptr_t base) const {
    if (table_.empty()) return false;
    for (std::size_t i = slot_of(base);; i = (i + 1) & mask_) {
      if (table_[i] == base) return true;
      if (table_[i] == 0) return false;
    }
  }

  void rebuild(const std::vector<SlabPtr>& slabs) {
    std::size_t capacity = 16;
    while (capacity < slabs.size() * 2) capacity *= 2;
    table_.assign(capacity, 0);
    mask_ = capacity - 1;
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
    for (const SlabPtr& slab : slabs) {
      auto base = reinterpret_cast<std::uintptr_t>(slab.get());
      std::size_t i = slot_of(base);
      while (table_[i] != 0) i = (i + 1) & mask_;
      table_[i] = base;
    }
  }

 private:
  std::size_t slot_of(std::uintptr_t base) const {
    return static_cast<std::size_t>(((base >> 20) * 0x9E3779B97F4A7C15ULL) >> shift_);
  }

  std::vector<std::uintptr_t> table_;
  std::size_t mask_ = 0;
  unsigned shift_ = 64;
};

[[noreturn]] void out_of_memory(std::size_t bytes) {
  jit_fatal(fmt::format("memory allocation of {} bytes failed", bytes));
}

class CellArena {
 public:
  static CellArena& get() {
    // Never destroyed: cells stay valid until the process ends.
    static CellArena& arena = *new CellArena;
    return arena;
  }

  std::uint64_t make(CellKind kind, std::size_t bytes = 0) {
    bytes_since_ += bytes;
    if ((since_ >= threshold_ || bytes_since_ >= byte_threshold_) && collecting_here()) {
      collect_locked();
    }
    if (free_ == nullptr) add_slab();
    Slot* s = free_;
    free_ = s->next_free;
    s->header = CellHeader{kMagic, kind, kLive, 0};
    ++live_;
    ++since_;
    return payload_address(s);
  }

  Slot* find(std::uint64_t address) const {
    if ((address & 7) != 0 || address < lowest_ || address >= highest_) return nullptr;
    std::uintptr_t base = address & ~(kSlabSize - 1);
    if ((address - base) % kSlotSize != kPayloadOffset || !registry_.contains(base)) return nullptr;
    auto* s = reinterpret_cast<Slot*>(address - kPayloadOffset);
    if (s->header.magic != kMagic || (s->header.flags & kLive) == 0) return nullptr;
    return s;
  }

  void release(Slot* s) {
    destroy(s);
    s->next_free = free_;
    free_ = s;
  }

  void pin(Slot* s) {
    if ((s->header.flags & kPinned) != 0) return;
    s->header.flags |= kPinned;
    ++pinned_;
  }

  void note_growth(std::size_t bytes) { bytes_since_ += bytes; }

  void collect_if_here() {
    if (collecting_here()) collect_locked();
  }

  CellStats stats() const { return CellStats{live_, pinned_, slabs_.size(), collections_}; }

  bool set_stack_base(const void* base) {
    if (stack_base_ != nullptr) return false;
    stack_base_ = base;
    stack_thread_ = std::this_thread::get_id();
    return true;
  }

  void clear_stack_base() { stack_base_ = nullptr; }

  // Held by every caller of the members above.
  std::mutex mutex;

 private:
  bool collecting_here() const {
    return stack_base_ != nullptr && std::this_thread::get_id() == stack_thread_;
  }

  void add_slab() {
    SlabPtr slab(static_cast<Slot*>(std::aligned_alloc(kSlabSize, kSlabSize)));
    if (!slab) out_of_memory(kSlabSize);
    std::memset(static_cast<void*>(slab.get()), 0, kSlabSize);
    for (std::size_t i = kSlotsPerSlab; i-- > 0;) {
      slab[i].next_free = free_;
      free_ = &slab[i];
    }
    slabs_.push_back(std::move(slab));
    update_registry();
  }

  void update_registry() {
    registry_.rebuild(slabs_);
    lowest_ = UINTPTR_MAX;
    highest_ = 0;
    for (const SlabPtr& slab : slabs_) {
      auto base = reinterpret_cast<std::uintptr_t>(slab.get());
      lowest_ = std::min(lowest_, base);
      highest_ = std::max(highest_, base + kSlabSize);
    }
  }

  void destroy(Slot* s) {
    if (s->header.kind == CellKind::Text) {
      std::free(s->text.bytes);
    } else {
      value_of(s)->~Value();
    }
    s->header.flags = 0;
    --live_;
  }

  void mark_word(std::uint64_t w) {
    if ((w >> 56) == JitValue::kTopByte) {
      auto tag = static_cast<std::uint8_t>(w >> 48);
      if (tag != JitValue::kTagText && tag != JitValue::kTagList && tag != JitValue::kTagOk &&
          tag != JitValue::kTagErr)
        return;
      w &= 0x0000'FFFF'FFFF'FFFFULL;
    }
    // Raw cell addresses count too: runtime code and kernel calls hold them.
    if (Slot* s = find(w)) s->header.flags |= kMarked;
  }

  // Marks from the caller's frames up to the stack base; the registers were
  // spilled by the caller. Reads other frames' memory on purpose.
  __attribute__((noinline, no_sanitize_address)) void mark_stack() {
    auto lo = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    auto hi = reinterpret_cast<std::uintptr_t>(stack_base_) & ~std::uintptr_t{7};
    for (std::uintptr_t p = (lo + 7) & ~std::uintptr_t{7}; p < hi; p += 8) {
      mark_word(*reinterpret_cast<const volatile std::uint64_t*>(p));
    }
  }

  __attribute__((noinline)) void collect_locked() {
    // Call-saved registers may hold the only copy of a word of compiled code.
    __builtin_unwind_init();
    mark_stack();
    sweep();
    ++collections_;
    since_ = 0;
    bytes_since_ = 0;
    threshold_ = std::max(kMinThreshold, live_);
    byte_threshold_ = std::max(kMinByteThreshold, live_bytes_);
  }

  void sweep() {
    free_ = nullptr;
    live_bytes_ = 0;
    std::size_t spare = 0;
    for (auto it = slabs_.begin(); it != slabs_.end();) {
      Slot* slots = it->get();
      std::size_t kept = 0;
      for (std::size_t i = 0; i < kSlotsPerSlab; ++i) {
        Slot& s = slots[i];
        if ((s.header.flags & kLive) == 0) continue;
        if ((s.header.flags & (kMarked | kPinned)) != 0) {
          s.header.flags &= static_cast<std::uint8_t>(~kMarked);
          live_bytes_ +=
              s.header.kind == CellKind::Text ? s.text.capacity : estimated_bytes(*value_of(&s));
          ++kept;
        } else {
          destroy(&s);
        }
      }
      if (kept == 0 && spare++ >= kSpareSlabs) {
        it = slabs_.erase(it);
        continue;
      }
      for (std::size_t i = kSlotsPerSlab; i-- > 0;) {
        if ((slots[i].header.flags & kLive) != 0) continue;
        slots[i].next_free = free_;
        free_ = &slots[i];
      }
      ++it;
    }
    update_registry();
  }

  std::vector<SlabPtr> slabs_;
  SlabRegistry registry_;
  Slot* free_ = nullptr;
  std::size_t threshold_ = kMinThreshold;
  std::size_t live_ = 0;
  std::size_t pinned_ = 0;
  std::size_t collections_ = 0;
  const void* stack_base_ = nullptr;
  std::thread::id stack_thread_;
  std::size_t since_ = 0;
  std::size_t bytes_since_ = 0;
  std::size_t byte_threshold_ = kMinByteThreshold;
  std::size_t live_bytes_ = 0;
  std::uintptr_t lowest_ = UINTPTR_MAX;
  std::uintptr_t highest_ = 0;
};

}  // namespace

std::uint64_t new_text(std::string_view text) noexcept { return new_text_joined(text, {}); }

std::uint64_t new_text_joined(std::string_view head, std::string_view tail) noexcept {
  // The bytes are copied before the arena may collect: head or tail may be
  // the bytes of a cell that nothing else holds.
  const std::size_t size = head.size() + tail.size();
  char* bytes = nullptr;
  if (size != 0) {
    bytes = static_cast<char*>(std::malloc(size));
    if (bytes == nullptr) out_of_memory(size);
    if (!head.empty()) std::memcpy(bytes, head.data(), head.size());
    if (!tail.empty()) std::memcpy(bytes + head.size(), tail.data(), tail.size());
  }
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  std::uint64_t address = arena.make(CellKind::Text, size);
  auto* record = reinterpret_cast<TextRecord*>(address);
  *record = TextRecord{size, bytes, size};
  return address;
}

std::uint64_t new_value(CellKind kind, Value v) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  std::uint64_t address = arena.make(kind, estimated_bytes(v));
  new (reinterpret_cast<void*>(address)) Value(std::move(v));
  return address;
}

void pin(std::uint64_t address) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  if (Slot* s = arena.find(address)) arena.pin(s);
}

const TextRecord* find_text(std::uint64_t address) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  Slot* s = arena.find(address);
  return s != nullptr && s->header.kind == CellKind::Text ? &s->text : nullptr;
}

Value* find_value(CellKind kind, std::uint64_t address) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  Slot* s = arena.find(address);
  return s != nullptr && s->header.kind == kind ? value_of(s) : nullptr;
}

bool free_cell(CellKind kind, std::uint64_t address) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  Slot* s = arena.find(address);
  if (s == nullptr || s->header.kind != kind || (s->header.flags & kPinned) != 0) return false;
  arena.release(s);
  return true;
}

void note_growth(std::size_t bytes) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  arena.note_growth(bytes);
}

void collect() noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  arena.collect_if_here();
}

CellStats stats() noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  return arena.stats();
}

bool set_stack_base(const void* base) noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  return arena.set_stack_base(base);
}

void clear_stack_base() noexcept {
  auto& arena = CellArena::get();
  std::lock_guard lock(arena.mutex);
  arena.clear_stack_base();
}

}  // namespace kest::cells
