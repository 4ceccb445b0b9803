// Builtin name matching: a dispatch on the name's byte length, then on one
// byte of the name, then integer comparisons of the name's bytes, 8 at a time,
// with the few names left. The index is built at compile time.
#include "builtins/names.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace kest {

namespace {

// The extra column's codes; `direct` stands for 0 with the direct mark.
namespace extra_code {
constexpr std::uint8_t none = 0;
constexpr std::uint8_t direct = 0xFF;
enum : std::uint8_t {
  shape_codes_start = 0,
#define KEST_BUILTIN_SHAPE(shape) shape_##shape,
#include "builtins/shapes.inc"
#undef KEST_BUILTIN_SHAPE
};
constexpr auto pixel_red = static_cast<std::uint8_t>(PixelChannel::red);
constexpr auto pixel_green = static_cast<std::uint8_t>(PixelChannel::green);
constexpr auto pixel_blue = static_cast<std::uint8_t>(PixelChannel::blue);
constexpr auto pixel_alpha = static_cast<std::uint8_t>(PixelChannel::alpha);
static_assert(shape_codes_start + kShapeCount < direct && pixel_alpha < direct);
}  // namespace extra_code

constexpr BuiltinNameRow name_row(std::string_view name, BuiltinId id, WritingSystem writing,
                                  std::uint8_t code) {
  const bool direct = code == extra_code::direct;
  return {name, id, writing, direct ? extra_code::none : code, direct};
}

constexpr BuiltinNameRow kRows[] = {
#define KEST_BUILTIN_NAME(id, writing, name, extra) \
  name_row(name, BuiltinId::id, WritingSystem::writing, extra_code::extra),
#include "builtins/names.inc"
#undef KEST_BUILTIN_NAME
};
constexpr std::size_t kRowCount = std::size(kRows);
static_assert(kRowCount == 4856, "the builtin table has 4,856 names");

// Every name of kRows, in row order, end to end.
constexpr char kNameText[] = ""
#define KEST_BUILTIN_NAME(id, writing, name, extra) name
#include "builtins/names.inc"
#undef KEST_BUILTIN_NAME
    ;

// Where each row's name starts in kNameText.
constexpr std::array<std::uint32_t, kRowCount + 1> kNameStart = [] {
  std::array<std::uint32_t, kRowCount + 1> start{};
  for (std::size_t i = 0; i < kRowCount; ++i) {
    start[i + 1] = static_cast<std::uint32_t>(start[i] + kRows[i].name.size());
  }
  return start;
}();
static_assert(kNameStart[kRowCount] + 1 == sizeof kNameText);

constexpr std::size_t direct_count() {
  std::size_t n = 0;
  for (const BuiltinNameRow& row : kRows) n += row.direct;
  return n;
}
static_assert(direct_count() == 39, "compiled code calls 39 names directly");

struct BuiltinInfo {
  std::string_view name;
  std::string_view family;
};

constexpr BuiltinInfo kBuiltins[] = {
#define KEST_BUILTIN(id, first_name, family) {first_name, family},
#include "builtins/ids.inc"
#undef KEST_BUILTIN
};
static_assert(std::size(kBuiltins) == kBuiltinCount && kBuiltinCount == 519, "the builtin table has 519 builtins");

constexpr std::string_view kShapes[] = {
#define KEST_BUILTIN_SHAPE(shape) #shape,
#include "builtins/shapes.inc"
#undef KEST_BUILTIN_SHAPE
};
static_assert(std::size(kShapes) == kShapeCount);

// The first 8 bytes of a name (zero padded) as the integer that a native
// 8-byte load of them gives, so that compile-time keys equal run-time loads.
constexpr std::uint64_t name_key(std::string_view s) {
  std::uint64_t key = 0;
  const std::size_t n = std::min<std::size_t>(s.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t byte = static_cast<unsigned char>(s[i]);
    key |= std::endian::native == std::endian::little ? byte << (8 * i) : byte << (56 - 8 * i);
  }
  return key;
}

template <typename T>
T load(const char* p) noexcept {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

// name_key at run time, n >= 2. Short names are read with two overlapping
// loads; bytes read twice are the same bytes, so OR-ing them is exact.
std::uint64_t load_key(const char* p, std::size_t n) noexcept {
  if (n >= 8) return load<std::uint64_t>(p);
  if constexpr (std::endian::native == std::endian::little) {
    if (n >= 4) {
      return load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)} << 8 * (n - 4);
    }
    return load<std::uint16_t>(p) | std::uint64_t{load<std::uint16_t>(p + n - 2)} << 8 * (n - 2);
  } else {
    std::uint64_t key = 0;
    std::memcpy(&key, p, n);
    return key;
  }
}

// Bytes 8 to n of two names of length n > 8, compared 8 at a time.
bool same_tail(const char* a, const char* b, std::size_t n) noexcept {
  for (std::size_t i = 8; i + 8 < n; i += 8) {
    if (load<std::uint64_t>(a + i) != load<std::uint64_t>(b + i)) return false;
  }
  return load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
}

constexpr std::size_t kBucketCount = kMaxBuiltinNameBytes + 1;

// The names of each length L are split by their byte at split[L], the position
// at which that length's names differ most; names of length L whose byte there
// is c are entries group[L][c] to group[L][c + 1]. Each group is a handful of
// names, told apart by their first 8 bytes as an integer.
// Entries name their text by its offset in kNameText, not by a pointer: a
// table of pointers would be patched by the loader at every start (its pages
// copied and written), a table of offsets is read only where it is used.
struct Entry {
  std::uint64_t key;
  std::uint32_t name;  // offset in kNameText
  BuiltinMatch match;
};

struct NameIndex {
  std::array<std::uint8_t, kBucketCount> split;
  std::array<std::array<std::uint16_t, 257>, kBucketCount> group;
  std::array<Entry, kRowCount> entries;
};

// The position at which the names (all of length len) are best split: the
// least sum of squared group sizes.
constexpr std::uint8_t best_split(const char* const* names, std::size_t count, std::size_t len) {
  std::size_t group_size[256] = {};
  std::size_t best = 0;
  std::size_t best_cost = SIZE_MAX;
  for (std::size_t pos = 0; pos < len; ++pos) {
    std::size_t cost = 0;
    for (std::size_t i = 0; i < count; ++i) {
      cost += 2 * group_size[static_cast<unsigned char>(names[i][pos])]++ + 1;
    }
    for (std::size_t i = 0; i < count; ++i)
      group_size[static_cast<unsigned char>(names[i][pos])] = 0;
    if (cost < best_cost) {
      best_cost = cost;
      best = pos;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Two counting sorts: rows by length, then by (length, split byte); within a
// group the rows keep table order.
constexpr NameIndex build_index() {
  std::size_t length_start[kBucketCount + 1] = {};
  for (const BuiltinNameRow& row : kRows) ++length_start[row.name.size() + 1];
  for (std::size_t len = 0; len < kBucketCount; ++len) length_start[len + 1] += length_start[len];
  std::size_t next[kBucketCount] = {};
  std::copy(length_start, length_start + kBucketCount, next);
  std::uint16_t by_length[kRowCount] = {};
  const char* names_by_length[kRowCount] = {};
  for (std::size_t i = 0; i < kRowCount; ++i) {
    const std::size_t k = next[kRows[i].name.size()]++;
    by_length[k] = static_cast<std::uint16_t>(i);
    names_by_length[k] = kRows[i].name.data();
  }

  NameIndex index{};
  for (std::size_t len = 0; len < kBucketCount; ++len) {
    const std::size_t lo = length_start[len];
    index.split[len] = best_split(names_by_length + lo, length_start[len + 1] - lo, len);
  }
  const auto split_byte = [&index](std::string_view name) {
    return static_cast<unsigned char>(name[index.split[name.size()]]);
  };

  // Group sizes first, then running totals over (length, byte) in order.
  for (std::uint16_t row : by_length) {
    ++index.group[kRows[row].name.size()][split_byte(kRows[row].name) + 1];
  }
  std::size_t total = 0;
  for (auto& groups : index.group) {
    groups[0] = static_cast<std::uint16_t>(total);
    for (std::size_t byte = 1; byte <= 256; ++byte) {
      total += groups[byte];
      groups[byte] = static_cast<std::uint16_t>(total);
    }
  }

  std::array<std::array<std::uint16_t, 257>, kBucketCount> cursor = index.group;
  for (std::uint16_t i : by_length) {
    const BuiltinNameRow& row = kRows[i];
    const std::size_t k = cursor[row.name.size()][split_byte(row.name)]++;
    index.entries[k] =
        Entry{name_key(row.name), kNameStart[i], BuiltinMatch{row.id, row.extra, row.direct}};
  }
  return index;
}

constexpr NameIndex kIndex = build_index();

// Every name is 2 to 96 bytes and no name is listed twice (equal names would
// fall in one group).
constexpr bool index_is_sound() {
  for (const BuiltinNameRow& row : kRows) {
    if (row.name.size() < kMinBuiltinNameBytes || row.name.size() > kMaxBuiltinNameBytes) {
      return false;
    }
  }
  for (std::size_t len = 0; len < kBucketCount; ++len) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      for (std::size_t i = kIndex.group[len][byte]; i < kIndex.group[len][byte + 1]; ++i) {
        for (std::size_t j = i + 1; j < kIndex.group[len][byte + 1]; ++j) {
          const Entry& a = kIndex.entries[i];
          const Entry& b = kIndex.entries[j];
          if (a.key == b.key && std::string_view(kNameText + a.name, len) ==
                                    std::string_view(kNameText + b.name, len)) {
            return false;
          }
        }
      }
    }
  }
  return true;
}
static_assert(index_is_sound(), "names are 2 to 96 bytes and none is listed twice");

// The matched entry, or null.
const BuiltinMatch* match_exact(const char* p, std::size_t n) noexcept {
  if (n < kMinBuiltinNameBytes || n > kMaxBuiltinNameBytes) return nullptr;
  const auto byte = static_cast<unsigned char>(p[kIndex.split[n]]);
  const std::size_t lo = kIndex.group[n][byte];
  const std::size_t hi = kIndex.group[n][byte + 1];
  if (lo == hi) return nullptr;
  const std::uint64_t key = load_key(p, n);
  for (std::size_t i = lo; i < hi; ++i) {
    const Entry& entry = kIndex.entries[i];
    if (entry.key == key && (n <= 8 || same_tail(p, kNameText + entry.name, n))) {
      return &entry.match;
    }
  }
  return nullptr;
}

// U+200C ZERO WIDTH NON-JOINER in UTF-8.
constexpr char kZwnj[] = {'\xE2', '\x80', '\x8C'};

bool is_zwnj_at(std::string_view name, std::size_t i) noexcept {
  return i + 3 <= name.size() && name[i] == kZwnj[0] && name[i + 1] == kZwnj[1] &&
         name[i + 2] == kZwnj[2];
}

// Whether some byte of the name (5 to 96 bytes) is 0xE2, the first byte of
// U+200C, tested 8 bytes at a time: a word has a zero byte exactly when
// (v - 0x01..01) & ~v & 0x80..80 is not zero.
bool has_zwnj_lead(const char* p, std::size_t n) noexcept {
  const auto has_lead = [](std::uint64_t v) {
    v ^= 0xE2E2E2E2E2E2E2E2;
    return ((v - 0x0101010101010101) & ~v & 0x8080808080808080) != 0;
  };
  if (n < 8) {
    return has_lead(load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + n - 4)} << 32);
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) {
    if (has_lead(load<std::uint64_t>(p + i))) return true;
  }
  return has_lead(load<std::uint64_t>(p + n - 8));
}

// The table's names are stored without U+200C; a called name that has it is
// matched once more with every U+200C taken out (into a buffer that fits,
// since the called name is at most 96 bytes). Out of line: it is rare.
[[gnu::noinline]] const BuiltinMatch* match_without_zwnj(std::string_view name) noexcept {
  char buffer[kMaxBuiltinNameBytes];
  std::size_t n = 0;
  bool stripped = false;
  for (std::size_t i = 0; i < name.size();) {
    if (is_zwnj_at(name, i)) {
      i += 3;
      stripped = true;
    } else {
      buffer[n++] = name[i++];
    }
  }
  return stripped ? match_exact(buffer, n) : nullptr;
}

}  // namespace

const BuiltinMatch* find_builtin(std::string_view name) noexcept {
  if (const BuiltinMatch* found = match_exact(name.data(), name.size())) return found;
  // U+200C takes 3 bytes and leaves a name of at least 2.
  if (name.size() < 5 || name.size() > kMaxBuiltinNameBytes ||
      !has_zwnj_lead(name.data(), name.size())) {
    return nullptr;
  }
  return match_without_zwnj(name);
}

const BuiltinMatch* find_builtin_exact(std::string_view name) noexcept {
  return match_exact(name.data(), name.size());
}

std::string_view builtin_name(BuiltinId id) noexcept {
  const auto i = static_cast<std::size_t>(id);
  return i < kBuiltinCount ? kBuiltins[i].name : std::string_view{};
}

std::string_view builtin_family(BuiltinId id) noexcept {
  const auto i = static_cast<std::size_t>(id);
  return i < kBuiltinCount ? kBuiltins[i].family : std::string_view{};
}

std::string_view shape_name(std::uint8_t code) noexcept {
  return code >= 1 && code <= kShapeCount ? kShapes[code - 1] : std::string_view{};
}

// Rows made on first use from relocation-free data (see Entry): only tests
// and tools list every name.
std::span<const BuiltinNameRow> all_builtin_names() noexcept {
  struct Packed {
    BuiltinId id;
    WritingSystem writing;
    std::uint8_t extra;
    bool direct;
  };
  static constexpr auto kPacked = [] {
    std::array<Packed, kRowCount> packed{};
    for (std::size_t i = 0; i < kRowCount; ++i) {
      packed[i] = Packed{kRows[i].id, kRows[i].writing, kRows[i].extra, kRows[i].direct};
    }
    return packed;
  }();
  // A vector, so that the compiler cannot fold the rows back into a table of pointers.
  static const std::vector<BuiltinNameRow> rows = [] {
    std::vector<BuiltinNameRow> made;
    made.reserve(kRowCount);
    for (std::size_t i = 0; i < kRowCount; ++i) {
      const std::string_view name(kNameText + kNameStart[i], kNameStart[i + 1] - kNameStart[i]);
      made.push_back(BuiltinNameRow{name, kPacked[i].id, kPacked[i].writing, kPacked[i].extra,
                                    kPacked[i].direct});
    }
    return made;
  }();
  return rows;
}

}  // namespace kest
