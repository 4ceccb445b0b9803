/*
 * Tests the neural network code: building a network from a seed, adding dense layers whose weights
 * are drawn from the network's SplitMix state, forward passes and single training steps, the
 * binary file image, and the handle registry built on top of them. net_of unwraps make_neural_net,
 * and add_dense_layer_to grows the result, so equal seeds give equal weights and the golden values
 * below depend on seed 1. serialize_neural_net and parse_neural_net share one image layout. It
 * holds the magic, the input count and the layer count, then for each layer its width, unit count,
 * activation byte, weights and biases. The counts are 32-bit little-endian and the values 4-byte
 * floats. The registry tests repeat the same operations through integer handles and check the
 * fallback results when a handle names nothing.
 */
#include "ai/neural_net.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ai/limits.hpp"
#include "ai/registry.hpp"
#include "ai/splitmix.hpp"
#include "temp_dir.hpp"

namespace kest::ai {
namespace {

// Unwraps the optional from make_neural_net without a check, so callers must pass only input
// counts it accepts; the default seed 1 is the one the golden weights below assume.
NeuralNet net_of(std::uint64_t inputs, std::uint64_t seed = 1) {
  return *make_neural_net(inputs, seed);
}

// Checks the generator's first raw output from a zero state, then that 1000 uniform draws from
// state 7 all fall in [0, 1); a single draw of exactly 1.0f would fail.
TEST(SplitMix, DrawsFromTheTop24Bits) {
  std::uint64_t state = 0;
  // The first output of SplitMix64 from state 0.
  EXPECT_EQ(splitmix_next(state), 0xe220a8397b1dcdafULL);
  std::uint64_t s = 7;
  for (int i = 0; i < 1000; ++i) {
    const float u = splitmix_uniform(s);
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

// One input, one linear unit, seed 1: the known weight, loss and update.
TEST(NeuralNet, SingleLinearUnitForwardAndTrain) {
  NeuralNet net = net_of(1);
  ASSERT_TRUE(add_dense_layer_to(net, 1, Activation::Linear));
  // Biases start at zero, so the output equals the one drawn weight.
  EXPECT_EQ(forward_neural_net(net, {1.0f})[0], 1.4292784929275513f);
  // The numbers fit one plain gradient step on half the squared error: loss 0.5 × 1.4293² =
  // 1.0214; weight and bias each fall by 0.01 × 1.4293 = 0.0143, so the output drops by twice
  // that, to 1.4007.
  EXPECT_EQ(train_neural_net_step(net, {1.0f}, {0.0f}, 0.01f), 1.0214184522628784f);
  EXPECT_EQ(forward_neural_net(net, {1.0f})[0], 1.4006928205490112f);
}

TEST(NeuralNet, ReluLayerDrawsWiderWeights) {
  NeuralNet net = net_of(1);
  ASSERT_TRUE(add_dense_layer_to(net, 1, activation_from_name("RELU")));
  EXPECT_EQ(net.layers[0].activation, Activation::Relu);
  // The same first draw as the linear unit, scaled by √2: 1.4293 × 1.4142 ≈ 2.0213.
  EXPECT_EQ(net.layers[0].weights[0], 2.0213050842285156f);
}

TEST(NeuralNet, ActivationNames) {
  struct Case {
    const char* name;
    Activation want;
  };
  // Names match regardless of case, and Logistic is another name for sigmoid; anything else,
  // including softmax, the empty string and a trailing space, falls back to Linear.
  for (Case c : {Case{"relu", Activation::Relu}, Case{"TanH", Activation::Tanh},
                 Case{"sigmoid", Activation::Sigmoid}, Case{"Logistic", Activation::Sigmoid},
                 Case{"softmax", Activation::Linear}, Case{"", Activation::Linear},
                 Case{"relu ", Activation::Linear}}) {
    EXPECT_EQ(activation_from_name(c.name), c.want) << c.name;
  }
  // ReLU maps NaN to 0 rather than passing it on.
  EXPECT_EQ(activate(Activation::Relu, NAN), 0.0f);
  EXPECT_EQ(activate(Activation::Relu, -2.0f), 0.0f);
  EXPECT_EQ(activate(Activation::Sigmoid, 0.0f), 0.5f);
  // Slopes take the unit's output, not its input: tanh gives 1 − 0.5² = 0.75 and sigmoid gives 0.5
  // × (1 − 0.5) = 0.25.
  EXPECT_EQ(activation_slope(Activation::Tanh, 0.5f), 0.75f);
  EXPECT_EQ(activation_slope(Activation::Sigmoid, 0.5f), 0.25f);
}

TEST(NeuralNet, WeightsStayWithinTheGlorotLimitAndBiasesStartAtZero) {
  NeuralNet net = net_of(3, 9);
  ASSERT_TRUE(add_dense_layer_to(net, 5, Activation::Tanh));
  ASSERT_TRUE(add_dense_layer_to(net, 2, Activation::Relu));
  // Limits are √(6 / (inputs + units)): 3 + 5 = 8 for the first layer and 5 + 2 = 7 for the
  // second, which is widened by √2 because it is a ReLU layer.
  const float l0 = std::sqrt(6.0f / 8.0f), l1 = std::sqrt(6.0f / 7.0f) * 1.41421354f;
  for (float w : net.layers[0].weights) EXPECT_TRUE(w >= -l0 && w < l0);
  for (float w : net.layers[1].weights) EXPECT_TRUE(w >= -l1 && w < l1);
  for (const auto& layer : net.layers)
    for (float b : layer.biases) EXPECT_EQ(b, 0.0f);
  // An added layer takes the previous layer's unit count as its input width.
  EXPECT_EQ(net.layers[1].inputs, 5u);
}

TEST(NeuralNet, SameSeedSameWeightsOtherSeedOthers) {
  NeuralNet a = net_of(3, 1), b = net_of(3, 1), c = net_of(3, 2);
  for (NeuralNet* n : {&a, &b, &c}) add_dense_layer_to(*n, 4, Activation::Relu);
  EXPECT_EQ(a.layers[0].weights, b.layers[0].weights);
  EXPECT_NE(a.layers[0].weights, c.layers[0].weights);
}

TEST(NeuralNet, InputsAreFittedAndEmptyNetworksPassThrough) {
  NeuralNet net = net_of(3);
  // Short inputs are padded with zeros, and long ones are cut to the network's input count.
  EXPECT_EQ(forward_neural_net(net, {1, 2}), (std::vector<float>{1, 2, 0}));
  EXPECT_EQ(forward_neural_net(net, {1, 2, 3, 4}), (std::vector<float>{1, 2, 3}));
  // Training without layers reports the loss and changes nothing.
  EXPECT_EQ(train_neural_net_step(net, {1, 2, 3}, {1}, 0.1f), 0.5f * (4 + 9));
}

// Training lowers the loss of a small tanh network on a fixed sample.
TEST(NeuralNet, TrainingLowersTheLoss) {
  NeuralNet net = net_of(2, 3);
  add_dense_layer_to(net, 8, Activation::Tanh);
  add_dense_layer_to(net, 1, Activation::Sigmoid);
  // The first loss is measured before any update; 50 more steps on the same sample must bring it
  // below a quarter of that.
  const float first = train_neural_net_step(net, {0.5f, -1.0f}, {1.0f}, 0.5f);
  float last = first;
  for (int i = 0; i < 50; ++i) last = train_neural_net_step(net, {0.5f, -1.0f}, {1.0f}, 0.5f);
  EXPECT_LT(last, first / 4);
}

TEST(NeuralNet, HugeLayersAndInputsAreRefused) {
  EXPECT_FALSE(make_neural_net(std::uint64_t{1} << 40, 1));
  NeuralNet net = net_of(1000);
  // The generator state is saved to show that refused layers draw nothing from it.
  const std::uint64_t state = net.rng_state;
  EXPECT_FALSE(add_dense_layer_to(net, 1'000'000'000'000ULL, Activation::Relu));
  EXPECT_FALSE(add_dense_layer_to(net, kMaxValues, Activation::Relu));  // 1000 x 2^26 weights
  // A unit count of all ones must be refused, however its product with 1000 inputs wraps in 64
  // bits.
  EXPECT_FALSE(add_dense_layer_to(net, ~std::uint64_t{0}, Activation::Relu));
  EXPECT_TRUE(net.layers.empty());
  EXPECT_EQ(net.rng_state, state);
}

// The four bytes of v, lowest first, as the file stores its counts.
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (8 * k));
  return s;
}

TEST(NeuralNetFile, EmptyNetworkIsTwelveBytes) {
  // The magic, then input count 2 and layer count 0, four bytes each.
  EXPECT_EQ(serialize_neural_net(net_of(2)), std::string("KNN1") + le32(2) + le32(0));
}

TEST(NeuralNetFile, RoundTripsBitForBit) {
  NeuralNet net = net_of(3, 5);
  add_dense_layer_to(net, 4, Activation::Tanh);
  add_dense_layer_to(net, 2, Activation::Sigmoid);
  // One training step moves the values away from their initial draw, so the image holds trained
  // weights.
  train_neural_net_step(net, {1, 2, 3}, {0.25f, 0.75f}, 0.1f);
  const std::string image = serialize_neural_net(net);
  // Each layer costs 9 header bytes plus 4 per weight and bias: 3 × 4 = 12 weights and 4 biases,
  // then 4 × 2 = 8 weights and 2 biases.
  EXPECT_EQ(image.size(), 12u + (9 + 4 * 12 + 4 * 4) + (9 + 4 * 8 + 4 * 2));
  std::optional<NeuralNet> back = parse_neural_net(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(serialize_neural_net(*back), image);
  EXPECT_EQ(back->rng_state, kGoldenGamma);  // the generator of seed 0, whatever was saved
  const auto a = forward_neural_net(net, {0.5f, -1, 2}),
             b = forward_neural_net(*back, {0.5f, -1, 2});
  ASSERT_EQ(a.size(), b.size());
  // Comparing bit patterns makes equal NaNs match and catches a difference in the sign of zero.
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i]));
}

TEST(NeuralNetFile, LoadedNetworksGrowFromSeedZero) {
  NeuralNet a = net_of(2, 1), b = net_of(2, 2);
  add_dense_layer_to(a, 3, Activation::Relu);
  add_dense_layer_to(b, 3, Activation::Relu);
  auto la = parse_neural_net(serialize_neural_net(a));
  auto lb = parse_neural_net(serialize_neural_net(b));
  add_dense_layer_to(*la, 2, Activation::Linear);
  add_dense_layer_to(*lb, 2, Activation::Linear);
  // The first layers differ by seed, but after parsing both generators start from seed 0, so the
  // next layer's weights agree.
  EXPECT_EQ(la->layers[1].weights, lb->layers[1].weights);
}

TEST(NeuralNetFile, DamagedImagesAreRefused) {
  NeuralNet net = net_of(2, 5);
  add_dense_layer_to(net, 3, Activation::Relu);
  const std::string image = serialize_neural_net(net);
  // Every proper prefix fails: nothing is read past the end.
  for (std::size_t n = 0; n < image.size(); ++n)
    EXPECT_FALSE(parse_neural_net(image.substr(0, n))) << n;
  // Bytes after the last layer are ignored.
  EXPECT_TRUE(parse_neural_net(image + "extra"));
  std::string wrong = image;
  // Turning the magic into KNN2 must be refused.
  wrong[3] = '2';
  EXPECT_FALSE(parse_neural_net(wrong));
  // Counts that the bytes cannot hold fail without an attempt to reserve them.
  EXPECT_FALSE(parse_neural_net("KNN1" + le32(2) + le32(0xFFFFFFFF)));
  // One layer that claims 0xFFFFFFFF inputs and units, with only its activation byte present.
  EXPECT_FALSE(parse_neural_net("KNN1" + le32(2) + le32(1) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) +
                                std::string(1, '\0')));
  // An input count of 0xFFFFFFFF is refused even when there are no layers.
  EXPECT_FALSE(parse_neural_net("KNN1" + le32(0xFFFFFFFF) + le32(0)));
  // A unitless layer whose width is above the bound is refused, unlike the kMaxValues width
  // accepted in the next test.
  EXPECT_FALSE(parse_neural_net("KNN1" + le32(1) + le32(1) + le32(0xFFFFFFFF) + le32(0) +
                                std::string(1, '\0')));
}

// A layer without units may give its input width as anything up to the
// bound, with no weights to pay for it: a pass through it builds nothing that
// wide. The pass runs in a child process allowed 64 MiB more data than it
// holds, where a quarter-gigabyte input would fail.
TEST(NeuralNetFile, LayersWithoutUnitsCostNothingWhateverTheirWidth) {
  const float bias = 0.5f;
  // The first layer has width kMaxValues and no units. The second has width 0 and one unit, so its
  // only stored value is the bias 0.5, written as the float's raw bytes; both activation bytes are
  // 0.
  const std::string image = "KNN1" + le32(2) + le32(2) + le32(kMaxValues) + le32(0) +
                            std::string(1, '\0') + le32(0) + le32(1) + std::string(1, '\0') +
                            std::string(reinterpret_cast<const char*>(&bias), 4);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit so that exit handlers and buffered output inherited from the
  // test process do not run a second time.
  if (child == 0) {
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t held = 0;
    while (std::getline(status, line)) {
      // VmData is given in kB, hence the factor of 1024.
      if (line.rfind("VmData:", 0) == 0) held = std::stoull(line.substr(7)) * 1024;
    }
    const rlimit limit{held + (rlim_t{64} << 20), held + (rlim_t{64} << 20)};
    // Exit code 2 marks a setup failure: no VmData line was found, or the limit was refused.
    if (held == 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(2);
    std::optional<NeuralNet> net = parse_neural_net(image);
    // The unitless layer yields nothing, so the second layer sees no inputs and outputs its bias,
    // 0.5.
    bool ok = net && forward_neural_net(*net, {1, 2}) == std::vector<float>{0.5f};
    // The loss is 0.5 × (1 − 0.5)² = 0.125.
    ok = ok && train_neural_net_step(*net, {1, 2}, {1}, 0.1f) == 0.125f;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A signal, such as an abort from an uncaught allocation failure under the limit, also fails
  // this check.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(NeuralNetFile, UnknownActivationCodesReadAsLinear) {
  NeuralNet net = net_of(1);
  add_dense_layer_to(net, 1, Activation::Tanh);
  std::string image = serialize_neural_net(net);
  // Offset 12 skips the file header, and 8 more skip the layer's width and unit count, landing on
  // its activation byte.
  image[12 + 8] = 9;
  EXPECT_EQ(parse_neural_net(image)->layers[0].activation, Activation::Linear);
}

TEST(NeuralNetRegistry, HandlesSaveAndLoad) {
  testing::TempDir dir;
  const std::int64_t h = register_neural_net(net_of(1));
  ASSERT_GE(h, 0);
  add_dense_layer(h, 1, "linear");
  // These are the same golden values as the single-unit test: a registry network of seed 1 with a
  // layer named linear matches one built directly.
  EXPECT_EQ(run_neural_net(h, {1})[0], 1.4292784929275513f);
  EXPECT_EQ(train_neural_net(h, {1}, {0}, 0.01f), 1.0214184522628784f);
  EXPECT_TRUE(save_neural_net(h, dir.file("a.knn")));
  const std::int64_t loaded = load_neural_net(dir.file("a.knn"));
  // Handles are handed out in order, so the loaded network takes the next one.
  EXPECT_EQ(loaded, h + 1);
  EXPECT_EQ(run_neural_net(loaded, {1}), run_neural_net(h, {1}));

  // Handles that name nothing give the neutral results.
  for (std::int64_t bad : {std::int64_t{-1}, loaded + 1, std::int64_t{1} << 40}) {
    add_dense_layer(bad, 1, "relu");
    EXPECT_TRUE(run_neural_net(bad, {1}).empty());
    EXPECT_EQ(train_neural_net(bad, {1}, {1}, 0.1f), 0.0f);
    EXPECT_FALSE(save_neural_net(bad, dir.file("b.knn")));
  }
  EXPECT_EQ(load_neural_net(dir.file("missing.knn")), -1);
  EXPECT_EQ(load_neural_net(dir.file("")), -1);  // a directory
  EXPECT_FALSE(save_neural_net(h, dir.file("no/such/dir.knn")));
  // A truncated file gives -1 and registers nothing.
  const std::string image = testing::read_bytes(dir.file("a.knn"));
  testing::write_bytes(dir.file("cut.knn"), image.substr(0, image.size() - 1));
  EXPECT_EQ(load_neural_net(dir.file("cut.knn")), -1);
  // The failed load used up no handle, so the next registration still gets loaded + 1.
  EXPECT_EQ(register_neural_net(net_of(1)), loaded + 1);
}

TEST(Registry, AFailureInsideTheLockBreaksIt) {
  Registry<int> r;
  EXPECT_EQ(r.add(5), 0);
  // with runs the callback on the entry and returns its result, or returns the fallback -1 when
  // the index names nothing.
  EXPECT_EQ(r.with(0, -1, [](int& v) { return v; }), 5);
  EXPECT_EQ(r.with(1, -1, [](int& v) { return v; }), -1);
  // An exception from the callback is caught, turned into the fallback, and leaves the registry
  // broken.
  EXPECT_EQ(r.with(0, -1, [](int&) -> int { throw std::bad_alloc(); }), -1);
  EXPECT_TRUE(r.broken());
  // Once the registry is broken, even the valid index 0 gives the fallback, and add refuses with
  // -1.
  EXPECT_EQ(r.with(0, -1, [](int& v) { return v; }), -1);
  EXPECT_EQ(r.add(6), -1);
}

}  // namespace
}  // namespace kest::ai
