// Dialogue corpus files: "#" comments, "@meta key: value" lines, "=" headers
// that open a dialogue, "speaker: text" turns and continuation lines.
#include "ai/dialog_model.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {

// Each line is cut at its first '#' and trimmed, so a turn's text can never contain '#'. Blank
// lines are skipped.
DialogCorpus parse_dialog_corpus(std::string_view text) {
  DialogCorpus corpus;
  std::optional<Dialogue> open;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = trim_white_space(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    if (line.starts_with("@meta")) {
      // Any line starting with "@meta" counts. "@metadata x: y" gives key "data x". A meta line
      // without a colon is dropped.
      const std::string_view rest = line.substr(5);
      const std::size_t colon = rest.find(':');
      if (colon != std::string_view::npos) {
        corpus.metadata.emplace_back(std::string(trim_white_space(rest.substr(0, colon))),
                                     std::string(trim_white_space(rest.substr(colon + 1))));
      }
    } else if (line.front() == '=') {
      // A header closes the dialogue before it. An empty name after "=" leaves the name unset.
      if (open) corpus.dialogues.push_back(std::move(*open));
      open.emplace();
      const std::string_view name = trim_white_space(line.substr(1));
      if (!name.empty()) open->name = std::string(name);
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      // A turn before any header opens an unnamed dialogue.
      if (!open) open.emplace();
      // Splits at the first colon: "Ann: at 5: go" gives speaker "Ann" and text "at 5: go".
      open->turns.push_back({std::string(trim_white_space(line.substr(0, colon))),
                             std::string(trim_white_space(line.substr(colon + 1)))});
    } else if (open && !open->turns.empty()) {
      // A line without a colon joins the last turn's text after one space. With no turn yet open,
      // the line is dropped.
      std::string& last = open->turns.back().text;
      last += ' ';
      last += line;
    }
  }
  // The last dialogue is kept even with no turns. join_dialogue_turns skips such dialogues.
  if (open) corpus.dialogues.push_back(std::move(*open));
  return corpus;
}

std::vector<std::string> join_dialogue_turns(const DialogCorpus& corpus) {
  std::vector<std::string> samples;
  for (const Dialogue& dialogue : corpus.dialogues) {
    if (dialogue.turns.empty()) continue;
    std::string sample;
    for (std::size_t k = 0; k < dialogue.turns.size(); ++k) {
      if (k > 0) sample += " <eos> ";
      sample += dialogue.turns[k].text;
    }
    // One turn with empty text gives an empty sample, which is skipped. Two empty turns give "
    // <eos> ", which is kept.
    if (!sample.empty()) samples.push_back(std::move(sample));
  }
  return samples;
}

}  // namespace kest::ai
