// Next-token training: embedding rows for new tokens, the network (re)built
// when the vocabulary changed, then epochs of stochastic gradient descent on
// the softmax cross-entropy over every (context window, next token) pair.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ai/dialog_model.hpp"
#include "ai/dialog_shared.hpp"
#include "ai/splitmix.hpp"

namespace kest::ai {

void fill_window_input(const DialogModel& model, const std::uint32_t* window,
                       std::vector<float>& x) {
  const std::uint64_t d = model.embed_dim;
  x.assign(model.context * d, 0.0f);
  for (std::uint64_t p = 0; p < model.context; ++p) {
    const std::uint64_t row = window[p];
    if ((row + 1) * d > model.embeddings.size()) continue;
    const float* src = model.embeddings.data() + row * d;
    std::copy(src, src + d, x.begin() + static_cast<std::ptrdiff_t>(p * d));
  }
}

namespace {

// True when the network has the model's shape: context x width inputs, a
// chain of layers, and one score per vocabulary token.
bool network_fits(const NeuralNet& net, std::uint64_t inputs, std::uint64_t vocab) {
  if (net.input_size != inputs || net.layers.empty() || net.layers.back().units != vocab)
    return false;
  std::uint64_t m = inputs;
  for (const DenseLayer& layer : net.layers) {
    if (layer.inputs != m) return false;
    m = layer.units;
  }
  return true;
}

void grow_embeddings(DialogModel& model, std::uint64_t vocab) {
  const std::uint64_t d = model.embed_dim;
  if (model.embeddings.size() >= vocab * d) return;
  const std::uint64_t first = model.embeddings.size() / d;
  model.embeddings.resize(vocab * d, 0.0f);
  for (std::uint64_t r = first; r < vocab; ++r) {
    if (r == kPadId) continue;  // "<pad>" stays all zero
    for (std::uint64_t k = 0; k < d; ++k)
      model.embeddings[r * d + k] = splitmix_symmetric(model.rng_state, 0.1f);
  }
}

// Softmax in place (largest score subtracted, NaN scores skipped for it).
void softmax(std::vector<float>& z) {
  float m = -std::numeric_limits<float>::infinity();
  for (float v : z) {
    if (v > m) m = v;
  }
  float s = 0.0f;
  for (float& v : z) {
    v = std::exp(v - m);
    s += v;
  }
  if (s > 0.0f) {
    for (float& v : z) v /= s;
  }
}

}  // namespace

float train_dialog(DialogModel& model, std::uint64_t epochs, float rate) {
  const std::uint64_t vocab = model.tokens.size();
  const std::uint64_t c = model.context, d = model.embed_dim, h = model.hidden_dim;
  if (!dialog_sizes_fit(c, d, h) || !fits_values(vocab, d) || !fits_values(vocab, h) ||
      vocab > kMaxValues)
    return 0.0f;

  grow_embeddings(model, vocab);
  if (!model.network || model.built_vocab != vocab || !network_fits(*model.network, c * d, vocab)) {
    NeuralNet net;
    net.input_size = c * d;
    net.rng_state = model.seed ^ kGoldenGamma;
    add_dense_layer_to(net, h, Activation::Relu);
    add_dense_layer_to(net, vocab, Activation::Linear);
    model.network = std::move(net);
    model.built_vocab = vocab;
  }
  if (model.sequences.empty()) return 0.0f;

  // Every example as (window, target): windows flat, c ids each, oldest first.
  std::vector<std::uint32_t> windows, targets;
  std::vector<std::uint32_t> window(c, kPadId);
  for (const auto& sample : model.sequences) {
    std::fill(window.begin(), window.end(), kPadId);
    for (std::uint32_t t : sample) {
      windows.insert(windows.end(), window.begin(), window.end());
      targets.push_back(t);
      window.erase(window.begin());
      window.push_back(t);
    }
  }
  const std::size_t n = targets.size();
  // Shuffling an order of indices is shuffling the examples themselves.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;

  NeuralNet& net = *model.network;
  std::vector<float> x;
  float sum = 0.0f;
  for (std::uint64_t epoch = 0; epoch < std::max<std::uint64_t>(epochs, 1); ++epoch) {
    for (std::size_t i = n - 1; i >= 1; --i) {
      const std::uint64_t j = splitmix_next(model.rng_state) % (i + 1);
      std::swap(order[i], order[j]);
    }
    sum = 0.0f;
    for (std::size_t e : order) {
      const std::uint32_t* w = windows.data() + e * c;
      const std::uint32_t t = targets[e];
      fill_window_input(model, w, x);
      std::vector<std::vector<float>> acts = forward_keep_activations(net, x);
      std::vector<float> q = std::move(acts.back());
      softmax(q);
      const float p = t < q.size() ? q[t] : 0.0f;
      const float term = -std::log(std::fmax(p, 1e-9f));
      if (t < q.size()) q[t] -= 1.0f;
      acts.back().clear();  // the scores were moved out; backpropagation reads only the inputs
      const std::vector<float> g = backpropagate(net.layers, acts, std::move(q), rate);
      for (std::uint64_t pos = 0; pos < c; ++pos) {
        const std::uint64_t row = w[pos];
        if (row == kPadId || (row + 1) * d > model.embeddings.size()) continue;
        float* emb = model.embeddings.data() + row * d;
        for (std::uint64_t k = 0; k < d; ++k) {
          const std::uint64_t gi = pos * d + k;
          if (gi < g.size()) emb[k] -= g[gi] * rate;
        }
      }
      sum += term;
    }
  }
  return sum / static_cast<float>(n);
}

}  // namespace kest::ai
