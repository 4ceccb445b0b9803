// Number-type inference: for every function, the locals that always hold a
// number, a truth value, or a whole number computed only from integer
// constants. A pure function of the MIR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/mir.hpp"

namespace kest {

// A set of locals of one function, one bit per local number.
class LocalSet {
 public:
  // Walks the members in increasing order.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LocalId;
    using difference_type = std::ptrdiff_t;
    using pointer = const LocalId*;
    using reference = LocalId;

    const_iterator() = default;
    const_iterator(const std::vector<bool>* bits, LocalId at) : bits_(bits), at_(at) { skip(); }
    LocalId operator*() const { return at_; }
    const_iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ < bits_->size() && !(*bits_)[at_]) ++at_;
    }
    const std::vector<bool>* bits_ = nullptr;
    LocalId at_ = 0;
  };

  LocalSet() = default;
  explicit LocalSet(std::vector<bool> bits) : bits_(std::move(bits)) {}

  std::size_t count(LocalId local) const { return local < bits_.size() && bits_[local] ? 1 : 0; }
  const_iterator begin() const { return {&bits_, 0}; }
  const_iterator end() const { return {&bits_, bits_.size()}; }

 private:
  std::vector<bool> bits_;
};

// A function whose body is one block of number arithmetic on its number
// parameters and constants, ending in a return: a call with number
// arguments may compute it in place. Its statements, Declare left out.
struct NumberLeaf {
  std::uint64_t arity = 0;
  LocalId last_local = 0;
  std::vector<MirStatement> statements;
};

struct NumTypes {
  std::unordered_map<std::string, NumberLeaf> number_leaves;
  std::unordered_map<std::string, LocalSet> number_locals;
  std::unordered_map<std::string, LocalSet> bool_locals;
  std::unordered_map<std::string, LocalSet> integer_locals;

  bool is_number(const std::string& function, LocalId local) const;
  bool is_integer(const std::string& function, LocalId local) const;
  // A Bool constant, or a local known to hold a truth value.
  bool is_truth(const std::string& function, const MirOperand& operand) const;
};

// Tells which functions become machine code. A call of a function that does
// not runs in the interpreter, whose failures yield unit, so it never
// yields a known number.
using CompiledTest = std::function<bool(const MirFunction&)>;

// The locals that some read may find not yet written on the way from the
// entry (parameters are written on entry; local 0 is read by every return),
// indexed by local number. Reads in blocks that no path reaches count only
// when `unreachable_reads` is true.
std::vector<bool> maybe_unwritten_reads(const MirFunction& function, bool unreachable_reads);
// The same for the given locals only, reads on reachable paths only: one
// flag per entry of `locals`. Its cost grows with blocks times the number of
// `locals`, not of all the function's locals.
std::vector<bool> maybe_unwritten_among(const MirFunction& function,
                                        std::span<const LocalId> locals);

// `functions` in program order with unique names. Without `is_compiled`
// every function counts as compiled.
NumTypes infer_number_types(const std::vector<MirFunction>& functions,
                            const CompiledTest& is_compiled = {});

}  // namespace kest
