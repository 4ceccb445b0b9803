// The one record that holds a running program: its tables, its globals, its
// call stack and all state that builtins keep between calls.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "audio/audio_state.hpp"
#include "crypto/keys.hpp"
#include "gfx/window_state.hpp"
#include "runtime/borrow_cell.hpp"
#include "runtime/scope.hpp"
#include "runtime/value.hpp"
#include "sim/sim_state.hpp"
#include "syntax/ast.hpp"
#include "window/input_state.hpp"

namespace kest {

// A user function, shared between the function table and calls in progress.
struct FnDef {
  std::string name;  // qualified
  std::vector<std::string> params;
  std::shared_ptr<const Block> body;
  bool is_async = false;
  std::vector<Symbol> param_symbols;
};

// Hash maps keyed by text that can be searched with a string_view.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class T>
using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

struct VariantEntry {
  std::string enum_name;
  std::uint64_t payload_count = 0;
};

// Top-level bindings by qualified name, kept in source order.
class BindingTable {
 public:
  void insert(const std::string& name, const Expr& value);
  const Expr* find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }
  const std::vector<std::pair<std::string, Expr>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, Expr>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

class Interpreter {
 public:
  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Evaluation.
  EvalResult eval(const Expr& e, ScopeMap& scope);
  // Runs statements; a block without a final expression statement yields unit.
  EvalResult exec_block(const Block& body, ScopeMap& scope);
  EvalResult lookup_variable(const std::string& name, Symbol sym, const ScopeMap& scope);

  // Calls.
  CallResult call_by_name(std::string_view name, ValueList args);
  EvalResult call_value(Value callee, ValueList args);
  static EvalResult call_method(Value receiver, std::string_view method, ValueList args);
  // Binds the pattern's names into `bindings` when it matches.
  bool match_pattern(const Pattern& p, const Value& v, ScopeMap& bindings) const;

  // Registration.
  std::optional<std::string> register_item(const std::string& prefix, const Item& item);
  std::optional<std::string> register_program(const std::vector<Item>& items);
  std::optional<std::string> load_use_module(const std::string& path,
                                             const std::optional<std::string>& alias,
                                             const std::string& prefix);

  // Tables, in release order.
  BindingTable bindings;
  ScopeMap globals;
  NameMap<std::shared_ptr<const FnDef>> functions;
  NameMap<std::vector<std::string>> structs;
  NameMap<VariantEntry> variants;
  BorrowCell<gfx::WindowState> window;
  BorrowCell<std::optional<gfx::SvgDocument>> svg;
  std::optional<std::string> base_dir;
  std::unordered_set<std::string> loaded_modules;
  std::optional<audio::AudioHandle> audio;
  BorrowCell<audio::FftAnalyzer> fft;
  BorrowCell<std::vector<float>> fft_bands;
  std::unique_ptr<audio::MicCapture> mic;
  std::vector<crypto::HybridKeyPair> hybrid_keys;
  std::vector<crypto::Ed25519KeyPair> ed25519_keys;
  std::vector<crypto::MlDsaKeyPair> mldsa_keys;
  std::string text_input;
  std::vector<float> mic_samples;
  std::vector<gfx::VFont> fonts;
  std::vector<gfx::Picture> images;
  std::optional<audio::MusicHandle> music;
  std::vector<audio::DecodedAudio> tracks;
  std::vector<audio::LyricTrack> lyrics;
  std::vector<audio::MidiSong> midi_songs;
  std::vector<sim::SoftBody> soft_bodies;
  sim::RigidWorld rigid;
  std::vector<sim::LiquidGrid> liquids;
  std::vector<gfx::LoadedMesh> meshes;
  BorrowCell<std::vector<gfx::GltfModel>> models;
  std::optional<window::DialogBox> dialog_box;
  std::vector<std::string> call_stack;
  std::optional<std::vector<std::string>> error_trace;
  BorrowCell<std::optional<window::PadInputState>> pad_input;

  // Plain state.
  double start_time = 0;
  std::uint64_t frame_count = 0;
  std::uint64_t rng_state = 0x0123456789abcdefULL;
  std::array<std::uint32_t, 6> ui_theme = {0x00d2ff, 0x28ffb4, 0x2c3e64,
                                           0xff5a5a, 0xbeebff, 0x0a1018};
  std::array<std::uint32_t, 4> dialog_colors = {0xe6f2ff, 0xffd24a, 0x4ad2ff, 0x6cff8c};
  std::uint32_t record_count = 0;
  bool mouse_was_down = false;
  bool music_tried = false;

  // Guards against runaway scripts. Calls deeper than `max_call_depth` fail
  // with "call depth limit ({}) exceeded"; a non-zero `step_budget` ends the
  // run with "step limit exceeded" after that many evaluations (fuzzing).
  static const std::uint32_t kMaxCallDepth;
  std::uint32_t call_depth = 0;
  std::uint64_t step_budget = 0;

 private:
  EvalResult eval_call(const expr::Call& call, ScopeMap& scope);
  EvalResult eval_for(const expr::For& loop, ScopeMap& scope);
  EvalResult eval_index(const expr::Index& index, ScopeMap& scope);
  EvalResult eval_match(const expr::Match& m, ScopeMap& scope);
  EvalResult call_user_function(const FnDef& def, std::string_view name, ValueList args);
  bool try_in_place_list_update(const stmt::Bind& bind, ScopeMap& scope, EvalResult& flow_out);
  std::optional<Flow> enter_call();
  const std::uint8_t* stack_base_ = nullptr;
};

// Every call by name passes through here (timing when profiling is on).
CallResult timed_call(Interpreter& interp, std::string_view name, ValueList args);

// Builtins: the arm selected by `name`, run on `args`; none when no builtin has that name.
std::optional<CallResult> call_builtin(Interpreter& interp, std::string_view name,
                                       ValueList& args);

}  // namespace kest
