// The process-wide name table. Texts live in a deque, whose elements never
// move, so the index can key on views of them and symbol_name can hand out
// views that stay valid forever.
#include "runtime/symbol.hpp"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kest {
namespace {

class SymbolTable {
 public:
  Symbol intern(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
    const std::string& stored = texts_.emplace_back(name);
    const auto id = static_cast<Symbol>(texts_.size());  // ids start at 1
    ids_.emplace(stored, id);
    return id;
  }

  std::string_view name(Symbol s) {
    std::lock_guard lock(mutex_);
    if (s == 0 || s > texts_.size()) return {};
    return texts_[s - 1];
  }

 private:
  std::mutex mutex_;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, Symbol> ids_;
};

SymbolTable& table() {
  static SymbolTable instance;
  return instance;
}

}  // namespace

Symbol intern(std::string_view name) { return table().intern(name); }

std::string_view symbol_name(Symbol s) { return table().name(s); }

}  // namespace kest
