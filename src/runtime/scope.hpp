// ScopeMap: a flat map from variable name to value.
//
// Scopes are copied whenever a do block, a for pass, a match arm or a closure
// starts, so the map is persistent: a copy shares all storage with the
// original and costs O(1); a change copies only the few nodes on the path to
// the changed entry that are still shared (a hash array mapped trie keyed by
// interned symbols). A map that is the only holder of its nodes changes them
// in place.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/rc.hpp"
#include "runtime/symbol.hpp"

namespace kest {

class Value;
struct ScopeNode;
struct ScopeUndoLog;

class ScopeMap {
 public:
  ScopeMap();
  ScopeMap(const ScopeMap&);
  ScopeMap(ScopeMap&&) noexcept;
  ScopeMap& operator=(const ScopeMap&);
  ScopeMap& operator=(ScopeMap&&) noexcept;
  ~ScopeMap();

  // The bound value, or null. Never changes the map.
  const Value* find(Symbol name) const;
  const Value* find(std::string_view name) const;

  // The bound value made private to this map for changing in place, or null.
  Value* find_mut(Symbol name);

  // Binds `name`, replacing (and releasing) a previous value.
  void insert(Symbol name, Value value);
  void insert(std::string_view name, Value value);

  // Removes the binding; returns the removed value, if any.
  std::optional<Value> remove(Symbol name);

  // Inserts every entry of `other`, replacing values of equal names.
  void extend(const ScopeMap& other);

  // Checkpoints make "work on a copy of this scope" cost nothing up front:
  // after mark(), the first change of each name records its old binding, and
  // rollback(mark) restores the scope exactly as it was at the mark.
  std::size_t mark();
  void rollback(std::size_t mark);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Visits every entry once, in the map's own (hash) order.
  void for_each(const std::function<void(Symbol, const Value&)>& visit) const;

 private:
  // Records the old binding of `name` when a checkpoint is open.
  void note_change(Symbol name);
  Value* raw_find_mut(Symbol name);
  void raw_insert(Symbol name, Value value);
  std::optional<Value> raw_remove(Symbol name);

  Rc<ScopeNode> root_;
  std::size_t size_ = 0;
  std::unique_ptr<ScopeUndoLog> undo_;  // not shared by copies
};

}  // namespace kest
