// The builtin name table and its exact matcher.
#include "builtins/names.hpp"
#include "builtins/registry.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kest {
namespace {

// U+200C takes three bytes in UTF-8, so "ok" followed by it is the 5-byte case below.
constexpr std::string_view kZwnj = "\u200C";

// The byte a row's extra field holds for a pixel channel.
std::uint8_t channel(PixelChannel c) { return static_cast<std::uint8_t>(c); }

// The matcher gives every table name back its own row's arm and extra, so no row is hidden behind
// another with the same name.
TEST(BuiltinNames, EveryRowMatchesItsArmAndExtra) {
  for (const BuiltinNameRow& row : all_builtin_names()) {
    const auto found = match_builtin(row.name);
    ASSERT_TRUE(found.has_value()) << row.name;
    EXPECT_EQ(found->id, row.id) << row.name;
    EXPECT_EQ(found->extra, row.extra) << row.name;
  }
}

TEST(BuiltinNames, TableCounts) {
  const auto rows = all_builtin_names();
  EXPECT_EQ(rows.size(), 4856u);
  EXPECT_EQ(kBuiltinCount, 519u);

  // The nine script counts sum to 642 + 575 + 2 + 303 + 1270 + 426 + 464 + 784 + 390 = 4856, the
  // row total checked above.
  const std::map<WritingSystem, std::size_t> script_names = {
      {WritingSystem::English, 642},  {WritingSystem::Latin, 575},   {WritingSystem::Greek, 2},
      {WritingSystem::Cyrillic, 303}, {WritingSystem::Arabic, 1270}, {WritingSystem::Hebrew, 426},
      {WritingSystem::Thai, 464},     {WritingSystem::HanKana, 784}, {WritingSystem::Hangul, 390},
  };
  std::map<WritingSystem, std::size_t> seen_scripts;
  // Collecting 519 distinct arms from English rows shows each of the kBuiltinCount arms has an
  // English name.
  std::set<BuiltinId> arms_with_english;
  std::set<std::string_view> names;
  for (const BuiltinNameRow& row : rows) {
    ++seen_scripts[row.writing];
    if (row.writing == WritingSystem::English) arms_with_english.insert(row.id);
    // A name may appear once across all scripts, whatever its arm, and must lie within the byte
    // bounds.
    EXPECT_TRUE(names.insert(row.name).second) << "listed twice: " << row.name;
    EXPECT_GE(row.name.size(), kMinBuiltinNameBytes) << row.name;
    EXPECT_LE(row.name.size(), kMaxBuiltinNameBytes) << row.name;
  }
  EXPECT_EQ(seen_scripts, script_names);
  EXPECT_EQ(arms_with_english.size(), kBuiltinCount);

  // The 22 family counts sum to 519, one family for each arm numbered 0 to kBuiltinCount - 1.
  const std::map<std::string_view, std::size_t> family_arms = {
      {"3-D", 71},    {"2-D drawing", 50},   {"physics", 39},   {"widgets", 38}, {"math", 37},
      {"music", 37},  {"window/pixels", 30}, {"AI", 29},        {"crypto", 27},  {"strings", 24},
      {"audio", 22},  {"files", 22},         {"gamepad", 18},   {"input", 17},   {"network", 15},
      {"lists", 12},  {"fonts/text", 9},     {"microphone", 7}, {"time", 6},     {"core", 5},
      {"process", 3}, {"state store", 1},
  };
  std::map<std::string_view, std::size_t> seen_families;
  for (std::size_t i = 0; i < kBuiltinCount; ++i)
    ++seen_families[builtin_family(static_cast<BuiltinId>(i))];
  EXPECT_EQ(seen_families, family_arms);
}

// Only two arms use the extra byte: shape rows carry a shape code that has a canonical name,
// image_pixel_a rows a channel from red to alpha, and every other row carries 0.
TEST(BuiltinNames, ExtraCodesBelongToShapeAndPixelArmsOnly) {
  std::size_t shape_names = 0;
  std::set<std::uint8_t> shapes_used;
  for (const BuiltinNameRow& row : all_builtin_names()) {
    if (row.id == BuiltinId::shape) {
      ++shape_names;
      shapes_used.insert(row.extra);
      EXPECT_FALSE(shape_name(row.extra).empty()) << row.name;
    } else if (row.id == BuiltinId::image_pixel_a) {
      EXPECT_GE(row.extra, channel(PixelChannel::red)) << row.name;
      EXPECT_LE(row.extra, channel(PixelChannel::alpha)) << row.name;
    } else {
      EXPECT_EQ(row.extra, 0) << row.name;
    }
  }
  // 126 shape names cover all kShapeCount codes, so each shape has at least one name.
  EXPECT_EQ(shape_names, 126u);
  EXPECT_EQ(shapes_used.size(), kShapeCount);
  // Codes 0 and kShapeCount + 1 have no name: valid codes run from 1 to kShapeCount.
  EXPECT_EQ(shape_name(0), "");
  EXPECT_EQ(shape_name(kShapeCount + 1), "");
  // Every canonical shape name is itself a name of the shape arm for that shape.
  for (std::uint8_t code = 1; code <= kShapeCount; ++code) {
    const auto found = match_builtin(shape_name(code));
    ASSERT_TRUE(found.has_value()) << shape_name(code);
    EXPECT_EQ(found->id, BuiltinId::shape);
    EXPECT_EQ(found->extra, code);
  }
}

// "shape" names the arm yet matches no row, so the round trip below skips that arm; Count, past
// the last arm, has an empty name.
TEST(BuiltinNames, ArmNameIsTheFirstEnglishName) {
  EXPECT_EQ(builtin_name(BuiltinId::sin), "sin");
  EXPECT_EQ(builtin_family(BuiltinId::sin), "math");
  EXPECT_EQ(builtin_name(BuiltinId::Flow_parallel), "Flow::parallel");
  EXPECT_EQ(builtin_name(BuiltinId::kest_global), "__kest_global");
  EXPECT_EQ(builtin_name(BuiltinId::shape), "shape");
  EXPECT_FALSE(match_builtin("shape").has_value());
  EXPECT_EQ(builtin_name(BuiltinId::Count), "");
  // Every other arm's name matches back to that same arm.
  for (std::size_t i = 0; i < kBuiltinCount; ++i) {
    const auto arm = static_cast<BuiltinId>(i);
    if (arm == BuiltinId::shape) continue;
    const auto found = match_builtin(builtin_name(arm));
    ASSERT_TRUE(found.has_value()) << builtin_name(arm);
    EXPECT_EQ(found->id, arm) << builtin_name(arm);
  }
}

// Exactly these 39 names, written exactly so, are marked direct; every
// other name of the same builtins is not.
TEST(BuiltinNames, DirectMarks) {
  // 6 + 7 x 1 + 6 + 5 x 4 = 39 names; the size check below also fails if two groups list the same
  // name.
  const std::map<BuiltinId, std::vector<std::string_view>> groups = {
      {BuiltinId::println, {"print", "println", "印", "打印", "印刷", "พิมพ์"}},
      {BuiltinId::sin, {"sin"}},
      {BuiltinId::cos, {"cos"}},
      {BuiltinId::abs, {"abs"}},
      {BuiltinId::sqrt, {"sqrt"}},
      {BuiltinId::ceil, {"ceil"}},
      {BuiltinId::floor, {"floor"}},
      {BuiltinId::round, {"round"}},
      {BuiltinId::str_len, {"len", "str_len", "长度", "長さ", "길이", "ความยาว"}},
      {BuiltinId::list_new, {"list_new", "새목록", "新建列表", "新規リスト", "รายการใหม่"}},
      {BuiltinId::list_push, {"list_push", "列表添加", "목록추가", "リスト追加", "เพิ่มรายการ"}},
      {BuiltinId::list_get, {"list_get", "取元素", "要素取得", "요소가져오기", "รับรายการ"}},
      {BuiltinId::time_now, {"time_now", "当前时间", "経過時間", "현재시간", "เวลาปัจจุบัน"}},
  };
  std::set<std::string_view> direct;
  for (const auto& [id, names] : groups) {
    for (std::string_view name : names) {
      direct.insert(name);
      // find_builtin gives an entry holding the arm id and the direct mark.
      ASSERT_NE(find_builtin(name), nullptr) << name;
      EXPECT_EQ(find_builtin(name)->id, id) << name;
    }
  }
  ASSERT_EQ(direct.size(), 39u);
  std::set<std::string_view> marked;
  for (const BuiltinNameRow& row : all_builtin_names()) {
    if (row.direct) marked.insert(row.name);
    // For every table name, find_builtin agrees with the row's direct mark and find_builtin_exact
    // returns the very same entry.
    EXPECT_EQ(find_builtin(row.name)->direct, row.direct) << row.name;
    EXPECT_EQ(find_builtin_exact(row.name), find_builtin(row.name)) << row.name;
  }
  EXPECT_EQ(marked, direct);
  // Other names of direct arms, and names of other arms, are found but not marked direct.
  for (const char* other : {"sinus", "출력", "maximum", "max", "str_upper"}) {
    ASSERT_NE(find_builtin(other), nullptr) << other;
    EXPECT_FALSE(find_builtin(other)->direct) << other;
  }
  // A direct name with U+200C still selects the builtin, but only by the
  // U+200C rule: it is not the direct name.
  const std::string split_sin = "s" + std::string(kZwnj) + "in";
  ASSERT_NE(find_builtin(split_sin), nullptr);
  EXPECT_EQ(find_builtin(split_sin)->id, BuiltinId::sin);
  // find_builtin accepts the split spelling through the U+200C rule; find_builtin_exact takes the
  // bytes as given and finds nothing.
  EXPECT_EQ(find_builtin_exact(split_sin), nullptr);
}

// A name and the arm and extra byte match_builtin must return for it.
struct Hit {
  std::string name;
  BuiltinId id;
  std::uint8_t extra;
};

// Shape codes come from the matcher and are checked against shape_name, so the hits below need no
// literal shape numbers.
TEST(BuiltinNames, NamesOfOneArmAreAlternatives) {
  const auto octahedron = match_builtin("octahedron");
  const auto cube = match_builtin("cube");
  ASSERT_TRUE(octahedron && cube);
  EXPECT_EQ(shape_name(octahedron->extra), "octahedron");
  EXPECT_EQ(shape_name(cube->extra), "cube");

  // FFT_RMS and BGM are names of their own, while Fft_rms and bgm, tested below, are not.
  const Hit hits[] = {
      {"sin", BuiltinId::sin, 0},
      {"sinus", BuiltinId::sin, 0},
      {"синус", BuiltinId::sin, 0},
      {"サイン", BuiltinId::sin, 0},
      {"사인", BuiltinId::sin, 0},
      {"fft_rms", BuiltinId::fft_rms, 0},
      {"FFT_RMS", BuiltinId::fft_rms, 0},
      {"audio_bgm", BuiltinId::audio_bgm, 0},
      {"BGM", BuiltinId::audio_bgm, 0},
      {"d8", BuiltinId::shape, octahedron->extra},
      {"八面体", BuiltinId::shape, octahedron->extra},
      {"box", BuiltinId::shape, cube->extra},
      {"image_pixel_r", BuiltinId::image_pixel_a, channel(PixelChannel::red)},
      {"image_pixel_g", BuiltinId::image_pixel_a, channel(PixelChannel::green)},
      {"image_pixel_b", BuiltinId::image_pixel_a, channel(PixelChannel::blue)},
      {"image_pixel_a", BuiltinId::image_pixel_a, channel(PixelChannel::alpha)},
      {"print", BuiltinId::println, 0},
      {"Flow::sleep", BuiltinId::sleep_ms, 0},
      {"流水::并行", BuiltinId::Flow_parallel, 0},
      {"π", BuiltinId::pi, 0},
      {"aléatoire", BuiltinId::rand, 0},
      {"マウスΔX", BuiltinId::mouse_dx, 0},
      {"สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด", BuiltinId::mldsa_keygen_from_seed, 0},  // 96 bytes
      // Names that share length and first 8 bytes.
      {"gamepad_lx", BuiltinId::gamepad_lx, 0},
      {"gamepad_ry", BuiltinId::gamepad_ry, 0},
  };
  for (const Hit& hit : hits) {
    const auto found = match_builtin(hit.name);
    ASSERT_TRUE(found.has_value()) << hit.name;
    EXPECT_EQ(found->id, hit.id) << hit.name;
    EXPECT_EQ(found->extra, hit.extra) << hit.name;
  }
}

// Matching is on exact bytes: no case folding, trimming, Unicode normalization or prefix and
// suffix matching; an embedded NUL, the empty name and names of 97 or 200 bytes all fail.
TEST(BuiltinNames, NearMissesSelectNothing) {
  const std::string misses[] = {
      "",
      "x",
      "Sin",
      "SIN",
      "sin ",
      " sin",
      std::string("sin\0", 4),
      "Fft_rms",
      "bgm",
      "ale\u0301atoire",  // decomposed accent; the table has the precomposed é
      "draw_lin",
      "draw_linee",
      "gamepad_lz",
      "draw_line_3e",
      "Flow::",
      "sinu",
      "shape",
      "unknown_function",
      std::string(97, 'a'),
      "สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด_",  // 97 bytes
      std::string(200, 'x'),
  };
  for (const std::string& name : misses) {
    EXPECT_FALSE(match_builtin(name).has_value()) << name;
  }
}

// A complete U+200C is ignored anywhere in a name, at either end, between ASCII letters or inside
// a short name, so names with and without it select the same arm.
TEST(BuiltinNames, PersianNamesMatchWithZeroWidthNonJoiner) {
  struct Case {
    std::string name;
    BuiltinId id;
  };
  const std::string ark = "آرک";
  const Case cases[] = {
      {ark + "سینوس", BuiltinId::arcsin},
      {ark + std::string(kZwnj) + "سینوس", BuiltinId::arcsin},
      {"میان" + std::string(kZwnj) + "یابی", BuiltinId::lerp},
      {"قالب" + std::string(kZwnj) + "بندی", BuiltinId::format},
      {"پاک" + std::string(kZwnj) + "کردن_عمق", BuiltinId::clear_depth},
      {std::string(kZwnj) + "sin" + std::string(kZwnj), BuiltinId::sin},
      {"ok" + std::string(kZwnj), BuiltinId::ok},                        // 5 bytes, the shortest
      {"s" + std::string(kZwnj) + "in", BuiltinId::sin},                 // under 8 bytes
      {"str_ends_with" + std::string(kZwnj), BuiltinId::str_ends_with},  // in the last 8 bytes only
  };
  for (const Case& c : cases) {
    const auto found = match_builtin(c.name);
    ASSERT_TRUE(found.has_value()) << c.name;
    EXPECT_EQ(found->id, c.id) << c.name;
  }

  // Ignoring U+200C loosens nothing else: a name that is only U+200C, or that is a near miss once
  // it is removed, still fails.
  const std::string misses[] = {
      std::string(kZwnj), std::string(kZwnj) + "x", "Sin" + std::string(kZwnj),
      ark + std::string(kZwnj) + "سینو",
      // Over 96 bytes as called, though shorter without the U+200C.
      "สร้างกุญแจลายเซ็นควอนตัมจากเมล็ด" + std::string(kZwnj),
      std::string("\xE2\x80", 2) + "sin",  // a cut-off U+200C is not removed
      "sin\u2013" + std::string(kZwnj),    // another character from U+2000 on stays
  };
  for (const std::string& name : misses) {
    EXPECT_FALSE(match_builtin(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace kest

namespace kest {
namespace {

// Each arm that builtins_defined_twice reports is a separate failure naming it; an empty result
// passes.
TEST(BuiltinRegistry, NoBuiltinIsDefinedByTwoFamilies) {
  for (BuiltinId id : builtins::builtins_defined_twice()) ADD_FAILURE() << builtin_name(id);
}

}  // namespace
}  // namespace kest
