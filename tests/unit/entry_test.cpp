/*
 * Tests three lookups over script text: guessing the human language of a script from its keywords,
 * finding the candidate that bears one of a ranked list of names in either of two orders, and
 * choosing the entry binding among parsed top-level items. Each test walks a case table; the
 * binding cases run parse_source first and stop if it fails.
 */
#include <gtest/gtest.h>

#include "front/language_guess.hpp"
#include "syntax/entry_names.hpp"
#include "syntax/parser.hpp"

namespace kest {
namespace {

// Results are display names with the native name in parentheses, for every language but English.
TEST(LanguageGuess, Table) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"bind start = do { println(1) }", "English"},
      {"bind x = \"retornar\"", "Portuguese (Português)"},  // Spanish and Portuguese tie
      {"// 바인드 束縛", "Korean (한국어)"},                // Korean is later than Japanese
      {"# 令 束縛", "Japanese (日本語)"},
      {"ผูก เริ่ม = ทำ { }", "Thai (ภาษาไทย)"},
      {"связать x = 1 связать y = 2 если", "Russian (русский)"},  // each word counts once
      {"lier faire sinon binden", "French (Français)"},
      {"bindend", "German (Deutsch)"},  // markers count inside longer words too
  };
  for (const Case& c : cases) EXPECT_EQ(guess_script_language(c.script), c.expected) << c.script;
}

// names ranks "b" above "a". NamePriority tries each name in rank order and returns its first
// bearer; CandidateOrder returns the first candidate bearing any of the names.
TEST(EntryNames, OneSearchTwoOrders) {
  constexpr std::array<std::string_view, 2> names = {"b", "a"};
  struct Case {
    std::vector<std::string_view> candidates;
    EntryOrder order;
    std::ptrdiff_t expected;  // -1: none
  } cases[] = {
      {{"", "a", "b", "b"}, EntryOrder::NamePriority, 2},  // the earlier name, its first bearer
      {{"", "a", "b", "b"}, EntryOrder::CandidateOrder, 1},
      {{"A", "bb", ""}, EntryOrder::NamePriority, -1},  // byte for byte, whole names
      {{}, EntryOrder::CandidateOrder, -1},
  };
  for (const Case& c : cases) {
    auto found =
        find_entry_named(names, c.order, c.candidates, [](std::string_view n) { return n; });
    EXPECT_EQ(found == c.candidates.end() ? -1 : found - c.candidates.begin(), c.expected);
  }
}

// start wins over main, a do block under any other name is taken only when no entry name is bound,
// and names match case-sensitively, so "Start" is found only as the first do block.
TEST(EntryBinding, Table) {
  struct Case {
    const char* script;
    std::optional<std::string> expected;
  } cases[] = {
      {"bind main = do { } bind start = do { }", "start"},
      {"bind loop = do { } bind x = 3", "loop"},
      {"bind x = 3", std::nullopt},
      {"fn start() { }", std::nullopt},
      {"", std::nullopt},
      {"bind commencer = 1 bind начать = 2", "начать"},      // entry 6 beats entry 11
      {"bind Start = do { } bind other = do { }", "Start"},  // not an entry name: first do block
      {"bind start = 5", "start"},
  };
  for (const Case& c : cases) {
    ParseResult parsed = parse_source(c.script);
    ASSERT_TRUE(parsed.ok()) << c.script << ": " << *parsed.error;
    EXPECT_EQ(find_entry_binding(parsed.items), c.expected) << c.script;
  }
}

}  // namespace
}  // namespace kest
