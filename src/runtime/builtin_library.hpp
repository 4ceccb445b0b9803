// What the interpreter core needs of the builtin library, which lives above
// it: the builtin a called name selects, and running it. The core knows no
// builtin by id; the few names it treats specially (constants, in-place list
// updates) it asks about here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/value.hpp"

namespace kest {

class Interpreter;

// A builtin selected by one of its names: the builtin's id and the shape or
// channel that the name carries (0 for most builtins). Opaque to the core.
struct BuiltinRef {
  std::uint16_t id = 0;
  std::uint8_t extra = 0;
};

// A builtin's function of one number (see BuiltinLibrary::number_function).
using NumberFn = double (*)(double);

// A builtin's entry for a call whose arguments are all numbers (see
// BuiltinLibrary::numbers_entry): true when it did the call, whose result is
// unit; false, having done nothing, when the ordinary call must run instead.
using NumbersFn = bool (*)(Interpreter& in, std::span<const double> args);

// A builtin's entry for a call of a text followed by numbers (see
// BuiltinLibrary::text_numbers_entry): true when it did the call and set
// `result`; false, having done nothing, when the ordinary call must run.
using TextNumbersFn = bool (*)(const Value& text, std::span<const double> numbers, Value& result);

// `bind xs = list_push(xs, v)` and `bind xs = list_set(xs, i, v)` may update xs in place.
enum class InPlaceListUpdate : std::uint8_t { None, Push, Set };

class BuiltinLibrary {
 public:
  virtual ~BuiltinLibrary() = default;

  // The builtin that `name` selects, compared byte for byte; none when no builtin has it.
  virtual std::optional<BuiltinRef> find(std::string_view name) const noexcept = 0;
  // Runs the builtin on `args`; `name` is the name as called (for messages).
  virtual CallResult call(Interpreter& in, BuiltinRef builtin, std::string_view name,
                          ValueList& args) const = 0;
  // The value of a name that reads as a constant where no variable has it (pi, tau).
  virtual std::optional<double> named_constant(std::string_view name) const noexcept = 0;
  virtual InPlaceListUpdate in_place_list_update(std::string_view name) const noexcept = 0;
  // For a builtin that, called with one number, gives the function's result
  // on it and does nothing else: that function (kept for good), else null.
  virtual const NumberFn* number_function(BuiltinRef) const noexcept { return nullptr; }
  // For a builtin whose calls with plain numbers are hot (the 3-D pushes):
  // its entry that skips the argument list, else null. The entry must do
  // exactly what the ordinary call would, or decline.
  virtual NumbersFn numbers_entry(BuiltinRef) const noexcept { return nullptr; }
  // For a builtin whose calls with a text and plain numbers are hot (a walk
  // through a text by position): its entry that skips the argument list,
  // else null. The entry must give exactly what the ordinary call would, or
  // decline.
  virtual TextNumbersFn text_numbers_entry(BuiltinRef) const noexcept { return nullptr; }
  // Whether every value below the top level of the builtin's result was
  // held by its arguments already (it updates or picks an argument's
  // items), so that the result holds no storage of its own but its items.
  virtual bool result_within_arguments(BuiltinRef) const noexcept { return false; }
};

}  // namespace kest
