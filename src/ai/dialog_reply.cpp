// Replies: the prompt fills the context window, then one token at a time is
// chosen (greedy at temperature 0 or below, otherwise sampled from the most
// probable head of at most 40 tokens reaching 0.9) until "<eos>" or the limit.
#include <algorithm>
#include <cmath>
#include <limits>

#include "ai/dialog_model.hpp"
#include "ai/dialog_shared.hpp"
#include "ai/splitmix.hpp"
#include "ai/unicode_text.hpp"

namespace kest::ai {
namespace {

constexpr std::size_t kMaxCandidates = 40;
constexpr float kHeadMass = 0.9f;

// The largest score, the last of several equal ones; NaN scores never win.
std::uint32_t greedy_choice(const std::vector<float>& z) {
  float best = -std::numeric_limits<float>::infinity();
  std::uint32_t at = 0;
  for (std::size_t k = 0; k < z.size(); ++k) {
    if (z[k] >= best) {
      best = z[k];
      at = static_cast<std::uint32_t>(k);
    }
  }
  return at;
}

std::uint32_t sampled_choice(std::vector<float>& q, float temperature, std::uint64_t& rng) {
  float m = -std::numeric_limits<float>::infinity();
  for (float& v : q) {
    v = v / temperature;
    if (v > m) m = v;
  }
  float s = 0.0f;
  for (float& v : q) {
    v = std::exp(v - m);
    s += v;
  }
  if (s > 0.0f) {
    for (float& v : q) v /= s;
  }
  // Most probable first; a NaN ranks below every number; ties by index.
  auto rank = [&](std::uint32_t a, std::uint32_t b) {
    const float qa = q[a], qb = q[b];
    const bool na = std::isnan(qa), nb = std::isnan(qb);
    if (na != nb) return nb;
    if (!na && qa != qb) return qa > qb;
    return a < b;
  };
  std::vector<std::uint32_t> order(q.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  const std::size_t head = std::min(kMaxCandidates, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(head), order.end(),
                    rank);
  std::size_t count = 0;
  float running = 0.0f;
  while (count < head) {
    running += q[order[count]];
    ++count;
    if (running >= kHeadMass) break;
  }
  float total = 0.0f;
  for (std::size_t k = 0; k < count; ++k) total += q[order[k]];
  if (!(total > 0.0f)) return order[0];  // also when the scores were not numbers
  const float r = total * splitmix_uniform(rng);
  float cumulative = 0.0f;
  for (std::size_t k = 0; k < count; ++k) {
    cumulative += q[order[k]];
    if (cumulative >= r) return order[k];
  }
  return order[count - 1];
}

std::string reply_text(const DialogModel& model, const std::vector<std::uint32_t>& ids) {
  std::string out;
  for (std::uint32_t id : ids) {
    const std::string_view text =
        id < model.tokens.size() ? std::string_view(model.tokens[id]) : "<unk>";
    if (text.empty()) continue;
    if (has_alphanumeric(text) && !out.empty()) out += ' ';
    out += text;
  }
  return out;
}

}  // namespace

std::string say_dialog(DialogModel& model, std::string_view prompt, std::uint64_t max_tokens,
                       float temperature) {
  if (!model.network) return {};
  if (!dialog_sizes_fit(model.context, model.embed_dim, model.hidden_dim)) return {};
  std::vector<std::uint32_t> window(model.context, kPadId);
  auto push = [&](std::uint32_t id) {
    window.erase(window.begin());
    window.push_back(id);
  };
  for (const std::string& token : tokenize_dialog_text(prompt)) {
    auto found = model.token_ids.find(token);
    push(found == model.token_ids.end() ? kUnkId : found->second);
  }
  std::vector<std::uint32_t> reply;
  std::vector<float> x;
  for (std::uint64_t step = 0; step < std::max<std::uint64_t>(max_tokens, 1); ++step) {
    fill_window_input(model, window.data(), x);
    std::vector<float> z = forward_neural_net(*model.network, x);
    if (z.empty()) break;
    const std::uint32_t e =
        temperature > 0.0f ? sampled_choice(z, temperature, model.rng_state) : greedy_choice(z);
    if (e == kEosId) break;
    if (e >= 4) reply.push_back(e);
    push(e);
  }
  return reply_text(model, reply);
}

}  // namespace kest::ai
