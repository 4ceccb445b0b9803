/*
 * Turns text into the straight segments of the built-in stroke font. A constant table lists each
 * glyph's segments in a unit cell. kGlyphIndex, computed at compile time, maps every ASCII code to
 * its row in that table, and static_asserts check each row's segment count against the table.
 * glyph_of folds lower case to upper case and falls back to the box glyph. build_stroke_text walks
 * the text's code points, scales each glyph's segments into its cell and moves the pen one cell
 * plus the spacing per character.
 */
#include "gfx/widget_text.hpp"

#include <array>
#include <cstdint>
#include <iterator>

#include "gfx/text_metrics.hpp"

namespace kest::gfx {
namespace {

// A segment in the unit cell: start (us, vs), end (ue, ve).
struct UnitSegment {
  // Unit-cell coordinates, u across and v down, both 0..1; the builder multiplies u by scale_x and
  // v by scale_y.
  float us, vs, ue, ve;
};

// The longest glyph has five segments. Shorter rows leave the rest as zero-length entries, which
// counts_match requires.
inline constexpr std::size_t kMaxGlyphSegments = 5;

// One glyph: the characters that draw it and its segments in drawing order.
struct GlyphRow {
  // Every character in chars maps to this row, so one row can serve several characters, as the row
  // listing both 5 and S does.
  std::string_view chars;
  // Only the first count segments are drawn; the rest of the array is ignored.
  std::size_t count;
  std::array<UnitSegment, kMaxGlyphSegments> segments;
};

// clang-format off
constexpr GlyphRow kBox = {"", 4, {{{0.12f, 0.25f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.88f, 0.75f}, {0.88f, 0.75f, 0.12f, 0.75f}, {0.12f, 0.75f, 0.12f, 0.25f}}}};

// The order of rows only fixes the numbers kGlyphIndex stores. A character listed in two rows
// would take the later one, because the index loop overwrites. Lower-case letters need no rows,
// since glyph_of folds them first.
constexpr GlyphRow kGlyphs[] = {
    {"!", 2, {{{0.5f, 0.0f, 0.5f, 0.66f}, {0.5f, 0.86f, 0.5f, 1.0f}}}},
    {"*", 4, {{{0.12f, 0.5f, 0.88f, 0.5f}, {0.5f, 0.25f, 0.5f, 0.75f}, {0.24f, 0.3f, 0.76f, 0.7f}, {0.76f, 0.3f, 0.24f, 0.7f}}}},
    {"+", 2, {{{0.12f, 0.5f, 0.88f, 0.5f}, {0.5f, 0.25f, 0.5f, 0.75f}}}},
    {",", 1, {{{0.5f, 0.8f, 0.4f, 0.98f}}}},
    {"-", 1, {{{0.12f, 0.5f, 0.88f, 0.5f}}}},
    {".", 1, {{{0.44f, 0.92f, 0.56f, 0.92f}}}},
    {"/", 1, {{{0.12f, 1.0f, 0.88f, 0.0f}}}},
    {"0", 5, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 1.0f, 0.88f, 0.0f}}}},
    {"1", 3, {{{0.5f, 0.0f, 0.5f, 1.0f}, {0.12f, 0.25f, 0.5f, 0.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"2", 4, {{{0.12f, 0.25f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"3", 5, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 0.5f}, {0.88f, 0.5f, 0.5f, 0.5f}, {0.88f, 0.5f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}}}},
    {"4", 3, {{{0.88f, 1.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 0.5f}}}},
    {"5S", 5, {{{0.88f, 0.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 0.5f}, {0.88f, 0.5f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}}}},
    {"6", 5, {{{0.88f, 0.0f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.88f, 0.5f}, {0.88f, 0.5f, 0.12f, 0.5f}}}},
    {"7", 2, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.5f, 1.0f}}}},
    {"8", 5, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 0.5f, 0.88f, 0.5f}}}},
    {"9", 5, {{{0.88f, 0.5f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}}}},
    {":", 2, {{{0.44f, 0.34f, 0.56f, 0.34f}, {0.44f, 0.66f, 0.56f, 0.66f}}}},
    {"<", 2, {{{0.88f, 0.25f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 0.75f}}}},
    {"=", 2, {{{0.12f, 0.38f, 0.88f, 0.38f}, {0.12f, 0.62f, 0.88f, 0.62f}}}},
    {">", 2, {{{0.12f, 0.25f, 0.88f, 0.5f}, {0.88f, 0.5f, 0.12f, 0.75f}}}},
    {"?", 5, {{{0.12f, 0.25f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.75f}, {0.5f, 0.92f, 0.5f, 1.0f}}}},
    {"A", 3, {{{0.12f, 1.0f, 0.5f, 0.0f}, {0.5f, 0.0f, 0.88f, 1.0f}, {0.26f, 0.5f, 0.74f, 0.5f}}}},
    {"B", 5, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 0.75f}, {0.88f, 0.75f, 0.12f, 1.0f}}}},
    {"C", 3, {{{0.88f, 0.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"D", 4, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.88f, 0.75f}, {0.88f, 0.75f, 0.12f, 1.0f}}}},
    {"E", 4, {{{0.88f, 0.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}, {0.12f, 0.5f, 0.7f, 0.5f}}}},
    {"F", 3, {{{0.88f, 0.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 0.5f, 0.7f, 0.5f}}}},
    {"G", 5, {{{0.88f, 0.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.88f, 0.5f}, {0.88f, 0.5f, 0.5f, 0.5f}}}},
    {"H", 3, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.12f, 0.5f, 0.88f, 0.5f}}}},
    {"I", 3, {{{0.5f, 0.0f, 0.5f, 1.0f}, {0.12f, 0.0f, 0.88f, 0.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"J", 3, {{{0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.12f, 0.75f}}}},
    {"K", 3, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.88f, 0.0f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 1.0f}}}},
    {"L", 2, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"M", 4, {{{0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}}}},
    {"N", 3, {{{0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.88f, 0.0f}}}},
    {"O", 4, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.12f, 0.0f}}}},
    {"P", 3, {{{0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.12f, 0.5f}}}},
    {"Q", 5, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.12f, 0.0f}, {0.5f, 0.75f, 0.88f, 1.0f}}}},
    {"R", 4, {{{0.12f, 1.0f, 0.12f, 0.0f}, {0.12f, 0.0f, 0.88f, 0.25f}, {0.88f, 0.25f, 0.12f, 0.5f}, {0.12f, 0.5f, 0.88f, 1.0f}}}},
    {"T", 2, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.5f, 0.0f, 0.5f, 1.0f}}}},
    {"U", 3, {{{0.12f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}, {0.88f, 1.0f, 0.88f, 0.0f}}}},
    {"V", 2, {{{0.12f, 0.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.88f, 0.0f}}}},
    {"W", 4, {{{0.12f, 0.0f, 0.3f, 1.0f}, {0.3f, 1.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.7f, 1.0f}, {0.7f, 1.0f, 0.88f, 0.0f}}}},
    {"X", 2, {{{0.12f, 0.0f, 0.88f, 1.0f}, {0.88f, 0.0f, 0.12f, 1.0f}}}},
    {"Y", 3, {{{0.12f, 0.0f, 0.5f, 0.5f}, {0.88f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 1.0f}}}},
    {"Z", 3, {{{0.12f, 0.0f, 0.88f, 0.0f}, {0.88f, 0.0f, 0.12f, 1.0f}, {0.12f, 1.0f, 0.88f, 1.0f}}}},
    {"_", 1, {{{0.12f, 1.0f, 0.88f, 1.0f}}}},
};
// clang-format on

constexpr std::size_t kNoGlyph = std::size(kGlyphs);

// Row of kGlyphs for every ASCII code, kNoGlyph for the box (and the space,
// which the builder handles before looking here).
constexpr std::array<std::uint8_t, 128> kGlyphIndex = [] {
  // Filling with kNoGlyph first sends every unlisted code (controls, the space and the characters
  // without rows) to the box.
  std::array<std::uint8_t, 128> index{};
  index.fill(static_cast<std::uint8_t>(kNoGlyph));
  for (std::size_t row = 0; row < std::size(kGlyphs); ++row) {
    for (char c : kGlyphs[row].chars) {
      // A byte above 127 in chars would index past the 128 entries. Because this runs in a
      // constant expression, that fails the build instead of writing out of bounds.
      index[static_cast<unsigned char>(c)] = static_cast<std::uint8_t>(row);
    }
  }
  return index;
}();

// Row numbers and kNoGlyph are stored as uint8_t, so the table must stay small enough for kNoGlyph
// to fit and stay distinct from every row.
static_assert(kNoGlyph < 255);

// Every row's count covers exactly its written segments (none is a point).
constexpr bool counts_match(const GlyphRow& row) {
  // A segment counts as written when its two ends differ. A zero-length segment inside count, or a
  // written one past it, fails the build. Example: "-" has count 1, segment 0 is written and
  // segments 1 to 4 are all zeros.
  for (std::size_t k = 0; k < kMaxGlyphSegments; ++k) {
    const UnitSegment& s = row.segments[k];
    bool written = s.us != s.ue || s.vs != s.ve;
    if (written != (k < row.count)) return false;
  }
  return true;
}
// Both checks run at compile time, so a miscounted row never builds.
static_assert(counts_match(kBox));
static_assert([] {
  for (const GlyphRow& row : kGlyphs) {
    if (!counts_match(row)) return false;
  }
  return true;
}());

const GlyphRow& glyph_of(char32_t c) {
  // Only ASCII a to z fold; any other lower-case letter goes on to the range check and becomes the
  // box.
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  // Codes from 128 up are not covered by kGlyphIndex, so they return the box before any indexing.
  if (c >= kGlyphIndex.size()) return kBox;
  std::size_t row = kGlyphIndex[c];
  return row == kNoGlyph ? kBox : kGlyphs[row];
}

}  // namespace

std::vector<StrokeSegment> build_stroke_text(std::string_view text, float x, float y, float scale_x,
                                             float scale_y, float spacing) {
  std::vector<StrokeSegment> out;
  // pen is the left edge of the current character's cell.
  float pen = x;
  for (std::size_t i = 0; i < text.size();) {
    // The loop has no step of its own; i moves forward only through next_text_code_point.
    char32_t c = next_text_code_point(text, i);
    // The space draws nothing but still reaches the pen advance below.
    if (c != U' ') {
      const GlyphRow& glyph = glyph_of(c);
      for (std::size_t k = 0; k < glyph.count; ++k) {
        const UnitSegment& s = glyph.segments[k];
        // Example: "-" at x 10, y 0 with scale_x 8 and scale_y 12 gives one segment from (10.96,
        // 6) to (17.04, 6).
        out.push_back(
            {pen + s.us * scale_x, y + s.vs * scale_y, pen + s.ue * scale_x, y + s.ve * scale_y});
      }
    }
    // Example: x 10, scale_x 8 and spacing 2 put cells at 10, 20, 30. Boxes and spaces advance the
    // same way, and a line feed is just another box on the same line.
    pen = pen + scale_x + spacing;
  }
  return out;
}

}  // namespace kest::gfx
