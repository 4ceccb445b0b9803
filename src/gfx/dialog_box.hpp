// The typewriter dialog box: one text split into pages with colour-style
// tags, revealed character by character at a set speed, turning its pages
// after a pause or on request. Drawing it is in dialog_box_draw.hpp.
//
// Markup: "||" starts a new page; "{n}", "{p}" and "{i}" switch the following
// characters to styles 1, 2 and 3, "{/}" back to style 0. Anything else,
// other brace sequences and a lone "|" included, is text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/colour.hpp"

namespace kest::gfx {

struct DialogChar {
  char32_t code_point = 0;
  std::uint8_t style = 0;  // 0 plain, 1 {n}, 2 {p}, 3 {i}
};
using DialogPage = std::vector<DialogChar>;

// The colour of each style until a script changes it.
inline constexpr std::array<Rgb, 4> kDefaultDialogColours = {0xE6F2FF, 0xFFD24A, 0x4AD2FF,
                                                             0x6CFF8C};

struct DialogBox {
  std::vector<DialogPage> pages;  // at least one
  std::uint64_t page = 0;         // the current page
  float speed = 1;                // characters per second, at least 1
  float revealed = 0;             // characters of the current page shown; may pass its length
  float auto_delay = 1.4f;        // seconds a fully shown page stays before it turns
  float wait = 0;                 // seconds since the current page was fully shown
  bool auto_advance = true;
  bool finished = false;  // the last page has been left

  // A new box for the text at `speed` characters per second (below 1 and
  // NaN give 1). Never fails; malformed UTF-8 shows as U+FFFD.
  static DialogBox set_text(std::string_view text, float speed);

  // One typewriter step of dt seconds: while the page is typing it reveals
  // dt x speed characters; once shown it waits and, after the delay, turns
  // to the next page or finishes the box. A step that would make a count
  // NaN (NaN dt, or 0 x an infinite speed) leaves it as it was.
  void update(float dt);

  // Shows the rest of a page that is typing; else turns the page or, after
  // the last one, finishes the box.
  void advance_page();

  // The current page is still being revealed.
  bool typing() const;
  // How many leading characters of the current page are shown: floor of
  // revealed (negative and NaN as 0), at most the page length.
  std::size_t visible_count() const;

 private:
  // Turns to the next page, or finishes the box after the last one.
  void turn_page();
};

// A stretch of shown characters of one style, as UTF-8 text. `new_line` is
// set when one or more line feeds came before it (line feeds are not kept).
struct DialogRun {
  std::uint8_t style = 0;
  bool new_line = false;
  std::string text;
};

// The shown characters of the current page as runs (none when finished).
std::vector<DialogRun> dialog_runs(const DialogBox& box);

}  // namespace kest::gfx
