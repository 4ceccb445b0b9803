// The builtin name table: every name, in every language, that selects a
// builtin, and the exact matcher over it. The one source of builtin names:
// whatever needs to recognise a builtin asks here, by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kest {

// One id per builtin, in table order, named after the builtin's first English
// name ("Flow::parallel" -> Flow_parallel, "__kest_global" -> kest_global;
// the shape builtin, which has no single name, is `shape`).
enum class BuiltinId : std::uint16_t {
#define KEST_BUILTIN(id, first_name, family) id,
#include "builtins/ids.inc"
#undef KEST_BUILTIN
  Count
};

inline constexpr std::size_t kBuiltinCount = static_cast<std::size_t>(BuiltinId::Count);

// The writing system a name is written in (one serves several languages).
enum class WritingSystem : std::uint8_t {
  English,
  Latin,
  Greek,
  Cyrillic,
  Arabic,
  Hebrew,
  Thai,
  HanKana,
  Hangul,
};

// The channel that the pixel reader (BuiltinId::image_pixel_a) reads, carried
// in BuiltinMatch::extra.
enum class PixelChannel : std::uint8_t { red = 1, green = 2, blue = 3, alpha = 4 };

// Names shorter or longer than these never select a builtin.
inline constexpr std::size_t kMinBuiltinNameBytes = 2;
inline constexpr std::size_t kMaxBuiltinNameBytes = 96;

struct BuiltinMatch {
  BuiltinId id;
  // BuiltinId::shape: canonical shape code (see shape_name); BuiltinId::image_pixel_a: a
  // PixelChannel; 0 for every other builtin.
  std::uint8_t extra;
  // One of the 39 names that compiled code calls as a runtime function
  // directly, when the call has the arguments that form needs. Other names of
  // the same builtin are not (the direct forms differ on non-number
  // arguments), nor is a name that only matches once its U+200C are removed:
  // ask find_builtin_exact.
  bool direct = false;
};

struct BuiltinNameRow {
  std::string_view name;
  BuiltinId id;
  WritingSystem writing;
  std::uint8_t extra;
  bool direct = false;  // see BuiltinMatch::direct
};

// Exact byte-for-byte match of a called name. A name containing U+200C also
// matches when it equals a table name once every U+200C is removed. Allocates
// nothing and hashes nothing. The result points into the static table, or is
// null when no builtin has the name.
const BuiltinMatch* find_builtin(std::string_view name) noexcept;

// The match of a name exactly as written in the table: no U+200C rule.
const BuiltinMatch* find_builtin_exact(std::string_view name) noexcept;

// The same as find_builtin, as a value (inline so that callers build no optional in memory).
inline std::optional<BuiltinMatch> match_builtin(std::string_view name) noexcept {
  const BuiltinMatch* found = find_builtin(name);
  if (found == nullptr) return std::nullopt;
  return *found;
}

// The builtin's first English name (for the shape builtin: "shape").
std::string_view builtin_name(BuiltinId id) noexcept;
std::string_view builtin_family(BuiltinId id) noexcept;

// Canonical shape name for codes 1 to 24; empty for any other code.
std::string_view shape_name(std::uint8_t code) noexcept;
inline constexpr std::size_t kShapeCount = 24;

// Every row of the table, in table order.
std::span<const BuiltinNameRow> all_builtin_names() noexcept;

}  // namespace kest
