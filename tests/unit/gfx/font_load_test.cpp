// Loading fonts: the three test fonts, the name and cache folder rules, the
// exact failure line, and one broken file for each parse failure kind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/font_file.hpp"
#include "gfx/font_registry.hpp"
#include "gfx/text_metrics.hpp"
#include "gfx/vector_font.hpp"
#include "temp_dir.hpp"

namespace kest::gfx {
namespace {

using testing::kCantarell;
using testing::kDejaVu;
using testing::kInter;
using testing::ScopedWorkDir;

// Requests variation only when weight > 0; on failure the message is recorded and std::get then
// throws bad_variant_access, which ends the test.
VFont load_ok(const char* path, float weight = 0) {
  FontLoadResult r = load_font(path, weight > 0, weight);
  if (auto* e = std::get_if<std::string>(&r)) ADD_FAILURE() << path << ": " << *e;
  return std::move(std::get<VFont>(r));
}

TEST(FontLoad, TestFontsLoadWithTheirOutlineKinds) {
  ScopedWorkDir dir;
  struct Case {
    const char* path;
    const char* name;
    SegmentKind curve;
  };
  // DejaVu and Inter must contain quadratic segments and Cantarell cubic ones, checked on the
  // first of the two contours of 'o'.
  for (Case c : {Case{kDejaVu, "DejaVuSans", SegmentKind::Quad},
                 Case{kCantarell, "Cantarell-Regular", SegmentKind::Cubic},
                 Case{kInter, "Inter.var", SegmentKind::Quad}}) {
    VFont f = load_ok(c.path);
    EXPECT_EQ(f.name(), c.name);
    EXPECT_GT(f.units_per_em(), 0);
    EXPECT_GT(f.ascender(), 0.5f);
    EXPECT_LT(f.descender(), 0);
    const GlyphRecord& o = f.glyph(U'o');
    ASSERT_EQ(o.contours.size(), 2u) << c.path;
    bool has_curve = false;
    for (const auto& s : o.contours[0].segments) has_curve |= s.kind == c.curve;
    EXPECT_TRUE(has_curve) << c.path;
    EXPECT_GT(o.advance, 0.3f);
  }
}

TEST(FontLoad, InterWeightsGiveDifferentAdvancesAndOutlines) {
  ScopedWorkDir dir;
  VFont regular = load_ok(kInter, 400);
  VFont bold = load_ok(kInter, 700);
  EXPECT_TRUE(regular.variable());
  EXPECT_NE(glyph_advance(regular, U'W'), glyph_advance(bold, U'W'));
  EXPECT_LT(text_width(regular, "Hello", 20), text_width(bold, "Hello", 20));
  EXPECT_NE(regular.glyph(U'o').contours[0].start.x, bold.glyph(U'o').contours[0].start.x);
  // The metrics come from the default instance, whatever the weight.
  EXPECT_EQ(regular.ascender(), bold.ascender());
}

TEST(FontLoad, StaticFontWithWeightStillLoads) {
  ScopedWorkDir dir;
  // load_ok passes variable = true for weight 700, so the folder gets "@700" even though DejaVu
  // has no variation and its advances match the plain load.
  VFont f = load_ok(kDejaVu, 700);
  EXPECT_EQ(f.cache_dir(), "cache/fonts/DejaVuSans@700");
  VFont plain = load_ok(kDejaVu);
  EXPECT_EQ(glyph_advance(f, U'a'), glyph_advance(plain, U'a'));
}

TEST(FontLoad, NamesFromPaths) {
  // Names take the last path component, ignore a trailing slash and cut at the last dot unless
  // that dot leads the name; an empty result, '/', '.' and '..' fall back to "font".
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"fonts/Sans-Bold.otf", "Sans-Bold"},
      {"a.b.c", "a.b"},
      {".hidden", ".hidden"},
      {"dir/name.", "name"},
      {"..x", "."},
      {"...", ".."},
      {"trailing/Sans.ttf/", "Sans"},
      {"", "font"},
      {"/", "font"},
      {"x/.", "font"},
      {"x/..", "font"},
      {"assets/font.ttf", "font"},
  };
  for (auto c : cases) EXPECT_EQ(font_name_from_path(c.path), c.name) << c.path;
}

TEST(FontLoad, CacheFoldersStayInsideAndWeightsTruncate) {
  // Weights lose their fraction and clamp to the int maximum; non-variable fonts get no '@'
  // suffix; '@', '%', line feeds and all-dot names are percent-escaped, so each folder stays
  // directly under cache/fonts.
  struct Case {
    const char* name;
    bool variable;
    float weight;
    const char* dir;
  } cases[] = {
      {"Sans", true, 400, "cache/fonts/Sans@400"},
      {"Sans", true, 400.2f, "cache/fonts/Sans@400"},
      {"Sans", true, 400.9f, "cache/fonts/Sans@400"},
      {"Sans", false, 0, "cache/fonts/Sans"},
      {"Sans", false, -5, "cache/fonts/Sans"},
      {"Sans", true, 1e20f, "cache/fonts/Sans@2147483647"},
      // A static font named like a weight folder cannot share it.
      {"Sans@400", false, 0, "cache/fonts/Sans%40400"},
      {"100%", false, 0, "cache/fonts/100%25"},
      {".", false, 0, "cache/fonts/%2E"},
      {"..", false, 0, "cache/fonts/%2E%2E"},
      {"..", true, 300, "cache/fonts/%2E%2E@300"},
      {"", false, 0, "cache/fonts/%"},
      {"a\nb", false, 0, "cache/fonts/a%0Ab"},
  };
  for (auto c : cases) EXPECT_EQ(font_cache_dir(c.name, c.variable, c.weight), c.dir) << c.name;
}

TEST(FontLoad, ADotNamedFontWritesItsGlyphsInsideTheCacheFolder) {
  ScopedWorkDir dir;
  std::filesystem::create_directory("fonts");
  std::filesystem::copy_file(kDejaVu, "fonts/...");  // the name is ".."
  VFont f = load_ok("fonts/...");
  EXPECT_EQ(f.name(), "..");
  // A glyph advance writes that glyph's cache file, named by its code point 65, into the escaped
  // folder and not one level up.
  glyph_advance(f, U'A');
  EXPECT_TRUE(std::filesystem::exists("cache/fonts/%2E%2E/65.kest"));
  EXPECT_FALSE(std::filesystem::exists("cache/65.kest"));
}

TEST(FontLoad, MissingFilePrintsThePartLineAndReturnsMinusOne) {
  ScopedWorkDir dir;
  FontList fonts;
  ::testing::internal::CaptureStderr();
  // Returns the new index as a double, or -1 after printing one "font_load failed (path): reason"
  // line to stderr.
  double r = load_font_into(fonts, "missing.ttf", 0, std::nullopt);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStderr(),
      "font_load failed (missing.ttf): missing.ttf: No such file or directory (os error 2)\n");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(fonts.size(), 0u);

  // A directory fails too; a failure consumes no index.
  std::filesystem::create_directory("adir");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_font_into(fonts, "adir", 0, std::nullopt), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "font_load failed (adir): adir: Is a directory (os error 21)\n");
  // The two failures used no index, so the first good load gets 0.
  EXPECT_EQ(load_font_into(fonts, kDejaVu, 0, std::nullopt), 0);
  EXPECT_EQ(load_font_into(fonts, kDejaVu, 0, std::nullopt), 1);
  // find truncates toward zero: 1.9 gives 1 and -0.5 gives 0, while 2 and -1 match nothing.
  EXPECT_NE(fonts.find(1.9), nullptr);
  EXPECT_EQ(fonts.find(1.9), fonts.find(1));
  EXPECT_EQ(fonts.find(-0.5), fonts.find(0));
  EXPECT_EQ(fonts.find(2), nullptr);
  EXPECT_EQ(fonts.find(-1), nullptr);
}

TEST(FontLoad, RetryDirectoryIsTriedAndNamedInTheLine) {
  ScopedWorkDir dir;
  std::filesystem::create_directories("mod/assets");
  std::filesystem::copy_file(kDejaVu, "mod/assets/font.ttf");
  FontList fonts;
  // The path is missing as given, so it is tried again under "mod"; the cache folder is still
  // named from the file name.
  EXPECT_EQ(load_font_into(fonts, "assets/font.ttf", 0, std::string("mod")), 0);
  EXPECT_EQ(fonts.find(0)->cache_dir(), "cache/fonts/font");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load_font_into(fonts, "nope.ttf", 0, std::string("mod")), -1);
  // When the retry also fails, the line names the retried path "mod/nope.ttf" and not the one
  // requested.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "font_load failed (nope.ttf): mod/nope.ttf: No such file or directory (os error 2)\n");
}

// Big-endian helpers for the broken-file fixtures.
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
void put_tag(std::vector<std::uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
}

// A TrueType directory holding the named tables (head, hhea, maxp with sane
// contents); tables not named are left out.
std::vector<std::uint8_t> sfnt_with(std::vector<const char*> tags) {
  // A 12-byte header (version 0x00010000, table count, three zero fields), then one 16-byte record
  // per tag (tag, zero checksum, offset, length), with offsets starting past the whole directory.
  std::vector<std::uint8_t> b;
  put32(b, 0x00010000);
  put16(b, static_cast<std::uint16_t>(tags.size()));
  put16(b, 0), put16(b, 0), put16(b, 0);
  std::size_t data = 12 + 16 * tags.size();
  std::vector<std::uint8_t> body;
  for (const char* t : tags) {
    // head gets 54 bytes and every other table 36, all zero except the fields set below.
    std::vector<std::uint8_t> table(std::strcmp(t, "head") == 0 ? 54 : 36, 0);
    if (std::strcmp(t, "head") == 0) table[18] = 0x08;            // 2048 units per em
    if (std::strcmp(t, "maxp") == 0) table[1] = 1, table[5] = 1;  // version 1.0, 1 glyph
    put_tag(b, t);
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(data + body.size()));
    put32(b, static_cast<std::uint32_t>(table.size()));
    for (std::uint8_t v : table) body.push_back(v);
  }
  for (std::uint8_t v : body) b.push_back(v);
  return b;
}

TEST(FontLoad, EachParseFailureKindHasABrokenFile) {
  ScopedWorkDir dir;
  std::vector<std::uint8_t> text(40, 'x');
  std::vector<std::uint8_t> short_file = {0, 1};
  std::vector<std::uint8_t> truncated_dir = sfnt_with({"head", "hhea", "maxp"});
  // Cutting to 20 bytes keeps the 12-byte header but only half of the first 16-byte record.
  truncated_dir.resize(20);  // the directory runs past the end
  std::vector<std::uint8_t> empty_collection;
  // A collection header with version 1.0 and a face count of 0, so face 0 does not exist.
  put_tag(empty_collection, "ttcf"), put32(empty_collection, 0x00010000),
      put32(empty_collection, 0);
  std::vector<std::uint8_t> bad_head = sfnt_with({"head", "hhea", "maxp"});
  // Byte 27 is the low byte of the first record's length field (12 header bytes + 12 into the
  // record), turning head's 54 into 10.
  bad_head[12 + 12 + 3] = 10;  // head length 10: too short
  struct Case {
    const char* file;
    std::vector<std::uint8_t> bytes;
    const char* kind;
  } cases[] = {
      {"plain.ttf", text, "UnknownMagic"},
      {"short.ttf", short_file, "UnknownMagic"},
      {"cut.ttf", truncated_dir, "MalformedFont"},
      {"empty.ttc", empty_collection, "FaceIndexOutOfBounds"},
      {"nohead.ttf", sfnt_with({"hhea", "maxp"}), "NoHeadTable"},
      {"badhead.ttf", bad_head, "NoHeadTable"},
      {"nohhea.ttf", sfnt_with({"head", "maxp"}), "NoHheaTable"},
      {"nomaxp.ttf", sfnt_with({"head", "hhea"}), "NoMaxpTable"},
  };
  FontList fonts;
  for (const auto& c : cases) {
    std::ofstream(c.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<long>(c.bytes.size()));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load_font_into(fonts, c.file, 0, std::nullopt), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("font_load failed (") + c.file + "): " + c.kind + "\n");
  }
  // None of the broken files added a font.
  EXPECT_EQ(fonts.size(), 0u);
  // The checked directory of a real font passes.
  auto real = read_file_bytes(kDejaVu);
  // A real font's bytes pass the check with no failure kind.
  EXPECT_EQ(check_font_bytes(real.bytes), "");
}

}  // namespace
}  // namespace kest::gfx
