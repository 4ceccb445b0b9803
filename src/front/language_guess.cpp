/*
 * Scores each language in the marker table by how many of its marker words occur anywhere in the
 * script, and returns the best.
 */
#include "front/language_guess.hpp"

#include <initializer_list>

namespace kest {
namespace {

struct LanguageMarkers {
  std::string_view name;
  std::initializer_list<std::string_view> markers;
};

const LanguageMarkers kLanguages[] = {
#define KEST_LANGUAGE(name, ...) {name, {__VA_ARGS__}},
#include "front/language_guess.inc"
#undef KEST_LANGUAGE
};

}  // namespace

std::string_view guess_script_language(std::string_view script) {
  std::string_view best = "English";
  size_t best_count = 0;
  bool first = true;
  for (const auto& lang : kLanguages) {
    size_t count = 0;
    for (std::string_view marker : lang.markers) {
      if (script.find(marker) != std::string_view::npos) ++count;  // each word counts once
    }
    // A tie goes to the later language in the table; when no marker matches at all, English is
    // returned.
    if (first || count >= best_count) {
      best = lang.name;
      best_count = count;
      first = false;
    }
  }
  return best_count == 0 ? std::string_view("English") : best;
}

}  // namespace kest
