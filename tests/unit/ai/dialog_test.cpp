#include <gtest/gtest.h>

#include <cmath>

#include "ai/dialog_model.hpp"
#include "temp_dir.hpp"

namespace kest::ai {
namespace {

using Tokens = std::vector<std::string>;
using Ids = std::vector<std::uint32_t>;

DialogModel new_model(std::uint64_t c = 3, std::uint64_t d = 32, std::uint64_t h = 64,
                      std::uint64_t seed = 1) {
  return *make_dialog_model(c, d, h, seed);
}

TEST(DialogTokenizer, Cases) {
  struct Case {
    const char* text;
    Tokens want;
  };
  const Case cases[] = {
      {"Hello, World!", {"hello", ",", "world", "!"}},
      {"don't", {"don't"}},
      {"3.14", {"3", ".", "14"}},
      {"<EOS>", {"<eos>"}},
      {"<eos>,", {"<", "eos", ">", ","}},
      {"\xC3\x89"
       "COLE",
       {"\xC3\xA9"
        "cole"}},  // ÉCOLE
      {"  a\t\nb\xE3\x80\x80"
       "c\xC2\xA0"
       "d  ",
       {"a", "b", "c", "d"}},  // U+3000, U+00A0
      {"", {}},
      {" \t ", {}},
      {"x\xE2\x80\x94y", {"x", "\xE2\x80\x94", "y"}},              // an em dash stands alone
      {"\xCE\xA3\xCE\x9F\xCE\xA3", {"\xCF\x83\xCE\xBF\xCF\x83"}},  // ΣΟΣ: σ per character
      {"\xC2\xBD"
       "x",
       {"\xC2\xBD"
        "x"}},  // ½ is numeric
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_dialog_text(c.text), c.want) << c.text;
}

TEST(DialogModel, LearningInternsTokensInOrder) {
  DialogModel m = new_model();
  EXPECT_EQ(m.tokens, (Tokens{"<pad>", "<bos>", "<eos>", "<unk>"}));
  learn_dialog_text(m, "Hi there");
  learn_dialog_text(m, "hi");
  learn_dialog_text(m, "   ");
  learn_dialog_text(m, "<unk>");
  ASSERT_EQ(m.sequences.size(), 3u);
  EXPECT_EQ(m.sequences[0], (Ids{4, 5, 2}));
  EXPECT_EQ(m.sequences[1], (Ids{4, 2}));
  EXPECT_EQ(m.sequences[2], (Ids{3, 2}));
  EXPECT_EQ(m.tokens.size(), 6u);
  EXPECT_TRUE(m.embeddings.empty());
  EXPECT_FALSE(m.network);
}

TEST(DialogModel, SizesAreCheckedWhenMade) {
  EXPECT_FALSE(make_dialog_model(0, 1, 1, 1));
  EXPECT_FALSE(make_dialog_model(1, 0, 1, 1));
  EXPECT_FALSE(make_dialog_model(1'000'000'000'000ULL, 32, 64, 1));
  EXPECT_FALSE(make_dialog_model(1 << 20, 1 << 20, 1, 1));       // c x d past the bound
  EXPECT_FALSE(make_dialog_model(3, 32, ~std::uint64_t{0}, 1));  // hidden weights past it
  EXPECT_FALSE(make_dialog_model(~std::uint64_t{0}, 2, 1, 1));   // c x d overflows
  EXPECT_TRUE(make_dialog_model(1, 1, 1, 0));
}

TEST(DialogTrain, EmptyModelBuildsRowsAndNetwork) {
  DialogModel m = new_model(2, 3, 5);
  EXPECT_EQ(train_dialog(m, 1, 0.1f), 0.0f);
  ASSERT_EQ(m.embeddings.size(), 12u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m.embeddings[k], 0.0f);
  for (int k = 3; k < 12; ++k) {
    EXPECT_NE(m.embeddings[k], 0.0f);
    EXPECT_LT(std::fabs(m.embeddings[k]), 0.1f);
  }
  ASSERT_TRUE(m.network);
  EXPECT_EQ(m.network->input_size, 6u);
  ASSERT_EQ(m.network->layers.size(), 2u);
  EXPECT_EQ(m.network->layers[0].units, 5u);
  EXPECT_EQ(m.network->layers[0].activation, Activation::Relu);
  EXPECT_EQ(m.network->layers[1].units, 4u);
  EXPECT_EQ(m.built_vocab, 4u);
}

TEST(DialogTrain, SameSeedsSameLossAndTrainingContinues) {
  DialogModel a = new_model(2, 8, 16, 7), b = new_model(2, 8, 16, 7), c = new_model(2, 8, 16, 8);
  for (DialogModel* m : {&a, &b, &c}) {
    learn_dialog_text(*m, "hello there friend");
    learn_dialog_text(*m, "hi! how are you?");
  }
  const float la = train_dialog(a, 5, 0.1f), lb = train_dialog(b, 5, 0.1f);
  EXPECT_EQ(la, lb);
  EXPECT_NE(la, train_dialog(c, 5, 0.1f));
  EXPECT_GT(la, 0.0f);
  // Without new words the network continues and the loss falls.
  const NeuralNet before = *a.network;
  const float next = train_dialog(a, 30, 0.1f);
  EXPECT_LT(next, la);
  EXPECT_EQ(train_dialog(b, 30, 0.1f), next);
  // A new word restarts the network from its initial weights: with a rate
  // of 0 its first layer is again the one the first training built.
  learn_dialog_text(a, "zebra");
  train_dialog(a, 1, 0.0f);
  DialogModel fresh = new_model(2, 8, 16, 7);
  train_dialog(fresh, 1, 0.0f);
  EXPECT_EQ(a.network->layers[0].weights, fresh.network->layers[0].weights);
  EXPECT_NE(a.network->layers[0].weights, before.layers[0].weights);
}

TEST(DialogTrain, NetworksPastTheSizeBoundAreRefused) {
  // 2^20 hidden units fit one input, but not 65 scores of them.
  DialogModel m = new_model(1, 1, std::uint64_t{1} << 20);
  std::string words;
  for (int i = 0; i < 61; ++i) words += "w" + std::to_string(i) + " ";
  learn_dialog_text(m, words);
  ASSERT_EQ(m.tokens.size(), 65u);
  EXPECT_EQ(train_dialog(m, 1, 0.1f), 0.0f);
  EXPECT_TRUE(m.embeddings.empty());
  EXPECT_FALSE(m.network);
}

// The cross-entropy term of one example, recomputed from the network.
float example_loss(const DialogModel& m, std::uint32_t in_view, std::uint32_t target) {
  std::vector<float> x(m.embeddings.begin() + in_view * m.embed_dim,
                       m.embeddings.begin() + (in_view + 1) * m.embed_dim);
  std::vector<float> z = forward_neural_net(*m.network, x);
  float top = -INFINITY, sum = 0.0f;
  for (float v : z) top = std::fmax(top, v);
  for (float& v : z) sum += (v = std::exp(v - top));
  return -std::log(std::fmax(z[target] / sum, 1e-9f));
}

TEST(DialogTrain, OneSampleGivesOneExamplePerToken) {
  // 'hi' once: the examples (<pad> -> hi) and (hi -> <eos>). At a rate of 0
  // nothing moves, so the loss is the mean of the two untrained terms.
  DialogModel m = new_model(1, 2, 3);
  learn_dialog_text(m, "hi");
  const float loss = train_dialog(m, 0, 0.0f);
  EXPECT_EQ(loss, (example_loss(m, 0, 4) + example_loss(m, 4, 2)) / 2.0f);
}

TEST(DialogReply, UntrainedRepliesEmptyGreedyIsStable) {
  DialogModel m = new_model(2, 8, 16);
  learn_dialog_text(m, "hello");
  EXPECT_EQ(say_dialog(m, "hello", 24, 0.8f), "");
  for (int i = 0; i < 3; ++i) learn_dialog_text(m, "hello , world !");
  train_dialog(m, 200, 0.1f);
  const std::uint64_t state = m.rng_state;
  const std::string reply = say_dialog(m, "hello", 24, 0.0f);
  EXPECT_EQ(reply, say_dialog(m, "hello", 24, 0.0f));
  EXPECT_EQ(m.rng_state, state);
  EXPECT_EQ(reply, ", world!");
  // Below zero is greedy too: the same reply, the generator untouched.
  EXPECT_EQ(say_dialog(m, "hello", 24, -1.0f), reply);
  EXPECT_EQ(m.rng_state, state);
  // Sampling moves the generator; the limit caps the tokens.
  say_dialog(m, "hello", 24, 0.8f);
  EXPECT_NE(m.rng_state, state);
  EXPECT_EQ(say_dialog(m, "hello", 1, 0.0f), ",");
  // Unknown words enter the window as "<unk>"; NaN scores do not stop a reply.
  EXPECT_NO_THROW(say_dialog(m, "qwerty", 5, 0.5f));
  EXPECT_NO_THROW(say_dialog(m, "hello", 5, NAN));
}

TEST(DialogReply, JoinsWordsWithSpacesAndPunctuationWithout) {
  DialogModel m = new_model(1, 1, 1);
  learn_dialog_text(m, "hello , world ! hi");  // ids 4 to 8
  // A hand-made network that always predicts the id after the one in view:
  // the embedding of id k is k, and the score of id j for k is j(k+1) - j^2/2.
  m.embeddings = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  NeuralNet net;
  net.input_size = 1;
  DenseLayer layer;
  layer.inputs = 1;
  layer.units = 9;
  for (int j = 0; j < 9; ++j) {
    layer.weights.push_back(static_cast<float>(j));
    layer.biases.push_back(static_cast<float>(j) - static_cast<float>(j * j) / 2);
  }
  net.layers.push_back(layer);
  m.network = net;
  m.built_vocab = 9;
  EXPECT_EQ(say_dialog(m, "hello", 4, 0.0f), ", world! hi");
  EXPECT_EQ(say_dialog(m, "Hello ,", 2, 0.0f), "world!");
  EXPECT_EQ(say_dialog(m, "!", 2, 0.0f), "hi hi");
  // "<pad>" leads to "<bos>" (not written) and then "<eos>".
  EXPECT_EQ(say_dialog(m, "<pad>", 24, 0.0f), "");
}

TEST(DialogFile, NewModelIsSixtyFourBytes) {
  const std::string image = serialize_dialog_model(new_model());
  ASSERT_EQ(image.size(), 64u);
  EXPECT_EQ(image.substr(0, 4), "KDL1");
  EXPECT_EQ(image.substr(20, 9), std::string("\x05\0\0\0<pad>", 9));
  EXPECT_EQ(image.substr(56), std::string(8, '\0'));
}

TEST(DialogFile, RoundTripKeepsTheGreedyReply) {
  DialogModel m = new_model(2, 4, 8, 3);
  learn_dialog_text(m, "the cat sat on the mat");
  learn_dialog_text(m, "the dog sat on the log");
  train_dialog(m, 50, 0.1f);
  const std::string image = serialize_dialog_model(m);
  std::optional<DialogModel> back = parse_dialog_model(image);
  ASSERT_TRUE(back);
  EXPECT_EQ(serialize_dialog_model(*back), image);
  EXPECT_EQ(back->seed, 1u);
  EXPECT_EQ(back->built_vocab, m.tokens.size());
  EXPECT_EQ(back->rng_state, 0x9e3779b97f4a7c14ULL);
  EXPECT_TRUE(back->sequences.empty());
  EXPECT_EQ(say_dialog(*back, "the", 10, 0.0f), say_dialog(m, "the", 10, 0.0f));
  EXPECT_FALSE(say_dialog(m, "the", 10, 0.0f).empty());
  // Training the loaded model without new words keeps its network.
  learn_dialog_text(*back, "the cat");
  const auto weights = back->network->layers[1].weights;
  train_dialog(*back, 1, 0.0f);
  EXPECT_EQ(back->network->layers[1].weights, weights);
}

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int k = 0; k < 4; ++k) s[k] = static_cast<char>(v >> (8 * k));
  return s;
}

TEST(DialogFile, DamagedFilesAreRefused) {
  DialogModel m = new_model(2, 2, 2);
  learn_dialog_text(m, "a b");
  train_dialog(m, 1, 0.1f);
  const std::string image = serialize_dialog_model(m);
  for (std::size_t n = 0; n < image.size(); ++n)
    EXPECT_FALSE(parse_dialog_model(image.substr(0, n))) << n;
  EXPECT_TRUE(parse_dialog_model(image + "tail"));
  // A damaged network image loads as an untrained model.
  std::string damaged = image;
  const std::size_t knn = damaged.find("KNN1");
  damaged[knn] = 'X';
  std::optional<DialogModel> untrained = parse_dialog_model(damaged);
  ASSERT_TRUE(untrained);
  EXPECT_FALSE(untrained->network);
  EXPECT_EQ(say_dialog(*untrained, "a", 5, 0.0f), "");
  // Sizes of 0, counts the bytes cannot hold, text that is not UTF-8.
  const std::string header = "KDL1" + le32(1) + le32(1) + le32(1);
  EXPECT_FALSE(
      parse_dialog_model("KDL1" + le32(0) + le32(1) + le32(1) + le32(0) + le32(0) + le32(0)));
  EXPECT_FALSE(
      parse_dialog_model("KDL1" + le32(1) + le32(0) + le32(1) + le32(0) + le32(0) + le32(0)));
  EXPECT_TRUE(parse_dialog_model(header + le32(0) + le32(0) + le32(0)));
  EXPECT_FALSE(parse_dialog_model(header + le32(0xFFFFFFFF) + le32(0) + le32(0)));
  EXPECT_FALSE(parse_dialog_model(header + le32(0) + le32(0xFFFFFFFF) + le32(0)));
  EXPECT_FALSE(parse_dialog_model(header + le32(0) + le32(0) + le32(0xFFFFFFFF)));
  EXPECT_FALSE(parse_dialog_model(header + le32(1) + le32(1) + "\xFF" + le32(0) + le32(0)));
  EXPECT_FALSE(parse_dialog_model(header.substr(0, 16) + "\0\0\0"));
}

TEST(DialogFile, OddLoadedModelsTrainAndReplySafely) {
  // A vocabulary without the special tokens and a network of the wrong shape.
  NeuralNet odd;
  odd.input_size = 7;
  std::string image = "KDL1" + le32(2) + le32(3) + le32(4) + le32(1) + le32(1) + "a" + le32(0);
  const std::string net = serialize_neural_net(odd);
  image += le32(static_cast<std::uint32_t>(net.size())) + net;
  std::optional<DialogModel> m = parse_dialog_model(image);
  ASSERT_TRUE(m);
  // The layerless network scores 7 ids, past the vocabulary: they read "<unk>".
  EXPECT_EQ(say_dialog(*m, "a", 3, 0.0f), "<unk> <unk> <unk>");
  learn_dialog_text(*m, "a b a");  // the "<eos>" id 2 lies outside until "b" enters
  EXPECT_GT(train_dialog(*m, 2, 0.1f), 0.0f);
  EXPECT_EQ(m->network->input_size, 6u);
  EXPECT_NO_THROW(say_dialog(*m, "a b", 4, 0.7f));
}

TEST(DialogCorpus, ParsesDialogues) {
  const char* text =
      "# a comment\n"
      "@meta lang: en\n"
      "@meta\n"
      "before any header\n"
      "= greeting\r\n"
      "A: Hello there\n"
      "B: Hi!   # trailing comment\n"
      "how are you\n"
      "=\n"
      "=   \n"
      "10:30\n"
      "= last\n"
      "A:\n";
  DialogCorpus c = parse_dialog_corpus(text);
  ASSERT_EQ(c.metadata.size(), 1u);
  EXPECT_EQ(c.metadata[0], (std::pair<std::string, std::string>{"lang", "en"}));
  ASSERT_EQ(c.dialogues.size(), 4u);
  EXPECT_EQ(c.dialogues[0].name, "greeting");
  ASSERT_EQ(c.dialogues[0].turns.size(), 2u);
  EXPECT_EQ(c.dialogues[0].turns[1].speaker, "B");
  EXPECT_EQ(c.dialogues[0].turns[1].text, "Hi! how are you");
  EXPECT_TRUE(c.dialogues[1].turns.empty());
  EXPECT_FALSE(c.dialogues[2].name);
  EXPECT_EQ(c.dialogues[2].turns[0].speaker, "10");
  EXPECT_EQ(c.dialogues[2].turns[0].text, "30");
  EXPECT_EQ(join_dialogue_turns(c), (Tokens{"Hello there <eos> Hi! how are you", "30"}));
  // Turns before any header form one unnamed dialogue.
  DialogCorpus plain = parse_dialog_corpus("A: see you # later\nB: bye");
  EXPECT_EQ(join_dialogue_turns(plain), (Tokens{"see you <eos> bye"}));
  EXPECT_TRUE(join_dialogue_turns(parse_dialog_corpus("just a sentence\nand another")).empty());
}

TEST(DialogRegistry, CorpusFilesAndModelFiles) {
  testing::TempDir dir;
  testing::write_bytes(dir.file("c.txt"), "= greeting\nA: Hello there\nB: Hi!\n");
  testing::write_bytes(dir.file("bad.txt"), "A: \xFF\n");
  const std::int64_t h = create_dialog_model(3, 32, 64, 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(load_dialog_corpus(h, dir.file("c.txt")), 1);
  EXPECT_EQ(load_dialog_corpus(h, dir.file("bad.txt")), -1);
  EXPECT_EQ(load_dialog_corpus(h, dir.file("missing.txt")), -1);
  EXPECT_EQ(load_dialog_corpus(h, ""), -1);
  EXPECT_EQ(load_dialog_corpus(-1, dir.file("c.txt")), -1);
  EXPECT_EQ(say_dialog_reply(h, "hello", 5, 0.0f), "");
  EXPECT_GT(train_dialog_model(h, 3, 0.1f), 0.0f);
  EXPECT_TRUE(save_dialog_model(h, dir.file("m.kdl")));
  const std::int64_t loaded = load_dialog_model_file(dir.file("m.kdl"));
  EXPECT_EQ(loaded, h + 1);
  EXPECT_EQ(say_dialog_reply(loaded, "hello", 8, 0.0f), say_dialog_reply(h, "hello", 8, 0.0f));
  const std::string image = testing::read_bytes(dir.file("m.kdl"));
  testing::write_bytes(dir.file("cut.kdl"), image.substr(0, image.size() - 1));
  EXPECT_EQ(load_dialog_model_file(dir.file("cut.kdl")), -1);
  EXPECT_EQ(load_dialog_model_file(dir.file("none.kdl")), -1);
  EXPECT_EQ(create_dialog_model(1, 1, 1, 1), loaded + 1);
  EXPECT_EQ(create_dialog_model(1'000'000'000'000ULL, 1, 1, 1), -1);
  for (std::int64_t bad : {std::int64_t{-1}, loaded + 2}) {
    learn_dialog_line(bad, "x");
    EXPECT_EQ(train_dialog_model(bad, 1, 0.1f), 0.0f);
    EXPECT_EQ(say_dialog_reply(bad, "x", 1, 0.0f), "");
    EXPECT_FALSE(save_dialog_model(bad, dir.file("x.kdl")));
  }
}

}  // namespace
}  // namespace kest::ai
