// Networks: layers, the forward pass and the training step.
#include "ai/neural_net.hpp"

#include <algorithm>
#include <cmath>

#include "ai/limits.hpp"
#include "ai/splitmix.hpp"

namespace kest::ai {

Activation activation_from_name(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "relu") return Activation::Relu;
  if (lower == "tanh") return Activation::Tanh;
  if (lower == "sigmoid" || lower == "logistic") return Activation::Sigmoid;
  return Activation::Linear;
}

float activate(Activation a, float s) {
  switch (a) {
    case Activation::Linear:
      return s;
    case Activation::Relu:
      return s > 0.0f ? s : 0.0f;  // a NaN sum gives 0 too
    case Activation::Tanh:
      return std::tanh(s);
    case Activation::Sigmoid:
      return 1.0f / (1.0f + std::exp(-s));
  }
  return s;
}

float activation_slope(Activation a, float y) {
  switch (a) {
    case Activation::Linear:
      return 1.0f;
    case Activation::Relu:
      return y > 0.0f ? 1.0f : 0.0f;
    case Activation::Tanh:
      return 1.0f - y * y;
    case Activation::Sigmoid:
      return (1.0f - y) * y;
  }
  return 1.0f;
}

std::optional<NeuralNet> make_neural_net(std::uint64_t inputs, std::uint64_t seed) {
  if (inputs > kMaxValues) return std::nullopt;
  NeuralNet net;
  net.input_size = inputs;
  net.rng_state = seed ^ kGoldenGamma;
  return net;
}

bool add_dense_layer_to(NeuralNet& net, std::uint64_t units, Activation activation) {
  const std::uint64_t m = net.layers.empty() ? net.input_size : net.layers.back().units;
  if (units > kMaxValues || m > kMaxValues || !fits_values(m, units)) return false;
  // Glorot uniform; relu layers get the wider He-style limit.
  float limit = std::sqrt(6.0f / static_cast<float>(m + units));
  if (activation == Activation::Relu) limit *= 1.41421354f;
  DenseLayer layer;
  layer.inputs = m;
  layer.units = units;
  layer.activation = activation;
  layer.weights.resize(m * units);
  for (float& w : layer.weights) w = splitmix_symmetric(net.rng_state, limit);
  layer.biases.assign(units, 0.0f);
  net.layers.push_back(std::move(layer));
  return true;
}

namespace {

// The input fitted to `size` values: cut, or padded with zeros.
std::vector<float> fitted(const std::vector<float>& values, std::uint64_t size) {
  std::vector<float> out(size, 0.0f);
  for (std::size_t i = 0; i < out.size() && i < values.size(); ++i) out[i] = values[i];
  return out;
}

// Units j to j + kBlock - 1 of a layer: each unit's sum starts at its bias
// and adds its inputs in order; the units run side by side only to keep the
// processor busy (every unit's sum is still one chain, so the bits agree).
template <std::size_t kBlock>
void units_forward(const DenseLayer& layer, const float* x, std::size_t j, float* out) {
  const std::size_t m = layer.inputs;
  const float* w = layer.weights.data() + j * m;
  float s[kBlock];
  for (std::size_t u = 0; u < kBlock; ++u) s[u] = layer.biases[j + u];
  for (std::size_t i = 0; i < m; ++i) {
    const float xi = x[i];
    for (std::size_t u = 0; u < kBlock; ++u) s[u] += w[u * m + i] * xi;
  }
  for (std::size_t u = 0; u < kBlock; ++u) out[u] = activate(layer.activation, s[u]);
}

std::vector<float> layer_forward(const DenseLayer& layer, const std::vector<float>& in) {
  const std::size_t m = layer.inputs, n = layer.units;
  // A file may give a layer without units any input width up to the size
  // bound; it has no output, so its inputs are never padded out.
  if (n == 0) return {};
  std::vector<float> padded;
  const float* x = in.data();
  if (in.size() < m) {  // a layer from a file that does not chain: missing inputs are 0
    padded = fitted(in, m);
    x = padded.data();
  }
  std::vector<float> out(n);
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) units_forward<8>(layer, x, j, out.data() + j);
  for (; j < n; ++j) units_forward<1>(layer, x, j, out.data() + j);
  return out;
}

}  // namespace

std::vector<float> forward_neural_net(const NeuralNet& net, const std::vector<float>& inputs) {
  std::vector<float> a = fitted(inputs, net.input_size);
  for (const DenseLayer& layer : net.layers) a = layer_forward(layer, a);
  return a;
}

std::vector<std::vector<float>> forward_keep_activations(const NeuralNet& net,
                                                         const std::vector<float>& inputs) {
  std::vector<std::vector<float>> acts;
  acts.reserve(net.layers.size() + 1);
  acts.push_back(fitted(inputs, net.input_size));
  for (const DenseLayer& layer : net.layers) acts.push_back(layer_forward(layer, acts.back()));
  return acts;
}

std::vector<float> backpropagate(std::vector<DenseLayer>& layers,
                                 const std::vector<std::vector<float>>& activations,
                                 std::vector<float> delta, float rate) {
  for (std::size_t k = layers.size(); k-- > 0;) {
    DenseLayer& layer = layers[k];
    const std::size_t m = layer.inputs, n = layer.units;
    if (n == 0) {
      // No units: the gradient is 0 times the slopes, built only as wide as
      // the activations it is cut to, not as wide as the layer's inputs.
      std::vector<float> g(std::min<std::size_t>(m, activations[k].size()), 0.0f);
      if (k > 0) {
        const Activation prev = layers[k - 1].activation;
        for (std::size_t i = 0; i < g.size(); ++i)
          g[i] *= activation_slope(prev, activations[k][i]);
      }
      g.resize(activations[k].size(), 0.0f);
      delta = std::move(g);
      continue;
    }
    std::vector<float> in = fitted(activations[k], m);
    delta.resize(n, 0.0f);
    // The input gradient reads each unit's weights before that unit's update;
    // units are visited in ascending order, so every g_i sums in order of j.
    std::vector<float> g(m, 0.0f);
    float* w = layer.weights.data();
    for (std::size_t j = 0; j < n; ++j) {
      const float dj = delta[j];
      const float step = dj * rate;
      layer.biases[j] -= step;
      float* wj = w + j * m;
      for (std::size_t i = 0; i < m; ++i) {
        g[i] += wj[i] * dj;
        wj[i] -= in[i] * step;
      }
    }
    if (k > 0) {
      const Activation prev = layers[k - 1].activation;
      for (std::size_t i = 0; i < m; ++i) g[i] *= activation_slope(prev, in[i]);
    }
    g.resize(activations[k].size(), 0.0f);
    delta = std::move(g);
  }
  return delta;
}

float train_neural_net_step(NeuralNet& net, const std::vector<float>& inputs,
                            const std::vector<float>& targets, float rate) {
  std::vector<std::vector<float>> acts = forward_keep_activations(net, inputs);
  const std::vector<float>& y = acts.back();
  std::vector<float> t = fitted(targets, y.size());
  std::vector<float> delta(y.size());
  float sum = 0.0f;
  for (std::size_t j = 0; j < y.size(); ++j) {
    const float e = y[j] - t[j];
    sum += e * e;
    delta[j] = e;
  }
  const float loss = 0.5f * sum;
  if (net.layers.empty()) return loss;  // nothing to train
  const Activation last = net.layers.back().activation;
  for (std::size_t j = 0; j < y.size(); ++j) delta[j] = activation_slope(last, y[j]) * delta[j];
  backpropagate(net.layers, acts, std::move(delta), rate);
  return loss;
}

}  // namespace kest::ai
