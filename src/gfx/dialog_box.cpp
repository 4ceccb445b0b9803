#include "gfx/dialog_box.hpp"

#include <cmath>
#include <limits>

#include "gfx/numeric.hpp"
#include "gfx/text_metrics.hpp"
#include "host/utf8.hpp"

namespace kest::gfx {
namespace {

// The style a tag letter selects ("{/}", "{n}", "{p}", "{i}"), or -1.
int tag_style(char c) {
  constexpr std::string_view kTags = "/npi";
  std::size_t k = kTags.find(c);
  return k == std::string_view::npos ? -1 : static_cast<int>(k);
}

// floor(v) as a count: negative and NaN give 0, too large saturates.
std::uint64_t whole_count(float v) {
  return saturate_to<std::uint64_t>(std::floor(static_cast<double>(v)));
}

// The sum, unless it is NaN: then the count stays where it was.
float add_unless_nan(float count, float step) {
  float next = count + step;
  return std::isnan(next) ? count : next;
}

}  // namespace

DialogBox DialogBox::set_text(std::string_view text, float speed) {
  // Bars, braces and tag letters are ASCII, so the markup is found in the
  // bytes; everything else is decoded character by character.
  DialogBox box;
  box.pages.emplace_back();
  std::uint8_t style = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '|' && i + 1 < text.size() && text[i + 1] == '|') {
      box.pages.emplace_back();
      i += 2;
      continue;
    }
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      if (int s = tag_style(text[i + 1]); s >= 0) {
        style = static_cast<std::uint8_t>(s);
        i += 3;
        continue;
      }
    }
    box.pages.back().push_back({next_text_code_point(text, i), style});
  }
  box.speed = speed >= 1.0f ? speed : 1.0f;  // NaN too
  return box;
}

bool DialogBox::typing() const {
  return page < pages.size() && whole_count(revealed) < pages[page].size();
}

std::size_t DialogBox::visible_count() const {
  if (page >= pages.size()) return 0;
  std::uint64_t n = whole_count(revealed);
  return n < pages[page].size() ? static_cast<std::size_t>(n) : pages[page].size();
}

void DialogBox::update(float dt) {
  if (finished) return;
  if (typing()) {
    revealed = add_unless_nan(revealed, dt * speed);
    return;
  }
  wait = add_unless_nan(wait, dt);
  if (auto_advance && wait >= auto_delay) turn_page();
}

void DialogBox::turn_page() {
  if (page + 1 < pages.size()) {
    ++page;
    revealed = 0;
    wait = 0;
  } else {
    finished = true;
  }
}

void DialogBox::advance_page() {
  if (finished) return;
  if (typing()) {
    // The page length as a float, rounded up where a float cannot hold it
    // exactly, so that the page really counts as shown.
    std::size_t length = pages[page].size();
    revealed = static_cast<float>(length);
    if (whole_count(revealed) < length) {
      revealed = std::nextafter(revealed, std::numeric_limits<float>::infinity());
    }
    return;
  }
  turn_page();
}

std::vector<DialogRun> dialog_runs(const DialogBox& box) {
  std::vector<DialogRun> runs;
  if (box.finished) return runs;
  std::size_t n = box.visible_count();
  bool line_break = false;
  for (std::size_t i = 0; i < n; ++i) {
    DialogChar c = box.pages[box.page][i];
    if (c.code_point == U'\n') {
      line_break = true;
      continue;
    }
    if (runs.empty() || runs.back().style != c.style || line_break) {
      runs.push_back({c.style, line_break, {}});
      line_break = false;
    }
    append_utf8(runs.back().text, c.code_point);
  }
  return runs;
}

}  // namespace kest::gfx
