/*
 * Checks the front end's message settings and report text: how a language setting maps to a
 * language number, how KEST_LANG and the colour variables are read from the environment, and the
 * exact bytes of parse and runtime reports with and without colour. The environment tests change
 * process variables and unset them at the end, so later tests start with them unset.
 */
#include "front/messages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kest {
namespace {

// Matching ignores letter case and surrounding whitespace, including an ideographic space and a
// tab, but not inner spaces; unknown settings such as "jp" or "en-US" give 0.
TEST(MessageLanguage, SettingsTable) {
  struct Case {
    const char* setting;
    MessageLanguage lang;
  } cases[] = {
      {"", 0},        {"th", 1},       {"THAI", 1},     {"ภาษาไทย", 1},    {"ko", 2},
      {"한국어", 2},  {" JA ", 3},     {"Japanese", 3}, {"日本語", 3},     {"zh", 4},
      {"中文", 4},    {"farsi", 5},    {"Persian", 5},  {"فارسی", 5},      {"ar", 6},
      {"العربية", 6}, {"he", 7},       {"עברית", 7},    {"ur", 8},         {"اردو", 8},
      {"jp", 0},      {"en-US", 0},    {"english", 0},  {"\u3000ko\t", 2}, {"k o", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(message_language_from(c.setting), c.lang) << c.setting;
}

TEST(MessageLanguage, InvalidUtf8CountsAsUnset) {
  // A setting with an invalid byte counts as unset, and each call rereads the variable, which the
  // three different results show.
  setenv("KEST_LANG", "ko\xff", 1);
  EXPECT_EQ(read_message_language(), 0);
  setenv("KEST_LANG", "ko", 1);
  EXPECT_EQ(read_message_language(), 2);
  unsetenv("KEST_LANG");
  EXPECT_EQ(read_message_language(), 0);
}

TEST(ColourRule, EnvironmentTable) {
  struct Case {
    const char* no_color;        // null: unset
    const char* clicolor_force;  // null: unset
    bool expected;
  } cases[] = {
      {"", "1", false},  // NO_COLOR wins even when empty
      {"1", nullptr, false},
      {nullptr, "0", true},  // any value forces colour, "0" included
      {nullptr, "", true},
  };
  // Both variables are set or cleared before every read, because a value left over from the
  // previous case would change the result.
  for (const Case& c : cases) {
    if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
    else unsetenv("NO_COLOR");
    if (c.clicolor_force) setenv("CLICOLOR_FORCE", c.clicolor_force, 1);
    else unsetenv("CLICOLOR_FORCE");
    EXPECT_EQ(colour_enabled(), c.expected);
  }
  unsetenv("NO_COLOR");
  unsetenv("CLICOLOR_FORCE");
}

TEST(Reports, ColouredParseReportBytes) {
  std::string expected =
      "\x1b[38;2;232;74;111m\x1b[1merror\x1b[0m"
      "\x1b[38;2;141;153;174m[parse]\x1b[0m"
      "\x1b[38;2;232;74;111m\x1b[1m:\x1b[0m"
      " "
      "\x1b[38;2;230;230;235m\x1b[1mm\x1b[0m";
  // The first argument turns colour on; a category other than parse is reported as plain error, as
  // the third case shows.
  EXPECT_EQ(format_error_report(true, 0, "parse", "m"), expected);
  EXPECT_EQ(format_error_report(false, 0, "parse", "expected RBrace, got Eof"),
            "error[parse]: expected RBrace, got Eof");
  EXPECT_EQ(format_error_report(false, 0, "other", "m"), "error[error]: m");
}

TEST(Reports, RuntimeReportTable) {
  struct Case {
    std::string message;
    std::vector<std::string> trace;
    MessageLanguage lang;
    std::string expected;
  } cases[] = {
      {"undefined: 'foo'",
       {"start", "draw"},
       0,
       "error[runtime]: undefined: 'foo'\n"
       "  traceback (deepest call last):\n"
       "    0: start\n"
       "    1: draw\n"
       "  hint: check the spelling, or `use` the module that defines it"},
      {"undefined: 'x'", {}, 2,
       "오류[런타임]: 정의되지 않음: 'x'\n  힌트: 철자를 확인하거나, 정의한 모듈을 `use` 하세요"},
      {"undefined variable", {}, 1,
       "ข้อผิดพลาด[ขณะทำงาน]: undefined variable\n  คำแนะนำ: ตรวจการสะกด หรือ `use` โมดูลที่กำหนดมัน"},
      {"index out of range", {}, 1, "ข้อผิดพลาด[ขณะทำงาน]: ดัชนีเกินขอบเขต range"},
      {"division by zero", {"start"}, 3,
       "エラー[実行時]: ゼロ除算\n  トレースバック (最新の呼び出しが最後):\n    0: start"},
      {"no entry point — need x", {}, 0,
       "error[runtime]: no entry point — need x\n  hint: add `bind start = do { ... }`"},
      {"no entry point — need x", {}, 4,
       "错误[运行时]: 没有入口点 — 需要 `bind 始 = do {...}`\n  提示: 添加 `bind start = do { ... }`"},
      {"cannot add 1 and x", {}, 6, "خطأ[وقت التشغيل]: cannot add 1 and x"},
  };
  // The hint and any translated wording depend on the message text: undefined names get a hint,
  // some messages are translated only in some languages, and a message with no translation, like
  // the Arabic case, passes through unchanged.
  for (const Case& c : cases) {
    EXPECT_EQ(format_runtime_report(c.message, c.trace, c.lang, false), c.expected) << c.message;
  }
}

TEST(Reports, ColouredTracebackAndHint) {
  // The coloured report is checked piece by piece with find, so only these fragments are pinned
  // and not the whole string.
  std::string report = format_runtime_report("unknown function 'f'", {"start"}, 0, true);
  EXPECT_NE(report.find("\n  \x1b[38;2;42;157;143m\x1b[1mtraceback (deepest call last)\x1b[0m:"),
            std::string::npos);
  EXPECT_NE(report.find("\n    \x1b[38;2;141;153;174m0:\x1b[0m \x1b[38;2;42;157;143mstart\x1b[0m"),
            std::string::npos);
  EXPECT_NE(report.find("\n  \x1b[38;2;127;176;105m\x1b[1mhint\x1b[0m"
                        "\x1b[38;2;127;176;105m\x1b[1m:\x1b[0m \x1b[38;2;141;153;174mcheck"),
            std::string::npos);
}

}  // namespace
}  // namespace kest
