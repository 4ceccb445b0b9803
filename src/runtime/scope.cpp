// ScopeMap as a hash array mapped trie.
//
// Each node has 32 slots, chosen by 5 bits of the mixed symbol per level. A
// slot is empty, holds one entry, or holds a child node; two bitmaps say
// which, and the entries and children are stored packed (in slot order) in
// one allocation right after the node header, found by popcount. The mix is a
// bijection on 32 bits, so two distinct symbols always part ways by the
// seventh level and no collision lists are needed.
//
// Sharing: a node is changed in place only when every node on the path from
// the map's root, itself included, has a single holder; otherwise the shared
// nodes on the path are copied first. A child that holds a single entry after
// a removal is folded back into its parent, so a subtree of one entry is
// always stored as a plain entry.
#include "runtime/scope.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "host/bits.hpp"
#include "runtime/value.hpp"

namespace kest {
namespace {

struct ScopeEntry {
  Symbol key = 0;
  Value value;
};

}  // namespace

struct alignas(alignof(ScopeEntry)) ScopeNode : RcObject {
  std::uint32_t datamap = 0;  // slots holding an entry
  std::uint32_t nodemap = 0;  // slots holding a child node
  std::uint8_t entry_cap;
  std::uint8_t child_cap;

  ScopeNode(int entries, int children)
      : entry_cap(static_cast<std::uint8_t>(entries)),
        child_cap(static_cast<std::uint8_t>(children)) {}
  ScopeNode(const ScopeNode&) = delete;
  ScopeNode& operator=(const ScopeNode&) = delete;
  // Kept out of line so that releasing a child, which mostly just counts
  // down, is inlined into this loop instead of being a recursive call.
  [[gnu::noinline]] ~ScopeNode() {
    std::destroy_n(entries(), entry_count());
    std::destroy_n(children(), child_count());
  }
  // Nodes are made by make_node with room for their arrays behind them.
  static void operator delete(void* p) { ::operator delete(p); }

  int entry_count() const { return bit_count(datamap); }
  int child_count() const { return bit_count(nodemap); }
  ScopeEntry* entries() { return reinterpret_cast<ScopeEntry*>(this + 1); }
  Rc<ScopeNode>* children() { return reinterpret_cast<Rc<ScopeNode>*>(entries() + entry_cap); }
};

static_assert(sizeof(ScopeNode) % alignof(ScopeEntry) == 0);
static_assert(alignof(Rc<ScopeNode>) <= alignof(ScopeEntry) &&
              sizeof(ScopeEntry) % alignof(Rc<ScopeNode>) == 0);

namespace {

constexpr int kBits = 5;
constexpr int kSlots = 1 << kBits;
constexpr int kFreshRootEntries = 4;

// The murmur3 finalizer: odd multiplications and xor-shifts, so a bijection.
std::uint32_t mix(Symbol s) {
  std::uint32_t h = s;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

std::uint32_t slot_bit(std::uint32_t hash, int shift) {
  return std::uint32_t{1} << ((hash >> shift) & (kSlots - 1));
}

int index_of(std::uint32_t map, std::uint32_t bit) { return bit_count(map & (bit - 1)); }

Rc<ScopeNode> make_node(int entry_cap, int child_cap) {
  const std::size_t bytes =
      sizeof(ScopeNode) + entry_cap * sizeof(ScopeEntry) + child_cap * sizeof(Rc<ScopeNode>);
  return Rc<ScopeNode>::adopt(::new (::operator new(bytes)) ScopeNode(entry_cap, child_cap));
}

// Inserts `item` at position `at` of the first `count` live elements of `a`,
// which has room for one more.
template <class T>
void insert_at(T* a, int count, int at, T&& item) {
  if (at == count) {
    ::new (a + count) T(std::move(item));
    return;
  }
  ::new (a + count) T(std::move(a[count - 1]));
  std::move_backward(a + at, a + count - 1, a + count);
  a[at] = std::move(item);
}

// Takes the element at `at` out of the first `count` live elements of `a`.
template <class T>
T take_at(T* a, int count, int at) {
  T item = std::move(a[at]);
  std::move(a + at + 1, a + count, a + at);
  std::destroy_at(a + count - 1);
  return item;
}

void put_entry(ScopeNode& node, std::uint32_t bit, ScopeEntry entry) {
  insert_at(node.entries(), node.entry_count(), index_of(node.datamap, bit), std::move(entry));
  node.datamap |= bit;
}

ScopeEntry take_entry(ScopeNode& node, std::uint32_t bit) {
  ScopeEntry entry = take_at(node.entries(), node.entry_count(), index_of(node.datamap, bit));
  node.datamap &= ~bit;
  return entry;
}

void put_child(ScopeNode& node, std::uint32_t bit, Rc<ScopeNode> child) {
  insert_at(node.children(), node.child_count(), index_of(node.nodemap, bit), std::move(child));
  node.nodemap |= bit;
}

void drop_child(ScopeNode& node, std::uint32_t bit) {
  take_at(node.children(), node.child_count(), index_of(node.nodemap, bit));
  node.nodemap &= ~bit;
}

// Room wanted for `needed` elements in an array that holds `count` in `cap`.
// A shared node is copied with exactly the room asked for; a private node that
// outgrows its array doubles it, so a run of in-place inserts stays cheap.
int room(int count, int needed, int cap, bool private_node) {
  if (!private_node) return needed;
  if (needed <= cap) return cap;
  return std::max(needed, std::min(2 * count, kSlots));
}

// Replaces the node in `slot` by a private copy with room for `more_entries`
// further entries and `more_children` further children; returns the copy.
[[gnu::noinline]] ScopeNode& reallocate(Rc<ScopeNode>& slot, int more_entries, int more_children) {
  ScopeNode& node = *slot;
  const int entries = node.entry_count();
  const int children = node.child_count();
  const bool owned = slot.unique();
  Rc<ScopeNode> fresh = make_node(room(entries, entries + more_entries, node.entry_cap, owned),
                                  room(children, children + more_children, node.child_cap, owned));
  if (owned) {
    std::uninitialized_move_n(node.entries(), entries, fresh->entries());
    std::uninitialized_move_n(node.children(), children, fresh->children());
  } else {
    std::uninitialized_copy_n(node.entries(), entries, fresh->entries());
    std::uninitialized_copy_n(node.children(), children, fresh->children());
  }
  fresh->datamap = node.datamap;
  fresh->nodemap = node.nodemap;
  slot = std::move(fresh);
  return *slot;
}

// Makes the node in `slot` private to its holder, with room for `more_entries`
// further entries and `more_children` further children; returns it. The slot
// itself must be reachable only through private nodes.
ScopeNode& make_private(Rc<ScopeNode>& slot, int more_entries, int more_children) {
  ScopeNode& node = *slot;
  const bool fits = (more_entries == 0 || node.entry_count() + more_entries <= node.entry_cap) &&
                    (more_children == 0 || node.child_count() + more_children <= node.child_cap);
  return slot.unique() && fits ? node : reallocate(slot, more_entries, more_children);
}

// A subtree holding exactly the two entries, whose mixed keys are `ha` and
// `hb`, rooted at the level that uses the bits from `shift` on.
Rc<ScopeNode> make_pair(ScopeEntry a, std::uint32_t ha, ScopeEntry b, std::uint32_t hb, int shift) {
  const std::uint32_t bit_a = slot_bit(ha, shift);
  const std::uint32_t bit_b = slot_bit(hb, shift);
  if (bit_a == bit_b) {
    Rc<ScopeNode> node = make_node(0, 1);
    put_child(*node, bit_a, make_pair(std::move(a), ha, std::move(b), hb, shift + kBits));
    return node;
  }
  Rc<ScopeNode> node = make_node(2, 0);
  put_entry(*node, bit_a, std::move(a));
  put_entry(*node, bit_b, std::move(b));
  return node;
}

// Removes `key`, which is present below `slot`; returns its value.
Value remove_below(Rc<ScopeNode>& slot, Symbol key, std::uint32_t hash, int shift) {
  ScopeNode& node = make_private(slot, 0, 0);
  const std::uint32_t bit = slot_bit(hash, shift);
  if (node.datamap & bit) return take_entry(node, bit).value;

  Rc<ScopeNode>& child_slot = node.children()[index_of(node.nodemap, bit)];
  Value removed = remove_below(child_slot, key, hash, shift + kBits);
  ScopeNode& child = *child_slot;
  if (child.nodemap == 0 && child.entry_count() == 1) {
    ScopeEntry last = take_entry(child, child.datamap);
    drop_child(node, bit);
    put_entry(make_private(slot, 1, 0), bit, std::move(last));
  }
  return removed;
}

template <class Visit>
void visit_node(ScopeNode& node, Visit& visit) {
  const int entries = node.entry_count();
  for (int i = 0; i < entries; ++i) visit(node.entries()[i].key, node.entries()[i].value);
  const int children = node.child_count();
  for (int i = 0; i < children; ++i) visit_node(*node.children()[i], visit);
}

}  // namespace

// The first change of each name after the newest checkpoint, with what the
// name held before it (nothing when it was unbound).
struct ScopeUndoLog {
  struct Change {
    Symbol name;
    std::optional<Value> old;
  };
  std::vector<Change> changes;
  std::vector<std::size_t> marks;  // index into `changes` where each checkpoint starts
  // noted[name] is the serial of the checkpoint that last kept the name's old
  // binding; a name noted under the newest checkpoint needs no second record.
  std::vector<std::uint32_t> serials;  // one per open checkpoint
  std::vector<std::uint32_t> noted;
  std::uint32_t next_serial = 1;
};

ScopeMap::ScopeMap() = default;
ScopeMap::ScopeMap(const ScopeMap& o) : root_(o.root_), size_(o.size_) {}
ScopeMap::ScopeMap(ScopeMap&& o) noexcept
    : root_(std::move(o.root_)), size_(std::exchange(o.size_, 0)), undo_(std::move(o.undo_)) {}
ScopeMap& ScopeMap::operator=(const ScopeMap& o) {
  if (this != &o) {
    root_ = o.root_;
    size_ = o.size_;
    undo_.reset();
  }
  return *this;
}
ScopeMap& ScopeMap::operator=(ScopeMap&& o) noexcept {
  ScopeMap tmp(std::move(o));
  root_.swap(tmp.root_);
  std::swap(size_, tmp.size_);
  std::swap(undo_, tmp.undo_);
  return *this;
}
ScopeMap::~ScopeMap() = default;

std::size_t ScopeMap::mark() {
  if (!undo_) undo_ = std::make_unique<ScopeUndoLog>();
  undo_->marks.push_back(undo_->changes.size());
  undo_->serials.push_back(undo_->next_serial++);
  return undo_->marks.size() - 1;
}

void ScopeMap::rollback(std::size_t mark) {
  if (!undo_ || mark >= undo_->marks.size()) return;
  std::vector<ScopeUndoLog::Change>& changes = undo_->changes;
  const std::size_t start = undo_->marks[mark];
  while (changes.size() > start) {
    ScopeUndoLog::Change change = std::move(changes.back());
    changes.pop_back();
    if (change.old) raw_insert(change.name, std::move(*change.old));
    else raw_remove(change.name);
  }
  undo_->marks.resize(mark);
  undo_->serials.resize(mark);
}

void ScopeMap::note_change(Symbol name) {
  if (!undo_ || undo_->marks.empty()) return;
  std::vector<std::uint32_t>& noted = undo_->noted;
  if (name >= noted.size()) noted.resize(name + 64, 0);
  const std::uint32_t serial = undo_->serials.back();
  if (noted[name] == serial) return;  // its old binding is already kept
  noted[name] = serial;
  const Value* old = find(name);
  undo_->changes.push_back({name, old ? std::optional<Value>(*old) : std::nullopt});
}

Value* ScopeMap::find_mut(Symbol name) {
  if (find(name) == nullptr) return nullptr;
  note_change(name);
  return raw_find_mut(name);
}

void ScopeMap::insert(Symbol name, Value value) {
  note_change(name);
  raw_insert(name, std::move(value));
}

std::optional<Value> ScopeMap::remove(Symbol name) {
  if (find(name) == nullptr) return std::nullopt;
  note_change(name);
  return raw_remove(name);
}

const Value* ScopeMap::find(Symbol name) const {
  const std::uint32_t hash = mix(name);
  ScopeNode* node = root_.get();
  for (int shift = 0; node != nullptr; shift += kBits) {
    const std::uint32_t bit = slot_bit(hash, shift);
    if (node->datamap & bit) {
      ScopeEntry& entry = node->entries()[index_of(node->datamap, bit)];
      return entry.key == name ? &entry.value : nullptr;
    }
    if (!(node->nodemap & bit)) return nullptr;
    node = node->children()[index_of(node->nodemap, bit)].get();
  }
  return nullptr;
}

const Value* ScopeMap::find(std::string_view name) const { return find(intern(name)); }

Value* ScopeMap::raw_find_mut(Symbol name) {
  if (find(name) == nullptr) return nullptr;  // a miss copies nothing
  const std::uint32_t hash = mix(name);
  Rc<ScopeNode>* slot = &root_;
  for (int shift = 0;; shift += kBits) {
    ScopeNode& node = make_private(*slot, 0, 0);
    const std::uint32_t bit = slot_bit(hash, shift);
    if (node.datamap & bit) return &node.entries()[index_of(node.datamap, bit)].value;
    slot = &node.children()[index_of(node.nodemap, bit)];
  }
}

void ScopeMap::raw_insert(Symbol name, Value value) {
  if (!root_) root_ = make_node(kFreshRootEntries, 0);
  const std::uint32_t hash = mix(name);
  Rc<ScopeNode>* slot = &root_;
  for (int shift = 0;; shift += kBits) {
    const std::uint32_t bit = slot_bit(hash, shift);
    ScopeNode* node = slot->get();
    if (node->nodemap & bit) {
      const int at = index_of(node->nodemap, bit);
      slot = &make_private(*slot, 0, 0).children()[at];
      continue;
    }
    if (!(node->datamap & bit)) {
      put_entry(make_private(*slot, 1, 0), bit, ScopeEntry{name, std::move(value)});
      ++size_;
      return;
    }
    const int at = index_of(node->datamap, bit);
    if (node->entries()[at].key == name) {
      make_private(*slot, 0, 0).entries()[at].value = std::move(value);
      return;
    }
    // The slot's entry and the new one move down into a new child.
    ScopeNode& own = make_private(*slot, 0, 1);
    ScopeEntry old = take_entry(own, bit);
    const std::uint32_t old_hash = mix(old.key);
    put_child(own, bit,
              make_pair(std::move(old), old_hash, ScopeEntry{name, std::move(value)}, hash,
                        shift + kBits));
    ++size_;
    return;
  }
}

void ScopeMap::insert(std::string_view name, Value value) {
  insert(intern(name), std::move(value));
}

std::optional<Value> ScopeMap::raw_remove(Symbol name) {
  if (find(name) == nullptr) return std::nullopt;
  Value removed = remove_below(root_, name, mix(name), 0);
  if (--size_ == 0) root_.reset();
  return removed;
}

void ScopeMap::extend(const ScopeMap& other) {
  if (other.empty() || &other == this) return;
  if (empty() && (!undo_ || undo_->marks.empty())) {
    root_ = other.root_;
    size_ = other.size_;
    return;
  }
  // Holding the source keeps it alive even if it lives inside a replaced value.
  const ScopeMap source = other;
  auto put = [this](Symbol key, const Value& value) { insert(key, value); };
  visit_node(*source.root_, put);
}

void ScopeMap::for_each(const std::function<void(Symbol, const Value&)>& visit) const {
  if (!root_) return;
  auto call = [&visit](Symbol key, const Value& value) { visit(key, value); };
  visit_node(*root_, call);
}

}  // namespace kest
