// The dialog-model file: "KDL1", context, embedding width, hidden units, the
// tokens (length and UTF-8 bytes each), the embedding values, then the
// network's own file image preceded by its length (0: no network).
#include <cstring>

#include "ai/byte_io.hpp"
#include "ai/dialog_model.hpp"
#include "ai/dialog_shared.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {

std::string serialize_dialog_model(const DialogModel& model) {
  ByteWriter out;
  out.bytes("KDL1");
  out.u32(static_cast<std::uint32_t>(model.context));
  out.u32(static_cast<std::uint32_t>(model.embed_dim));
  out.u32(static_cast<std::uint32_t>(model.hidden_dim));
  out.u32(static_cast<std::uint32_t>(model.tokens.size()));
  for (const std::string& token : model.tokens) {
    out.u32(static_cast<std::uint32_t>(token.size()));
    out.bytes(token);
  }
  out.u32(static_cast<std::uint32_t>(model.embeddings.size()));
  for (float v : model.embeddings) out.f32(v);
  if (model.network) {
    const std::string image = serialize_neural_net(*model.network);
    out.u32(static_cast<std::uint32_t>(image.size()));
    out.bytes(image);
  } else {
    out.u32(0);
  }
  return out.take();
}

std::optional<DialogModel> parse_dialog_model(std::string_view bytes) {
  if (bytes.size() < 20 || std::memcmp(bytes.data(), "KDL1", 4) != 0) return std::nullopt;
  ByteReader in(bytes.substr(4));
  std::uint32_t context = 0, embed_dim = 0, hidden_dim = 0, count = 0;
  in.u32(context);
  in.u32(embed_dim);
  in.u32(hidden_dim);
  in.u32(count);
  // A context or width of 0 cannot be run; counts are checked against the
  // bytes left before anything is reserved.
  if (!dialog_sizes_fit(context, embed_dim, hidden_dim)) return std::nullopt;
  if (count > in.remaining() / 4) return std::nullopt;
  DialogModel model;
  model.tokens.reserve(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    std::uint32_t length = 0;
    std::string_view text;
    if (!in.u32(length) || !in.bytes(length, text) || !is_valid_utf8(text)) return std::nullopt;
    model.tokens.emplace_back(text);
    model.token_ids.insert_or_assign(std::string(text), k);  // a repeated text: the later id
  }
  std::uint32_t values = 0;
  if (!in.u32(values) || values > in.remaining() / 4) return std::nullopt;
  model.embeddings.resize(values);
  for (float& v : model.embeddings) in.f32(v);
  std::uint32_t image_length = 0;
  std::string_view image;
  if (!in.u32(image_length) || !in.bytes(image_length, image)) return std::nullopt;
  if (image_length > 0) model.network = parse_neural_net(image);  // damaged: no network
  model.context = context;
  model.embed_dim = embed_dim;
  model.hidden_dim = hidden_dim;
  model.seed = 1;
  model.built_vocab = count;
  model.rng_state = 0x9e3779b97f4a7c14ULL;
  return model;
}

}  // namespace kest::ai
