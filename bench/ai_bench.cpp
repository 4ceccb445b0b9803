// The AI engine's speed: forward passes and training steps of a 64-64-10
// network per second, and for the dialog model trained on a 1 MB corpus of
// made-up dialogues, training tokens per second and the latency of a reply.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/dialog_model.hpp"
#include "ai/neural_net.hpp"
#include "ai/splitmix.hpp"

namespace {

using namespace kest::ai;

std::int64_t net_64_64_10() {
  const std::int64_t h = register_neural_net(*make_neural_net(64, 1));
  add_dense_layer(h, 64, "relu");
  add_dense_layer(h, 10, "linear");
  return h;
}

std::vector<float> ramp(std::size_t n, float scale) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = scale * static_cast<float>(i % 7) - 0.3f;
  return v;
}

void BM_NnForward_64_64_10(benchmark::State& state) {
  const std::int64_t h = net_64_64_10();
  const std::vector<float> x = ramp(64, 0.1f);
  for (auto _ : state) benchmark::DoNotOptimize(run_neural_net(h, x));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NnForward_64_64_10);

void BM_NnTrain_64_64_10(benchmark::State& state) {
  const std::int64_t h = net_64_64_10();
  const std::vector<float> x = ramp(64, 0.1f), t = ramp(10, 0.05f);
  for (auto _ : state) benchmark::DoNotOptimize(train_neural_net(h, x, t, 0.01f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NnTrain_64_64_10);

// About 1 MB of dialogues over a vocabulary of 2,000 made-up words, the
// common ones far more frequent (a rough Zipf shape), with some punctuation.
std::string make_corpus(std::size_t bytes) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "ta", "vo", "shi",
                                           "an", "el", "or", "pu", "de", "gi", "ba", "zo"};
  std::vector<std::string> words;
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    int k = i;
    do {
      w += kSyllables[k % 16];
      k /= 16;
    } while (k > 0);
    words.push_back(w);
  }
  std::uint64_t rng = 42;
  std::string out = "# a made-up corpus\n@meta lang: xx\n";
  for (int d = 0; out.size() < bytes; ++d) {
    out += "= dialogue " + std::to_string(d) + "\n";
    const int turns = 2 + static_cast<int>(splitmix_next(rng) % 3);
    for (int t = 0; t < turns; ++t) {
      out += t % 2 == 0 ? "A: " : "B: ";
      const int length = 4 + static_cast<int>(splitmix_next(rng) % 10);
      for (int i = 0; i < length; ++i) {
        const float u = splitmix_uniform(rng);
        out += words[static_cast<std::size_t>(u * u * u * 2000.0f)];
        out += i + 1 < length ? (splitmix_next(rng) % 9 == 0 ? ", " : " ") : "";
      }
      out += splitmix_next(rng) % 4 == 0 ? "?\n" : ".\n";
    }
  }
  return out;
}

// One model for the dialog benchmarks: learned from the corpus file (the
// real loader) and trained one epoch.
struct CorpusModel {
  std::int64_t handle = -1;
  std::size_t tokens = 0;
  std::size_t vocabulary = 0;
};

const CorpusModel& corpus_model() {
  static const CorpusModel model = [] {
    CorpusModel m;
    const auto path = std::filesystem::temp_directory_path() / "kest-ai-bench-corpus.txt";
    { std::ofstream(path, std::ios::binary) << make_corpus(1 << 20); }
    m.handle = create_dialog_model(3, 32, 64, 1);
    load_dialog_corpus(m.handle, path.string());
    std::filesystem::remove(path);
    // The token and vocabulary counts, from a model learning the same text.
    DialogModel counter = *make_dialog_model(3, 32, 64, 1);
    for (const std::string& s : join_dialogue_turns(parse_dialog_corpus(make_corpus(1 << 20))))
      learn_dialog_text(counter, s);
    for (const auto& seq : counter.sequences) m.tokens += seq.size();
    m.vocabulary = counter.tokens.size();
    train_dialog_model(m.handle, 1, 0.1f);
    return m;
  }();
  return model;
}

void BM_DialogTrainEpoch_1MB(benchmark::State& state) {
  const CorpusModel& m = corpus_model();
  for (auto _ : state) benchmark::DoNotOptimize(train_dialog_model(m.handle, 1, 0.1f));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(m.tokens));
  state.counters["tokens"] = static_cast<double>(m.tokens);
  state.counters["vocabulary"] = static_cast<double>(m.vocabulary);
}
BENCHMARK(BM_DialogTrainEpoch_1MB)->Unit(benchmark::kSecond)->Iterations(1);

void BM_DialogReply_1MB(benchmark::State& state) {
  const CorpusModel& m = corpus_model();
  const char* const prompts[] = {"kalo mi", "ta vo shi", "an el or", "ne"};
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(say_dialog_reply(m.handle, prompts[i++ % 4], 24, 0.8f));
}
BENCHMARK(BM_DialogReply_1MB)->Unit(benchmark::kMillisecond);

void BM_DialogReplyGreedy_1MB(benchmark::State& state) {
  const CorpusModel& m = corpus_model();
  for (auto _ : state) benchmark::DoNotOptimize(say_dialog_reply(m.handle, "kalo mi", 24, 0.0f));
}
BENCHMARK(BM_DialogReplyGreedy_1MB)->Unit(benchmark::kMillisecond);

}  // namespace
