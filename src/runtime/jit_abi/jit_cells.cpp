#include "runtime/jit_abi/jit_cells.hpp"

#include <fmt/format.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/jit_abi/jit_slot.hpp"
#include "runtime/jit_abi/jit_value.hpp"

// Sanitizer builds tell the leak checker where live cells are, and poison
// the payloads of free slots so that reading a freed cell is reported.
#if defined(__SANITIZE_ADDRESS__)
#define KEST_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_LEAK_CHECKED 1
#endif
#endif
#ifdef KEST_LEAK_CHECKED
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace kest::cells {

namespace detail {
std::atomic<bool> collection_due{false};
}  // namespace detail

namespace {

constexpr std::uintptr_t kSlabSize = std::uintptr_t{1} << 20;
constexpr std::uintptr_t kSlotSize = kCellSize;
constexpr std::uintptr_t kPayloadOffset = kCellHeaderSize;
constexpr std::size_t kSlotsPerSlab = kSlabSize / kSlotSize;
constexpr std::uint32_t kMagic = kCellMagic;
constexpr std::uint8_t kLive = kCellLive;
constexpr std::uint8_t kPinned = 2;
constexpr std::uint8_t kMarked = 4;
constexpr std::uint8_t kShared = kCellShared;
// Found live by kSightingsToAge minor collections or by a full one (or made
// while none could run): only a full collection looks at it again.
constexpr std::uint8_t kOld = 16;
// Seen by the minor collection under way; cleared when it ends.
constexpr std::uint8_t kSeen = 64;
// A cell found live by a minor collection stays young until this many have
// found it live (counted in its header). A word that lingers on the stack
// after the cell's last use (the last turn's value, a spilled temporary)
// names it at one collection more, or two when the cell was in use at the
// one before: then it is freed while it is still fresh, not kept with all
// it holds until a full collection, which for a long text that a loop
// replaces each turn means a copy or two of it beside the live one.
constexpr std::uint16_t kSightingsToAge = 3;
// Holds a value that another holder kept when the cell was made (an item or
// a global read), whose storage was counted where it was made.
constexpr std::uint8_t kBorrowed = 128;
// A minor collection runs once this many cells were made since the last
// collection, or as many as the stack words it read when the stack is deeper
// (so that scanning costs little beside making the cells): few enough that
// the slots, and the values they freed, are still in the processor's caches
// when they are taken again.
constexpr std::size_t kYoungCells = 128;
// Likewise for the bytes held by cells made (or grown) since the last
// collection, or this many for each stack word read: a few long texts or big
// lists would otherwise pile up beyond the cell count's notice, and storage
// freed within a few dozen kilobytes of being made is taken again from the
// allocator's caches rather than from memory gone cold.
constexpr std::size_t kYoungBytes = std::size_t{32} << 10;
constexpr std::size_t kYoungBytesPerStackWord = 64;
// Or, where the cells are big, this many times the biggest one made before
// the last collection, up to kYoungBigBytes: collecting after each big cell
// would pay the stack scan to free just one, where a few at a time cost
// little more memory beside what the cells themselves hold.
constexpr std::size_t kYoungBigCells = 4;
constexpr std::size_t kYoungBigBytes = std::size_t{512} << 10;
// A minor collection after a cell of this many bytes releases what the
// dead cells hold at once, instead of as the next cells are made.
constexpr std::size_t kDyingBigBytes = std::size_t{128} << 10;
// A full collection runs once as many cells survived minor collections
// since the last full one as survived that, and at least this many.
constexpr std::size_t kMinThreshold = std::size_t{1} << 16;
// Likewise for their bytes (and those of cells grown in place, and those
// that dead cells left to other holders).
constexpr std::size_t kMinByteThreshold = std::size_t{1} << 19;
// And at least this many bytes for each slot that the next full sweep will
// visit (of the slabs the last one kept), so that sweeping costs little
// beside making what it frees.
constexpr std::size_t kBytesPerSweptSlot = 128;
// Completely empty slabs kept after a sweep instead of being returned.
constexpr std::size_t kSpareSlabs = 1;

// The collection stress asked for in the environment: a full collection
// after every N cells made; 0 when off.
std::size_t stress_interval() {
  const char* text = std::getenv("KEST_GC_STRESS");
  if (text == nullptr || *text == 0) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (*end != 0 || text[0] == '-') return 0;
  return static_cast<std::size_t>(n);
}

struct CellHeader {
  std::uint32_t magic;
  CellKind kind;
  std::uint8_t flags;
  // A pinned text's constant number, from 1, or 0; for a cell that is not
  // pinned, how many minor collections found it live.
  std::uint16_t count;
};

struct Slot {
  CellHeader header;
  alignas(Value) unsigned char value[24];
};
static_assert(sizeof(Slot) == kSlotSize);
static_assert(offsetof(CellHeader, kind) == kCellKindOffset);
static_assert(offsetof(CellHeader, flags) == kCellFlagsOffset);
static_assert(offsetof(Slot, value) == kPayloadOffset);
static_assert(sizeof(Value) <= sizeof(Slot::value));

Value* value_of(Slot* s) { return std::launder(reinterpret_cast<Value*>(s->value)); }

// Roughly the memory a text, list or box value holds: its bytes, its items,
// or its payload (the text or items of that). Constant time: nested values
// are not visited.
std::size_t estimated_bytes(const Value& v) {
  if (v.is_str()) return v.text().capacity();
  if (v.is_list()) return v.items().size() * sizeof(Value);
  if (v.kind() == ValueKind::Ok || v.kind() == ValueKind::Err) {
    const Value& inner = v.inner();
    if (inner.is_str()) return sizeof(Value) + inner.text().size();
    if (inner.is_list()) return sizeof(Value) + inner.items().size() * sizeof(Value);
  }
  return sizeof(Value);
}
// The bytes of the storage that `v` holds alone, followed through nested
// values only while each is held by nothing else; without recursion. Texts
// and functions are counted where they are met: only the values that hold
// others wait in `todo`, a list that the caller keeps from one walk to the
// next.
std::size_t owned_bytes(const Value& v, std::vector<const Value*>& todo) {
  std::size_t bytes = 0;
  auto visit = [&](const Value& x) {
    if (!x.sole_holder()) return;
    switch (x.kind()) {
      case ValueKind::Str:
        bytes += sizeof(StrObj) + x.text().capacity();
        break;
      case ValueKind::Fn:
        bytes += sizeof(FnObj);
        break;
      default:
        todo.push_back(&x);
        break;
    }
  };
  todo.clear();
  visit(v);
  while (!todo.empty()) {
    const Value& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case ValueKind::List:
        bytes += sizeof(ListObj) + x.items().capacity() * sizeof(Value);
        for (const Value& item : x.items()) visit(item);
        break;
      case ValueKind::Ok:
      case ValueKind::Err:
        bytes += sizeof(BoxObj);
        visit(x.inner());
        break;
      case ValueKind::Struct: {
        const StructObj& s = x.strct();
        bytes += sizeof(StructObj) + s.name.capacity() +
                 s.fields.capacity() * sizeof(std::pair<std::string, Value>);
        for (const auto& field : s.fields) {
          bytes += field.first.capacity();
          visit(field.second);
        }
        break;
      }
      case ValueKind::Variant: {
        const VariantObj& var = x.var();
        bytes += sizeof(VariantObj) + var.enum_name.capacity() + var.variant.capacity() +
                 var.payload.capacity() * sizeof(Value);
        for (const Value& item : var.payload) visit(item);
        break;
      }
      case ValueKind::Str:
      case ValueKind::Fn:
      case ValueKind::Number:
      case ValueKind::Bool:
      case ValueKind::Unit:
        break;
    }
  }
  return bytes;
}

std::uint64_t payload_address(Slot* s) {
  return reinterpret_cast<std::uintptr_t>(s) + kPayloadOffset;
}

// The payload of a free slot may not be read; its header always may.
void poison_payload([[maybe_unused]] Slot* s) {
#ifdef KEST_LEAK_CHECKED
  ASAN_POISON_MEMORY_REGION(s->value, sizeof s->value);
#endif
}
void unpoison_payload([[maybe_unused]] Slot* s) {
#ifdef KEST_LEAK_CHECKED
  ASAN_UNPOISON_MEMORY_REGION(s->value, sizeof s->value);
#endif
}

[[noreturn]] void out_of_memory(std::size_t bytes) {
  jit_fatal(fmt::format("memory allocation of {} bytes failed", bytes));
}

// The address range that every slab is carved from: reserved once, readable
// and writable throughout, backed by memory only where touched. A slab that
// is given back has its pages dropped (they read as zeros again), so any
// address inside the range may be read, and a cell's header tells whether a
// live cell is there.
class Region {
 public:
  Region() {
    // Halved until the system grants it; only the slabs in use cost memory.
    for (std::size_t bytes = kRegionBytes; bytes >= kMinRegionBytes; bytes /= 2) {
      void* p = ::mmap(nullptr, bytes + kSlabSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) continue;
      mapping_ = p;
      mapped_ = bytes + kSlabSize;
      auto start = reinterpret_cast<std::uintptr_t>(p);
      base_ = (start + kSlabSize - 1) & ~(kSlabSize - 1);
      slabs_ = bytes / kSlabSize;
      return;
    }
    out_of_memory(kMinRegionBytes);
  }
  ~Region() { ::munmap(mapping_, mapped_); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  std::uintptr_t base() const { return base_; }
  std::size_t bytes() const { return slabs_ * kSlabSize; }
  std::size_t slab_count() const { return slabs_; }
  Slot* slab(std::size_t i) const { return reinterpret_cast<Slot*>(base_ + i * kSlabSize); }
  // Gives the slab's memory back; it reads as zeros from now on.
  void drop(Slot* slab) const {
    ::madvise(static_cast<void*>(slab), kSlabSize, MADV_DONTNEED);
    track(slab, false);
  }

  // The leak checker looks for pointers in the slabs in use only: values
  // held by live cells are not leaks. Nothing to do in other builds.
  static void track([[maybe_unused]] Slot* slab, [[maybe_unused]] bool in_use) {
#ifdef KEST_LEAK_CHECKED
    if (in_use) {
      __lsan_register_root_region(slab, kSlabSize);
    } else {
      __lsan_unregister_root_region(slab, kSlabSize);
    }
#endif
  }

 private:
  static constexpr std::size_t kRegionBytes = std::size_t{32} << 30;
  static constexpr std::size_t kMinRegionBytes = std::size_t{256} << 20;
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  std::uintptr_t base_ = 0;
  std::size_t slabs_ = 0;
};

class CellArena {
 public:
  static CellArena& get() {
    // Never destroyed: cells stay valid until the process ends.
    static CellArena& arena = *new CellArena;
    return arena;
  }

  CellArena() : stress_(stress_interval()) {
    if (stress_ != 0) young_limit_ = stress_;
    young_.reserve(kYoungCells);
  }

  std::uint64_t make(CellKind kind, std::size_t bytes = 0) {
    // One cell that the last collection found dead gives its payload back
    // for each cell made, and its slot to the new cell: its storage is
    // taken again while the allocator still keeps it at hand.
    Slot* s;
    if (!dying_.empty()) {
      s = dying_.back();
      dying_.pop_back();
      drop_payload(s);
    } else if (!free_.empty()) {
      s = slot_at(free_.back());
      free_.pop_back();
    } else {
      if (fresh_ == fresh_end_) add_slab();
      s = fresh_++;
    }
    unpoison_payload(s);
    ++live_;
    if (stack_base_ == nullptr) {
      // No collection can run: the cell waits for a full one.
      s->header = CellHeader{kMagic, kind, static_cast<std::uint8_t>(kLive | kOld), 0};
      return payload_address(s);
    }
    s->header = CellHeader{kMagic, kind, kLive, 0};
    young_.push_back(s);
    young_bytes_ += bytes;
    biggest_young_ = std::max(biggest_young_, bytes);
    if (young_.size() - survivors_ >= young_limit_ || young_bytes_ >= young_bytes_limit_)
      request_collection();
    return payload_address(s);
  }

  // Reads only memory of the region, which is always mapped.
  Slot* find(std::uint64_t address) const {
    if (address - region_.base() >= region_.bytes() || address % kSlotSize != kPayloadOffset)
      return nullptr;
    auto* s = reinterpret_cast<Slot*>(address - kPayloadOffset);
    if (s->header.magic != kMagic || (s->header.flags & kLive) == 0) return nullptr;
    return s;
  }

  void release(Slot* s) {
    destroy(s);
    free_.push_back(index_of(s));
  }

  void mark_shared(Slot* s) { s->header.flags |= kShared; }
  // A new cell holding `v`, counted as `bytes` made; `borrowed` when another
  // holder keeps `v` as well.
  template <class V>
  std::uint64_t make_holding(CellKind kind, V&& v, std::size_t bytes, bool borrowed = false) {
    const std::uint64_t address = make(kind, bytes);
    new (reinterpret_cast<void*>(address)) Value(std::forward<V>(v));
    if (borrowed) reinterpret_cast<Slot*>(address - kPayloadOffset)->header.flags |= kBorrowed;
    return address;
  }
  // A cell whose value is about to change in place, which copies what
  // another holder still keeps: what it holds from then on is its own.
  void mark_changed(Slot* s) { s->header.flags &= static_cast<std::uint8_t>(~kBorrowed); }

  // The cell lately made for the object that `v` holds, when it still holds
  // it; its entry is taken by the next cell made for an object of that hash.
  std::uint64_t& recent_cell(const void* object) {
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
    return recent_[(key * 0x9E3779B97F4A7C15ULL) >> 56];
  }

  void pin(Slot* s) {
    if ((s->header.flags & kPinned) != 0) return;
    s->header.flags |= kPinned;
    s->header.count = 0;
    ++pinned_;
    // A pinned text never changes: one value of it serves every reading.
    if (s->header.kind == CellKind::Text) {
      Value text = *value_of(s);
      // The first constants are numbered in the header, so reading one
      // back is an index rather than a search.
      if (constants_.size() < kMaxNumberedConstants) {
        constants_.push_back(std::move(text));
        s->header.count = static_cast<std::uint16_t>(constants_.size());
      } else {
        constant_texts_.emplace(payload_address(s), std::move(text));
      }
    }
  }

  const Value* constant_text(std::uint64_t address) const {
    Slot* s = find(address);
    if (s == nullptr || (s->header.flags & kPinned) == 0 || s->header.kind != CellKind::Text)
      return nullptr;
    if (s->header.count != 0) return &constants_[s->header.count - 1];
    auto it = constant_texts_.find(address);
    return it == constant_texts_.end() ? nullptr : &it->second;
  }

  void note_growth(std::size_t bytes) {
    // The cell that grew may be young or old: both counts take it.
    old_bytes_ += bytes;
    young_bytes_ += bytes;
    if (young_bytes_ >= young_bytes_limit_ && stack_base_ != nullptr) request_collection();
  }

  // A full collection, at the caller's word that it holds no pointer into
  // a cell that only it names.
  void collect_if_here() {
    if (collecting_here()) collect_locked(nullptr, 0, true);
  }

  void collect_at_safe_point(const std::uint64_t* roots, std::size_t count) {
    if (collecting_here()) collect_locked(roots, count, false);
  }

  CellStats stats() const {
    return CellStats{live_, pinned_, slabs_.size(), collections_, full_collections_};
  }
  CellRegion region() const { return CellRegion{region_.base(), region_.bytes()}; }

  bool set_stack_base(const void* base) {
    if (stack_base_ != nullptr) return false;
    stack_base_ = base;
    stack_thread_ = std::this_thread::get_id();
    return true;
  }

  void clear_stack_base() {
    finish_dying();
    stack_base_ = nullptr;
    // The cells made below the base are old now: no minor collection
    // would see them again.
    for (Slot* s : young_) s->header.flags |= kOld;
    young_.clear();
    survivors_ = 0;
    young_bytes_ = 0;
    biggest_young_ = 0;
    detail::collection_due.store(false, std::memory_order_relaxed);
  }

  // Held by every caller of the members above: for a call, or by the owner
  // thread from set_stack_base to clear_stack_base.
  std::mutex mutex;
  // The values still to walk of note_owned_payload, kept for its storage.
  std::vector<const Value*> walk;

 private:
  bool collecting_here() const {
    return stack_base_ != nullptr && std::this_thread::get_id() == stack_thread_;
  }

  void request_collection() { detail::collection_due.store(true, std::memory_order_relaxed); }

  std::uint32_t index_of(const Slot* s) const {
    return static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(s) - region_.base()) /
                                      kSlotSize);
  }
  Slot* slot_at(std::uint32_t index) const {
    return reinterpret_cast<Slot*>(region_.base() + std::uintptr_t{index} * kSlotSize);
  }

  void add_slab() {
    std::size_t index = unused_slabs_.empty() ? next_slab_ : unused_slabs_.back();
    if (index == region_.slab_count()) out_of_memory(kSlabSize);
    if (unused_slabs_.empty()) {
      ++next_slab_;
    } else {
      unused_slabs_.pop_back();
    }
    // Fresh or dropped pages read as zeros: no cell is live there. Its
    // slots are handed out in order, so a page is touched only when a cell
    // first lands on it (a free list through the whole slab would touch
    // all of its pages at once, hundreds of page faults for a few cells).
    Slot* slab = region_.slab(index);
    Region::track(slab, true);
#ifdef KEST_LEAK_CHECKED
    for (std::size_t i = 0; i < kSlotsPerSlab; ++i) poison_payload(slab + i);
#endif
    fresh_ = slab;
    fresh_end_ = slab + kSlotsPerSlab;
    slabs_.push_back(slab);
  }

  void destroy(Slot* s) {
    drop_payload(s);
    poison_payload(s);
    --live_;
  }

  // Ends the value of a dead cell. Storage made for the cell that another
  // holder still keeps (a text pushed onto a list) outlives it, and that
  // holder may be an old cell, which gives it back only at a full
  // collection: it counts towards the next one, as if it had become old.
  // Else a list that became old early and took the texts of cells that died
  // young would keep them all, counted by nobody, until a full collection
  // that the counts never ask for. A borrowed value (an item or a global
  // read) goes on living where it was made and counted, and a value taken
  // out of its cell left nothing there.
  void drop_payload(Slot* s) {
    Value* v = value_of(s);
    if ((s->header.flags & kBorrowed) == 0 && v->kind() != ValueKind::Unit && !v->sole_holder())
      old_bytes_ += estimated_bytes(*v);
    v->~Value();
    s->header.flags = 0;
  }

  // A dead young cell: no longer live, its payload released later, when
  // `make` gives its slot to a new cell or by `finish` before the next
  // collection at the latest.
  void retire(Slot* s) {
    s->header.flags &= kBorrowed;  // no longer live
    --live_;
    dying_.push_back(s);
  }
  void finish(Slot* s) {
    drop_payload(s);
    poison_payload(s);
    free_.push_back(index_of(s));
  }
  void finish_dying() {
    for (Slot* s : dying_) finish(s);
    dying_.clear();
  }

  // Marks the live cell that a word names. A minor collection marks young
  // cells only: old ones stay whatever happens.
  void mark_word(std::uint64_t w, std::uint8_t skip) {
    if ((w >> 56) == JitValue::kTopByte) {
      if (!names_cell(w)) return;
      w &= kAddressBits;
    }
    // Raw cell addresses count too: runtime code and kernel calls hold them.
    mark_address(w, skip);
  }
  static constexpr std::uint64_t kAddressBits = 0x0000'FFFF'FFFF'FFFFULL;
  // Whether a tagged word is of a kind that names a cell.
  static bool names_cell(std::uint64_t w) {
    auto tag = static_cast<std::uint8_t>(w >> 48);
    return tag == JitValue::kTagText || tag == JitValue::kTagList || tag == JitValue::kTagOk ||
           tag == JitValue::kTagErr;
  }
  void mark_address(std::uint64_t address, std::uint8_t skip) {
    if (Slot* s = find(address); s != nullptr && (s->header.flags & skip) == 0)
      s->header.flags |= kMarked;
  }

  // Marks from the caller's frames up to the stack base; the registers were
  // spilled by the caller. Reads other frames' memory on purpose.
  __attribute__((noinline, no_sanitize_address)) void mark_stack(std::uint8_t skip) {
    auto lo = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    auto hi = reinterpret_cast<std::uintptr_t>(stack_base_) & ~std::uintptr_t{7};
    lo = (lo + 7) & ~std::uintptr_t{7};
    // As mark_word, but most words are no address of the region, and the
    // bounds are read once: those words cost a few instructions each.
    const std::uint64_t base = region_.base();
    const std::uint64_t bytes = region_.bytes();
    for (std::uintptr_t p = lo; p < hi; p += 8) {
      const std::uint64_t w = *reinterpret_cast<const volatile std::uint64_t*>(p);
      const std::uint64_t address = w & kAddressBits;
      if (address - base >= bytes) [[likely]]
        continue;
      // In the region below its top bits: a raw address, or a tagged word.
      if ((w >> 48) != 0 && ((w >> 56) != JitValue::kTopByte || !names_cell(w))) continue;
      mark_address(address, skip);
    }
    scanned_words_ = hi > lo ? (hi - lo) / 8 : 0;
  }

  __attribute__((noinline)) void collect_locked(const std::uint64_t* roots, std::size_t count,
                                                bool full) {
    detail::collection_due.store(false, std::memory_order_relaxed);
    finish_dying();
    full = full || stress_ != 0 || old_cells_ >= full_threshold_ || old_bytes_ >= full_bytes_;
    const std::uint8_t skip = full ? 0 : kOld;
    // Call-saved registers may hold the only copy of a word of compiled code.
    __builtin_unwind_init();
    for (std::size_t i = 0; i < count; ++i) mark_word(roots[i], skip);
    mark_stack(skip);
    if (full) {
      kept_young_.clear();
      sweep_all();
    } else {
      sweep_young();
      // Storage as big as this is not kept at hand by the allocator for the
      // next cell, and the cell made next is big as well: what died goes
      // back now rather than waiting beside it.
      if (biggest_young_ >= kDyingBigBytes) finish_dying();
    }
    ++collections_;
    young_.clear();
    young_bytes_ = 0;
    // The cells kept young wait for the next minor collection.
    young_.swap(kept_young_);
    survivors_ = young_.size();
    if (stress_ == 0) young_limit_ = std::max(kYoungCells, scanned_words_);
    young_bytes_limit_ = std::max({kYoungBytes, scanned_words_ * kYoungBytesPerStackWord,
                                   std::min(biggest_young_ * kYoungBigCells, kYoungBigBytes)});
    biggest_young_ = 0;
  }

  // What a cell that becomes old holds alone, nested storage included: a
  // dead old cell keeps all of it until the next full collection, so that
  // one comes once this much piled up, not only the cells' top levels.
  std::size_t promoted_bytes(const Value& v) {
    try {
      return std::max(estimated_bytes(v), owned_bytes(v, walk));
    } catch (const std::bad_alloc&) {
      return estimated_bytes(v);
    }
  }

  // Frees the young cells that no word names; those that a word names stay
  // young until kSightingsToAge minor collections found them live, then
  // become old. The freed slots are taken again in the order they were made.
  void sweep_young() {
    kept_young_.clear();
    for (std::size_t i = young_.size(); i-- > 0;) {
      Slot* s = young_[i];
      const std::uint8_t flags = s->header.flags;
      // Freed already, or listed twice (freed and made again) and seen.
      if ((flags & kLive) == 0 || (flags & (kOld | kSeen)) != 0) continue;
      const bool marked = (flags & kMarked) != 0;
      if ((flags & kPinned) != 0 || (marked && s->header.count + 1 >= kSightingsToAge)) {
        s->header.flags = static_cast<std::uint8_t>((flags & ~kMarked) | kOld);
        ++old_cells_;
        old_bytes_ += promoted_bytes(*value_of(s));
      } else if (marked) {
        s->header.flags = static_cast<std::uint8_t>((flags & ~kMarked) | kSeen);
        ++s->header.count;
        kept_young_.push_back(s);
      } else {
        retire(s);
      }
    }
    for (Slot* s : kept_young_) s->header.flags &= static_cast<std::uint8_t>(~kSeen);
  }

  void sweep_all() {
    free_.clear();
    // What the cells freed here leave to other holders counts towards the
    // next full collection.
    old_bytes_ = 0;
    std::size_t live_bytes = 0;
    std::size_t swept = 0;
    std::size_t spare = 0;
    for (auto it = slabs_.begin(); it != slabs_.end();) {
      Slot* slots = *it;
      // The newest slab's slots from `fresh_` on were never handed out.
      const bool newest = fresh_end_ == slots + kSlotsPerSlab;
      const std::size_t used = newest ? static_cast<std::size_t>(fresh_ - slots) : kSlotsPerSlab;
      std::size_t kept = 0;
      for (std::size_t i = 0; i < used; ++i) {
        Slot& s = slots[i];
        if ((s.header.flags & kLive) == 0) continue;
        if ((s.header.flags & (kMarked | kPinned)) != 0) {
          s.header.flags = static_cast<std::uint8_t>((s.header.flags & ~kMarked) | kOld);
          live_bytes += estimated_bytes(*value_of(&s));
          ++kept;
        } else {
          destroy(&s);
        }
      }
      if (kept == 0 && !newest && spare++ >= kSpareSlabs) {
        region_.drop(slots);
        unused_slabs_.push_back((reinterpret_cast<std::uintptr_t>(slots) - region_.base()) /
                                kSlabSize);
        it = slabs_.erase(it);
        continue;
      }
      // The next full collection sweeps the slabs kept, not those dropped.
      swept += used;
      for (std::size_t i = used; i-- > 0;) {
        if ((slots[i].header.flags & kLive) == 0) free_.push_back(index_of(&slots[i]));
      }
      ++it;
    }
    ++full_collections_;
    old_cells_ = 0;
    full_threshold_ = std::max(kMinThreshold, live_);
    full_bytes_ = std::max({kMinByteThreshold, live_bytes, swept * kBytesPerSweptSlot});
  }

  Region region_;
  std::vector<Slot*> slabs_;               // in use, in the order taken
  std::vector<std::size_t> unused_slabs_;  // dropped slabs below next_slab_
  std::size_t next_slab_ = 0;              // slabs from here on were never used
  // The free slots below `fresh_`, by index in the region; the last is
  // taken first.
  std::vector<std::uint32_t> free_;
  // The slots of the newest slab not yet handed out: [fresh_, fresh_end_).
  Slot* fresh_ = nullptr;
  Slot* fresh_end_ = nullptr;
  // Young cells that the last collection found dead, payloads not yet released.
  std::vector<Slot*> dying_;
  // The cells made since the last collection while a stack base was set,
  // in order (a slot freed and made again is listed twice).
  std::vector<Slot*> young_;
  // How many of `young_`, at its front, were kept young by the last minor
  // collection; the cells it keeps young, while it runs.
  std::size_t survivors_ = 0;
  std::vector<Slot*> kept_young_;
  std::size_t young_bytes_ = 0;
  std::size_t young_limit_ = kYoungCells;
  std::size_t young_bytes_limit_ = kYoungBytes;
  std::size_t biggest_young_ = 0;  // the bytes of the biggest cell made since the last collection
  std::size_t scanned_words_ = 0;  // stack words that the last collection read
  // Cells that became old since the last full collection, and their bytes
  // with those that any cell grew by and those that dead cells left to other
  // holders.
  std::size_t old_cells_ = 0;
  std::size_t old_bytes_ = 0;
  std::size_t full_threshold_ = kMinThreshold;
  std::size_t full_bytes_ = kMinByteThreshold;
  const std::size_t stress_;  // every collection is full, after this many cells
  std::size_t live_ = 0;
  std::size_t pinned_ = 0;
  // The values of pinned text cells: the first ones by the number in their
  // header (stable addresses), the rest by address.
  static constexpr std::size_t kMaxNumberedConstants = 0xFFFF;
  std::deque<Value> constants_;
  std::unordered_map<std::uint64_t, Value> constant_texts_;
  std::size_t collections_ = 0;
  std::size_t full_collections_ = 0;
  // Cells made for values that other holders keep, by a hash of the object.
  std::array<std::uint64_t, 256> recent_{};
  const void* stack_base_ = nullptr;
  std::thread::id stack_thread_;
};

// Whether this thread owns the arena: it set the stack base and holds the
// arena's mutex until it clears it.
//
// Why the owner may skip the lock: every member of the arena is read or
// written either by the owner or under the mutex. While a thread owns the
// arena it holds the mutex, so no other thread can be inside (their calls
// block in `Access`); it took the mutex when it became the owner, which
// orders everything other threads did before after their last unlock, and
// it releases the mutex when it stops owning, which orders its own work
// before any later call of another thread. The flag itself is per thread,
// so reading it needs no synchronisation.
thread_local bool owner_thread = false;

// Runs `body` on the arena: directly on the owner thread, under the mutex on
// any other.
template <class Body>
auto with_arena(Body&& body) -> decltype(body(CellArena::get())) {
  CellArena& arena = CellArena::get();
  if (owner_thread) return body(arena);
  std::lock_guard lock(arena.mutex);
  return body(arena);
}

}  // namespace

std::uint64_t new_text(std::string_view text) noexcept { return new_text_joined(text, {}); }

std::uint64_t new_text_joined(std::string_view head, std::string_view tail) noexcept {
  Value text;
  try {
    std::string bytes;
    bytes.reserve(head.size() + tail.size());
    bytes.append(head);
    bytes.append(tail);
    text = Value::str(std::move(bytes));
  } catch (const std::bad_alloc&) {
    out_of_memory(head.size() + tail.size());
  }
  return new_text_value(text);
}

std::uint64_t new_text_value(const Value& text) noexcept {
  return with_arena([&](CellArena& arena) {
    return arena.make_holding(CellKind::Text, text, text.text().size());
  });
}

std::uint64_t new_value(CellKind kind, Value v) noexcept {
  return with_arena([&](CellArena& arena) {
    const std::size_t bytes = estimated_bytes(v);
    return arena.make_holding(kind, std::move(v), bytes);
  });
}

std::uint64_t new_held_value(CellKind kind, const Value& v) noexcept {
  return with_arena(
      [&](CellArena& arena) { return arena.make_holding(kind, v, estimated_bytes(v), true); });
}

namespace {

// What tells one text, list or box from another: the address of its shared part.
const void* object_of(const Value& v) {
  if (v.is_str()) return &v.str_obj();
  if (v.is_list()) return &v.items();
  return &v.inner();
}

}  // namespace

std::uint64_t cell_of_held(CellKind kind, const Value& v) noexcept {
  return with_arena([&](CellArena& arena) {
    const void* object = object_of(v);
    std::uint64_t& recent = arena.recent_cell(object);
    if (Slot* s = arena.find(recent); s != nullptr && s->header.kind == kind) {
      const Value& held = *value_of(s);
      if (held.kind() == v.kind() && object_of(held) == object) {
        arena.mark_shared(s);
        return recent;
      }
    }
    recent = arena.make_holding(kind, v, estimated_bytes(v), true);
    return recent;
  });
}

void pin(std::uint64_t address) noexcept {
  with_arena([&](CellArena& arena) {
    if (Slot* s = arena.find(address)) arena.pin(s);
  });
}

const Value* constant_text(std::uint64_t address) noexcept {
  return with_arena([&](CellArena& arena) { return arena.constant_text(address); });
}

const Value* find_text(std::uint64_t address) noexcept {
  return find_value(CellKind::Text, address);
}

Value* find_value(CellKind kind, std::uint64_t address) noexcept {
  return with_arena([&](CellArena& arena) -> Value* {
    Slot* s = arena.find(address);
    return s != nullptr && s->header.kind == kind ? value_of(s) : nullptr;
  });
}

Value* find_push_cells(std::uint64_t list, std::uint64_t item, const Value*& constant) noexcept {
  return with_arena([&](CellArena& arena) -> Value* {
    constant = item == 0 ? nullptr : arena.constant_text(item);
    Slot* s = arena.find(list);
    if (s == nullptr || s->header.kind != CellKind::List) return nullptr;
    arena.mark_changed(s);
    return value_of(s);
  });
}

Value* find_unshared_list(std::uint64_t address) noexcept {
  return with_arena([&](CellArena& arena) -> Value* {
    Slot* s = arena.find(address);
    if (s == nullptr || s->header.kind != CellKind::List || (s->header.flags & kShared) != 0)
      return nullptr;
    arena.mark_changed(s);
    return value_of(s);
  });
}

Value* find_unshared_text(std::uint64_t address) noexcept {
  return with_arena([&](CellArena& arena) -> Value* {
    Slot* s = arena.find(address);
    if (s == nullptr || s->header.kind != CellKind::Text ||
        (s->header.flags & (kShared | kPinned)) != 0)
      return nullptr;
    arena.mark_changed(s);
    return value_of(s);
  });
}

void append_text(Value& text, std::string_view tail) noexcept {
  if (tail.empty() || !text.is_str()) return;
  try {
    // A count of characters known before stays known when the text ends in
    // an ASCII byte: no character then spans the join.
    const std::size_t chars = text.str_obj().positions.chars;
    if (std::string* own = text.unique_text()) {
      const bool keeps_count = chars != TextPositions::kUnknown &&
                               (own->empty() || static_cast<unsigned char>(own->back()) < 0x80);
      const std::size_t capacity = own->capacity();
      if (own->size() + tail.size() > capacity)
        own->reserve(std::max<std::size_t>({own->size() + tail.size(), capacity * 2, 16}));
      own->append(tail);
      if (own->capacity() != capacity) note_growth(own->capacity() - capacity);
      if (keeps_count) text.str_obj().positions.chars = chars + count_chars(tail);
      return;
    }
    // A value read from the cell still holds the text: the cell takes a copy.
    std::string joined;
    joined.reserve(std::max<std::size_t>(text.text().size() + tail.size(), 16));
    joined.append(text.text());
    joined.append(tail);
    note_growth(joined.capacity());
    text = Value::str(std::move(joined));
  } catch (const std::bad_alloc&) {
    out_of_memory(text.text().size() + tail.size());
  }
}

void mark_shared(std::uint64_t address) noexcept {
  with_arena([&](CellArena& arena) {
    Slot* s = arena.find(address);
    if (s != nullptr && s->header.kind != CellKind::Box) arena.mark_shared(s);
  });
}

bool take_value(CellKind kind, std::uint64_t address, Value& out) noexcept {
  return with_arena([&](CellArena& arena) {
    Slot* s = arena.find(address);
    if (s == nullptr || s->header.kind != kind || (s->header.flags & (kShared | kPinned)) != 0)
      return false;
    out = std::move(*value_of(s));
    arena.release(s);
    return true;
  });
}

bool free_cell(CellKind kind, std::uint64_t address) noexcept {
  return with_arena([&](CellArena& arena) {
    Slot* s = arena.find(address);
    if (s == nullptr || s->header.kind != kind || (s->header.flags & kPinned) != 0) return false;
    arena.release(s);
    return true;
  });
}

void note_owned_payload(const Value& v) noexcept {
  // A text is copied into its cell, which counts the copy.
  if (v.is_str() || !v.sole_holder()) return;
  with_arena([&](CellArena& arena) {
    std::size_t bytes = 0;
    try {
      bytes = owned_bytes(v, arena.walk);
    } catch (const std::bad_alloc&) {
      out_of_memory(0);
    }
    const std::size_t counted = estimated_bytes(v);
    if (bytes > counted) arena.note_growth(bytes - counted);
  });
}

void note_growth(std::size_t bytes) noexcept {
  with_arena([&](CellArena& arena) { arena.note_growth(bytes); });
}

void collect() noexcept {
  with_arena([&](CellArena& arena) { arena.collect_if_here(); });
}

namespace detail {
void collect_at_safe_point(const std::uint64_t* roots, std::size_t count) noexcept {
  // Only the thread that owns the arena collects.
  if (owner_thread) CellArena::get().collect_at_safe_point(roots, count);
}
}  // namespace detail

CellStats stats() noexcept {
  return with_arena([&](CellArena& arena) { return arena.stats(); });
}

CellRegion region() noexcept {
  return with_arena([&](CellArena& arena) { return arena.region(); });
}

bool set_stack_base(const void* base) noexcept {
  if (owner_thread) return false;
  CellArena& arena = CellArena::get();
  // Taken here and released by clear_stack_base: see owner_thread.
  arena.mutex.lock();
  arena.set_stack_base(base);
  owner_thread = true;
  return true;
}

void clear_stack_base() noexcept {
  CellArena& arena = CellArena::get();
  if (!owner_thread) return;  // only the owner has a base to clear
  arena.clear_stack_base();
  owner_thread = false;
  arena.mutex.unlock();
}

}  // namespace kest::cells
