// Frame: the scope of one running function body, closure body or top-level do
// block, with one slot per name the body can bind.
//
// The names a body binds (its parameters, binds, loop variables and pattern
// names, not those inside closures it makes) are known before it runs; each
// gets a slot, found by the symbol through a small table. Names that the body
// reads without binding them come from the parent scope (a closure's captured
// scope, the scope around a top-level do block), which the frame never
// changes. A slot of a name that is not bound yet falls through to the parent
// too. Checkpoints work as in ScopeMap: after mark(), the first change of each
// slot records its old state and rollback(mark) restores it, so a do block, a
// for pass or a match arm inside the body works on a copy at no cost up front.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "syntax/ast.hpp"

namespace kest {

// The slots of a body, by name. Making a layout interns no name but a
// closure's captured ones (the order in which names are first interned
// decides the order in which a captured scope lists them): a symbol is
// matched to its slot when the frame first meets it, and the answer is kept.
struct FrameLayout : std::enable_shared_from_this<FrameLayout> {
  std::vector<std::string> names;  // by slot
  // Of a closure's body: the names it can read from the scope the closure is
  // made in, which are all that its values capture (see captured_scope).
  std::vector<Symbol> captures;
  // Filled as symbols are met: the symbol of each slot (0 until met), and
  // for each symbol 0 (not met yet), 1 (no slot) or its slot + 2.
  mutable std::vector<Symbol> symbols;
  mutable std::vector<std::uint32_t> slot_of;

  [[gnu::always_inline]] int slot(Symbol s) const {
    if (s < slot_of.size() && slot_of[s] != 0) return static_cast<int>(slot_of[s]) - 2;
    return resolve(s);
  }
  int resolve(Symbol s) const;
};

// The layout of a body with the given parameters (null for none).
std::shared_ptr<const FrameLayout> make_frame_layout(const Block& body,
                                                     const std::vector<std::string>* params);
// The layout of a closure's body (`body`, its body as a block) with its
// parameters and its captured names.
std::shared_ptr<const FrameLayout> make_closure_layout(const expr::Closure& closure,
                                                       const Block& body);

class Frame {
 public:
  Frame(const FrameLayout& layout, const ScopeMap* parent)
      : layout_(layout),
        parent_(parent),
        slots_(inline_.slots),
        inline_count_(layout.names.size() <= kInlineSlots ? layout.names.size() : 0) {
    if (inline_count_ == 0 && !layout.names.empty()) make_heap_slots();
    for (std::size_t k = 0; k < inline_count_; ++k) new (&inline_.slots[k]) Slot();
  }
  ~Frame() {
    for (std::size_t k = 0; k < inline_count_; ++k) inline_.slots[k].~Slot();
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  [[gnu::always_inline]] const Value* find(Symbol s) const {
    const int k = layout_.slot(s);
    if (k >= 0) {
      if (slots_[k].bound) return &slots_[k].value;
    } else if (extra_) {
      if (const Value* v = extra_->find(s)) return v;
    }
    return parent_ != nullptr ? parent_->find(s) : nullptr;
  }

  const FrameLayout& layout() const { return layout_; }
  // The value in slot `k`, which is unit while the slot is not bound: a read
  // that takes only numbers or lists needs no other test.
  [[gnu::always_inline]] const Value& slot_held(int k) const { return slots_[k].value; }
  // The value bound in slot `k`, or null when the slot is not bound yet.
  [[gnu::always_inline]] const Value* slot_value(int k) const {
    return slots_[k].bound ? &slots_[k].value : nullptr;
  }

  // The bound value made private to this frame for changing in place, or null.
  Value* find_mut(Symbol s);
  [[gnu::always_inline]] void insert(Symbol s, Value value) {
    const int k = layout_.slot(s);
    if (k < 0) return insert_extra(s, std::move(value));
    if (!marks_.empty()) note_slot(k);
    slots_[k].value = std::move(value);
    slots_[k].bound = true;
  }
  // Binds the name of slot `k` (what insert does for a name with a slot).
  [[gnu::always_inline]] void set_slot(int k, Value value) {
    if (!marks_.empty()) note_slot(k);
    slots_[k].value = std::move(value);
    slots_[k].bound = true;
  }
  // Binds the name of slot `k` to the number `d` (set_slot of Value::number(d)).
  [[gnu::always_inline]] void set_slot_number(int k, double d) {
    if (!marks_.empty()) note_slot(k);
    slots_[k].value.set_number(d);
    slots_[k].bound = true;
  }
  // The bound value of slot `k` made private to this frame for changing in
  // place (what find_mut gives for a bound slot).
  Value* slot_for_change(int k) {
    if (!marks_.empty()) note_slot(k);
    return &slots_[k].value;
  }
  void extend(const ScopeMap& other);

  std::size_t mark() {
    marks_.push_back({changes_.size(), next_serial_++});
    return marks_.size() - 1;
  }
  void rollback(std::size_t mark) {
    if (mark >= marks_.size()) return;
    const std::size_t start = marks_[mark].changes;
    while (changes_.size() > start) {
      Change& change = changes_.back();
      if (change.slot >= 0) {
        Slot& slot = slots_[change.slot];
        slot.value = std::move(change.old);
        slot.bound = change.bound;
      } else {
        undo_extra(change);
      }
      changes_.pop_back();
    }
    marks_.resize(mark);
  }

 private:
  struct Slot {
    Value value;  // unit while not bound (see slot_held)
    bool bound = false;
    std::uint32_t noted = 0;  // the serial of the checkpoint that last kept its old state
  };
  struct Change {
    int slot = -1;    // -1: a name without a slot, kept in `extra_`
    Symbol name = 0;  // for those
    bool bound = false;
    Value old;
  };
  struct Mark {
    std::size_t changes;   // the changes kept before it
    std::uint32_t serial;  // see Slot::noted
  };
  void make_heap_slots();
  void undo_extra(Change& change);
  [[gnu::always_inline]] void note_slot(int k) {
    if (marks_.empty()) return;
    Slot& slot = slots_[k];
    const std::uint32_t serial = marks_.back().serial;
    if (slot.noted == serial) return;  // its old state is already kept
    slot.noted = serial;
    Change& change = changes_.emplace_back();
    change.slot = k;
    change.bound = slot.bound;
    if (slot.bound) change.old = slot.value;
  }
  ScopeMap& extra();
  void insert_extra(Symbol s, Value value);
  void note_extra(Symbol s);

  static constexpr std::size_t kInlineSlots = 8;

  const FrameLayout& layout_;
  const ScopeMap* parent_;
  // Most bodies bind only a few names: their slots live here, made and ended
  // by the frame, only as many as the layout has.
  union InlineSlots {
    InlineSlots() {}
    ~InlineSlots() {}
    Slot slots[kInlineSlots];
  } inline_;
  std::unique_ptr<Slot[]> heap_slots_;
  Slot* slots_;
  std::size_t inline_count_;  // the slots made in `inline_`
  // Names bound here that the layout did not foresee; made on first use.
  std::unique_ptr<ScopeMap> extra_;
  std::vector<Change> changes_;
  std::vector<Mark> marks_;
  std::uint32_t next_serial_ = 1;
};

// What a closure whose body has `layout` captures when it is made in `scope`
// (a ScopeMap or a Frame): the bindings of the names its body can read. The
// rest of the scope is left behind: it may hold values that nothing else
// reaches, such as the closure that the same name held before.
template <class Scope>
ScopeMap captured_scope(const FrameLayout& layout, const Scope& scope) {
  ScopeMap out;
  for (Symbol name : layout.captures) {
    if (const Value* v = scope.find(name)) out.insert(name, *v);
  }
  return out;
}

}  // namespace kest
