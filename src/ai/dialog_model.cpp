// The dialog model record, its tokeniser and learning.
#include "ai/dialog_model.hpp"

#include "ai/dialog_shared.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {

// Context and embedding width must be non-zero. Their product is only formed after fits_values has
// accepted the pair, then checked again together with the hidden width.
bool dialog_sizes_fit(std::uint64_t context, std::uint64_t embed_dim, std::uint64_t hidden_dim) {
  if (context == 0 || embed_dim == 0) return false;
  if (!fits_values(context, embed_dim)) return false;
  return hidden_dim <= kMaxValues && fits_values(context * embed_dim, hidden_dim);
}

std::optional<DialogModel> make_dialog_model(std::uint64_t context, std::uint64_t embed_dim,
                                             std::uint64_t hidden_dim, std::uint64_t seed) {
  if (!dialog_sizes_fit(context, embed_dim, hidden_dim)) return std::nullopt;
  DialogModel model;
  // Interned first into an empty model, the four specials get ids 0 to 3, matching kPadId to
  // kUnkId.
  for (const char* special : {"<pad>", "<bos>", "<eos>", "<unk>"}) intern_token(model, special);
  model.context = context;
  model.embed_dim = embed_dim;
  model.hidden_dim = hidden_dim;
  model.seed = seed;
  model.rng_state = seed ^ 0x9e3779b9aeeb7ac4ULL;
  return model;
}

namespace {

bool is_special(std::string_view piece) {
  return piece == "<pad>" || piece == "<bos>" || piece == "<eos>" || piece == "<unk>";
}

// One white-space-free piece: words (alphanumerics and apostrophes, fully
// lower-cased) and single other characters.
void tokenize_piece(std::string piece, std::vector<std::string>& out) {
  // ASCII capitals are folded before the special check, so "<EOS>" is kept whole as "<eos>".
  for (char& c : piece) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (is_special(piece)) {
    out.push_back(std::move(piece));
    return;
  }
  std::string word;
  for (std::size_t pos = 0; pos < piece.size();) {
    const std::size_t start = pos;
    const char32_t c = next_code_point(piece, pos);
    // Apostrophes stay inside words: "Don't!" gives "don't" and "!".
    if (c == U'\'' || is_alphanumeric(c)) {
      append_lower(word, c);
      continue;
    }
    if (!word.empty()) out.push_back(std::move(word));
    word.clear();
    if (c == U'\uFFFD') {
      out.emplace_back("\xEF\xBF\xBD");  // also for an ill-formed byte run
    } else {
      // Any other code point becomes a token of its own, kept as its original bytes.
      out.push_back(piece.substr(start, pos - start));
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
}

}  // namespace

// Splits at white-space code points and hands each piece to tokenize_piece. For example, "Hi,
// there" gives "hi", ",", "there".
std::vector<std::string> tokenize_dialog_text(std::string_view text) {
  std::vector<std::string> out;
  std::size_t piece_start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (is_white_space(next_code_point(text, pos))) {
      if (start > piece_start)
        tokenize_piece(std::string(text.substr(piece_start, start - piece_start)), out);
      piece_start = pos;
    }
  }
  if (text.size() > piece_start) tokenize_piece(std::string(text.substr(piece_start)), out);
  return out;
}

// A known text returns its existing id. A new one gets the next index, so ids stay dense and match
// the positions in tokens.
std::uint32_t intern_token(DialogModel& model, const std::string& text) {
  auto found = model.token_ids.find(text);
  if (found != model.token_ids.end()) return found->second;
  const auto id = static_cast<std::uint32_t>(model.tokens.size());
  model.tokens.push_back(text);
  model.token_ids.emplace(text, id);
  return id;
}

void learn_dialog_text(DialogModel& model, std::string_view text) {
  std::vector<std::string> tokens = tokenize_dialog_text(text);
  // Text that is empty or only white space adds no sample.
  if (tokens.empty()) return;
  std::vector<std::uint32_t> ids;
  ids.reserve(tokens.size() + 1);
  for (const std::string& t : tokens) ids.push_back(intern_token(model, t));
  ids.push_back(kEosId);
  model.sequences.push_back(std::move(ids));
}

}  // namespace kest::ai
