// Message language, colour rule and report layouts.
#include "front/messages.hpp"

#include <unicode/unistr.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "host/utf8.hpp"
#include "host/white_space.hpp"

namespace kest {
namespace {

// Words used in report headers for one language, indexed by MessageLanguage.
struct ReportWords {
  const char* error;
  const char* stage_parse;
  const char* stage_runtime;
  const char* stage_error;
  const char* traceback;
  const char* hint;
};

constexpr ReportWords kReportWords[] = {
#define KEST_REPORT_WORDS(e, p, r, er, t, h) {e, p, r, er, t, h},
#include "front/message_tables.inc"
#undef KEST_REPORT_WORDS
};

// English beginnings that are translated, in the order they are tried.
constexpr std::array<const char*, 5> kEnglishBeginnings = {
    "unknown function ", "undefined: ", "cannot call ", "division by zero", "index out of"};

struct TranslatedBeginnings {
  std::array<const char*, 5> text;
};
// Row 0 is English, which has no replacements; the included rows take indices 1 onwards, and
// text[i] replaces kEnglishBeginnings[i].
constexpr TranslatedBeginnings kBeginnings[] = {
    {{nullptr, nullptr, nullptr, nullptr, nullptr}},  // English keeps its words
#define KEST_MESSAGE_BEGINNINGS(a, b, c, d, e) {{a, b, c, d, e}},
#define KEST_ENTRY_AND_HINTS(...)
#include "front/message_beginnings.inc"
#undef KEST_MESSAGE_BEGINNINGS
#undef KEST_ENTRY_AND_HINTS
};

struct EntryAndHints {
  const char* no_entry;  // replaces a "no entry point" message; null keeps it
  const char* hint_a;
  const char* hint_b;
};
// Reads the same include with the other macro active, so this table picks up only the
// KEST_ENTRY_AND_HINTS rows.
constexpr EntryAndHints kEntryAndHints[] = {
#define KEST_MESSAGE_BEGINNINGS(...)
#define KEST_ENTRY_AND_HINTS(n, a, b) {n, a, b},
#include "front/message_beginnings.inc"
#undef KEST_MESSAGE_BEGINNINGS
#undef KEST_ENTRY_AND_HINTS
};

// Each table must hold one row per language, so indexing any of them with a clamped language stays
// in bounds.
static_assert(std::size(kReportWords) == kMessageLanguageCount);
static_assert(std::size(kBeginnings) == kMessageLanguageCount);
static_assert(std::size(kEntryAndHints) == kMessageLanguageCount);

// Accepted settings per language, compared after trimming and lower-casing.
struct LanguageNames {
  MessageLanguage lang;
  // Unused slots are null and are skipped during matching.
  std::array<const char*, 4> names;
};
// clang-format off
constexpr LanguageNames kLanguageNames[] = {
    {1, {"th", "thai", "ภาษาไทย", nullptr}},
    {2, {"ko", "korean", "한국어", nullptr}},
    {3, {"ja", "japanese", "日本語", nullptr}},
    {4, {"zh", "chinese", "中文", nullptr}},
    {5, {"fa", "farsi", "persian", "فارسی"}},
    {6, {"ar", "arabic", "العربية", nullptr}},
    {7, {"he", "hebrew", "עברית", nullptr}},
    {8, {"ur", "urdu", "اردو", nullptr}},
};
// clang-format on

// Packed colours: red in the low byte.
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // rgb(232, 74, 111) is 232 | 74 << 8 | 111 << 16, which is 0x6F4AE8.
  return r | (g << 8) | (b << 16);
}
constexpr std::uint32_t kHeaderColour = rgb(232, 74, 111);
constexpr std::uint32_t kGrey = rgb(141, 153, 174);
constexpr std::uint32_t kMessageColour = rgb(230, 230, 235);
constexpr std::uint32_t kTeal = rgb(42, 157, 143);
constexpr std::uint32_t kGreen = rgb(127, 176, 105);

MessageLanguage clamp_language(MessageLanguage lang) {
  // Out-of-range values such as -1 or 9 fall back to English (0).
  return lang >= 0 && lang < kMessageLanguageCount ? lang : 0;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  // substr clips to the string's length, so a string shorter than the prefix simply compares
  // unequal.
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

MessageLanguage message_language_from(std::string_view setting) {
  // Trims, lower-cases through ICU so that non-ASCII letters fold too, then compares against every
  // name. " Thai " becomes "thai" and gives 1; anything unmatched gives 0.
  const std::string_view bare = trim_white_space(setting);
  icu::UnicodeString trimmed = icu::UnicodeString::fromUTF8(
      icu::StringPiece(bare.data(), static_cast<int32_t>(bare.size())));
  trimmed.toLower();
  std::string key;
  trimmed.toUTF8String(key);
  for (const auto& entry : kLanguageNames) {
    for (const char* name : entry.names) {
      if (name != nullptr && key == name) return entry.lang;
    }
  }
  return 0;
}

MessageLanguage read_message_language() {
  const char* value = std::getenv("KEST_LANG");
  if (value == nullptr) return 0;
  std::string_view text(value);
  // Text that is not valid UTF-8 counts as unset.
  if (!is_valid_utf8(text)) return 0;
  return message_language_from(text);
}

bool colour_enabled() {
  // Only presence is tested, so even an empty value counts; NO_COLOR is checked first and wins
  // over CLICOLOR_FORCE.
  if (std::getenv("NO_COLOR") != nullptr) return false;
  if (std::getenv("CLICOLOR_FORCE") != nullptr) return true;
  return isatty(STDERR_FILENO) == 1;
}

std::string colourize(bool colour_on, std::uint32_t packed, bool bold, std::string_view text) {
  if (!colour_on) return std::string(text);
  // A 24-bit foreground escape built from the three bytes, then bold if asked, the text, and a
  // reset.
  return fmt::format("\x1b[38;2;{};{};{}m{}{}\x1b[0m", packed & 0xff, (packed >> 8) & 0xff,
                     (packed >> 16) & 0xff, bold ? "\x1b[1m" : "", text);
}

std::string format_error_report(bool colour_on, MessageLanguage lang, std::string_view stage,
                                std::string_view message) {
  const ReportWords& words = kReportWords[clamp_language(lang)];
  const char* stage_word = words.error;
  // An unrecognised stage keeps the generic error word inside the brackets.
  if (stage == "parse")
    stage_word = words.stage_parse;
  else if (stage == "runtime")
    stage_word = words.stage_runtime;
  else if (stage == "error")
    stage_word = words.stage_error;
  // Layout: error word, bracketed stage, colon, space and message, each coloured separately.
  std::string out = colourize(colour_on, kHeaderColour, true, words.error);
  out += colourize(colour_on, kGrey, false, fmt::format("[{}]", stage_word));
  out += colourize(colour_on, kHeaderColour, true, ":");
  out += ' ';
  out += colourize(colour_on, kMessageColour, true, message);
  return out;
}

std::string format_parse_error(std::string_view message, MessageLanguage lang) {
  return format_error_report(colour_enabled(), lang, "parse", message);
}

std::string format_runtime_report(std::string_view message,
                                  const std::vector<std::string>& traceback, MessageLanguage lang,
                                  bool colour_on) {
  lang = clamp_language(lang);
  std::string translated(message);
  // English messages are never rewritten.
  if (lang != 0) {
    bool replaced = false;
    for (size_t i = 0; i < kEnglishBeginnings.size() && !replaced; ++i) {
      // Only the first matching beginning is replaced, and the rest of the message is kept:
      // "undefined: x" becomes that language's text[1] followed by "x".
      if (starts_with(message, kEnglishBeginnings[i])) {
        translated = std::string(kBeginnings[lang].text[i]) +
                     std::string(message.substr(std::string_view(kEnglishBeginnings[i]).size()));
        replaced = true;
      }
    }
    // A "no entry point" message is replaced whole, and only when the language has its own text
    // for it.
    if (!replaced && starts_with(message, "no entry point") &&
        kEntryAndHints[lang].no_entry != nullptr) {
      translated = kEntryAndHints[lang].no_entry;
    }
  }

  const ReportWords& words = kReportWords[lang];
  std::string out = format_error_report(colour_on, lang, "runtime", translated);
  if (!traceback.empty()) {
    out += "\n  ";
    out += colourize(colour_on, kTeal, true, words.traceback);
    out += ':';
    for (size_t i = 0; i < traceback.size(); ++i) {
      out += "\n    ";
      // Frames are numbered from 0 in the order given.
      out += colourize(colour_on, kGrey, false, fmt::format("{}:", i));
      out += ' ';
      out += colourize(colour_on, kTeal, false, traceback[i]);
    }
  }

  const char* hint = nullptr;
  // Hints are chosen from the original English message, so they still match after translation.
  if (message.find("unknown function") != std::string_view::npos ||
      message.find("undefined") != std::string_view::npos) {
    hint = kEntryAndHints[lang].hint_a;
  } else if (message.find("no entry point") != std::string_view::npos) {
    hint = kEntryAndHints[lang].hint_b;
  }
  if (hint != nullptr) {
    out += "\n  ";
    out += colourize(colour_on, kGreen, true, words.hint);
    out += colour_on ? colourize(true, kGreen, true, ":") : ":";
    out += ' ';
    out += colourize(colour_on, kGrey, false, hint);
  }
  return out;
}

}  // namespace kest
