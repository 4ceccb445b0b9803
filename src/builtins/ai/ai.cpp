// AI builtins: neural networks, behaviour trees and the dialog language
// model. The objects live in the AI engine's process-wide registries; a
// script holds an index, and an index that names nothing gives the neutral
// result (never an error). Numbers are converted in argument order and the
// first failure is the call's error, before any registry is touched.
#include <algorithm>
#include <cstdint>

#include "ai/behaviour_tree.hpp"
#include "ai/dialog_model.hpp"
#include "ai/neural_net.hpp"
#include "builtins/args.hpp"
#include "builtins/family.hpp"

namespace kest::builtins {
namespace {

// A handle: the number truncated to a signed 64-bit integer (NaN gives 0);
// a missing argument names nothing (-1).
std::optional<Flow> arg_handle(const ValueList& args, std::size_t i, std::int64_t& out) {
  // The -1 passed as arg_number's default is what makes a missing handle name nothing. On a
  // conversion error the flow is returned before `out` is written, so the caller's handle keeps
  // the -1 it was initialised with.
  double d = -1;
  if (auto f = arg_number(args, i, -1, d)) return f;
  out = to_count(d);
  return std::nullopt;
}

// An unsigned 64-bit integer; negative and NaN give 0, too large the largest.
std::optional<Flow> arg_u64(const ValueList& args, std::size_t i, double fallback,
                            std::uint64_t& out) {
  double d = 0;
  if (auto f = arg_number(args, i, fallback, d)) return f;
  // The conversion to an unsigned integer happens only after arg_number succeeds; a failure leaves
  // `out` as the caller set it.
  out = to_index(d);
  return std::nullopt;
}

// A count: as arg_u64, but at least 1.
std::optional<Flow> arg_count(const ValueList& args, std::size_t i, double fallback,
                              std::uint64_t& out) {
  if (auto f = arg_u64(args, i, fallback, out)) return f;
  // The floor is applied after conversion, so a converted 0 becomes 1: nn_dense(net, 0) adds a
  // one-unit layer rather than an empty one.
  out = std::max<std::uint64_t>(out, 1);
  return std::nullopt;
}

std::optional<Flow> arg_f32(const ValueList& args, std::size_t i, double fallback, float& out) {
  double d = 0;
  if (auto f = arg_number(args, i, fallback, d)) return f;
  // Narrowed to single precision because the engines take 32-bit floats; a default such as 0.01
  // arrives as the nearest float, not exactly 0.01.
  out = static_cast<float>(d);
  return std::nullopt;
}

// A failed creation or load returns -1 the same way. A script can pass it on unchecked, and later
// calls treat it as naming nothing.
Value handle_value(std::int64_t handle) { return Value::number(static_cast<double>(handle)); }

// --- neural networks ---

CallResult nn_new(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Both default to 1, and inputs uses arg_u64 rather than arg_count, so an explicit 0 reaches
  // make_neural_net unchanged and that function decides whether to refuse it.
  std::uint64_t inputs = 0, seed = 0;
  if (auto f = arg_u64(args, 0, 1, inputs)) return std::move(*f);
  if (auto f = arg_u64(args, 1, 1, seed)) return std::move(*f);
  std::optional<ai::NeuralNet> net = ai::make_neural_net(inputs, seed);
  // A refused configuration registers nothing; the script gets -1.
  if (!net) return handle_value(-1);
  return handle_value(ai::register_neural_net(std::move(*net)));
}

CallResult nn_dense(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t net = -1;
  std::uint64_t units = 1;
  if (auto f = arg_handle(args, 0, net)) return std::move(*f);
  if (auto f = arg_count(args, 1, 1, units)) return std::move(*f);
  // The activation is the display form of argument 2, so any value is accepted and "relu" applies
  // only when it is missing. The call returns unit whether or not `net` names a network.
  ai::add_dense_layer(net, units, arg_display_or_default(args, 2, "relu"));
  return Value::unit();
}

CallResult nn_forward(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t net = -1;
  if (auto f = arg_handle(args, 0, net)) return std::move(*f);
  // The inputs list cannot fail to convert. A missing or non-list argument gives an empty vector,
  // and non-number items are skipped, so [1, "a", 2] feeds two inputs.
  return Value::list(floats_to_values(ai::run_neural_net(net, values_to_floats(args, 1))));
}

CallResult nn_train(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t net = -1;
  float rate = 0;
  if (auto f = arg_handle(args, 0, net)) return std::move(*f);
  // The rate, at index 3, is the only argument here that can fail besides the handle. The input
  // and target lists at 1 and 2 are filtered, never rejected.
  if (auto f = arg_f32(args, 3, 0.01, rate)) return std::move(*f);
  // The engine's 32-bit loss is widened to a double for the script.
  const float loss =
      ai::train_neural_net(net, values_to_floats(args, 1), values_to_floats(args, 2), rate);
  return Value::number(static_cast<double>(loss));
}

CallResult nn_save(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t net = -1;
  if (auto f = arg_handle(args, 0, net)) return std::move(*f);
  // The path is the display form of argument 1, "model.knn" when missing; the engine's success
  // flag is returned as a boolean.
  return Value::boolean(ai::save_neural_net(net, arg_display_or_default(args, 1, "model.knn")));
}

CallResult nn_load(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // No handle is read. Whatever integer the loader returns becomes the script's handle.
  return handle_value(ai::load_neural_net(arg_display_or_default(args, 0, "model.knn")));
}

// --- behaviour trees ---

CallResult bt_build(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // The tree description is the display text of argument 0, empty when missing; the builder's
  // integer result is returned as the handle.
  return handle_value(ai::build_behaviour_tree(arg_display_or_default(args, 0, "")));
}

CallResult bt_set(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t tree = -1;
  float value = 0;
  if (auto f = arg_handle(args, 0, tree)) return std::move(*f);
  // The key is read between the two numbers but cannot fail, so errors come from the handle first,
  // then the value.
  std::string key = arg_display_or_default(args, 1, "");
  if (auto f = arg_f32(args, 2, 0, value)) return std::move(*f);
  ai::set_bt_value(tree, key, value);
  return Value::unit();
}

CallResult bt_tick(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t tree = -1;
  if (auto f = arg_handle(args, 0, tree)) return std::move(*f);
  // The tick's result comes back as text, not a number.
  return Value::str(ai::tick_behaviour_tree(tree));
}

CallResult bt_status(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t tree = -1;
  if (auto f = arg_handle(args, 0, tree)) return std::move(*f);
  // read_bt_result's return value is passed straight to Value::number.
  return Value::number(ai::read_bt_result(tree));
}

// --- the dialog language model ---

CallResult dialog_new(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // The three sizes go through arg_count, defaulting to 3, 32 and 64, so each is at least 1. The
  // seed defaults to 1 but may be 0.
  std::uint64_t context = 0, embed = 0, hidden = 0, seed = 0;
  if (auto f = arg_count(args, 0, 3, context)) return std::move(*f);
  if (auto f = arg_count(args, 1, 32, embed)) return std::move(*f);
  if (auto f = arg_count(args, 2, 64, hidden)) return std::move(*f);
  if (auto f = arg_u64(args, 3, 1, seed)) return std::move(*f);
  return handle_value(ai::create_dialog_model(context, embed, hidden, seed));
}

CallResult dialog_learn(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t model = -1;
  if (auto f = arg_handle(args, 0, model)) return std::move(*f);
  // The line is the display form of argument 1, so a number is learned as its text; nothing is
  // returned.
  ai::learn_dialog_line(model, arg_display_or_default(args, 1, ""));
  return Value::unit();
}

CallResult dialog_load(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t model = -1;
  if (auto f = arg_handle(args, 0, model)) return std::move(*f);
  // The corpus path defaults to empty text, and the loader's integer result is returned through
  // handle_value.
  return handle_value(ai::load_dialog_corpus(model, arg_display_or_default(args, 1, "")));
}

CallResult dialog_train(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t model = -1;
  std::uint64_t epochs = 1;
  float rate = 0;
  if (auto f = arg_handle(args, 0, model)) return std::move(*f);
  // Epochs default to 20 and are at least 1; the rate at index 2 defaults to 0.1.
  if (auto f = arg_count(args, 1, 20, epochs)) return std::move(*f);
  if (auto f = arg_f32(args, 2, 0.1, rate)) return std::move(*f);
  return Value::number(static_cast<double>(ai::train_dialog_model(model, epochs, rate)));
}

CallResult dialog_say(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t model = -1;
  std::uint64_t max_tokens = 1;
  float temperature = 0;
  if (auto f = arg_handle(args, 0, model)) return std::move(*f);
  // The prompt is read between the handle and the token count but cannot fail. Errors are reported
  // in the order handle, max_tokens, temperature.
  std::string prompt = arg_display_or_default(args, 1, "");
  // At least one token is requested, 24 by default; the temperature defaults to 0.8.
  if (auto f = arg_count(args, 2, 24, max_tokens)) return std::move(*f);
  if (auto f = arg_f32(args, 3, 0.8, temperature)) return std::move(*f);
  return Value::str(ai::say_dialog_reply(model, prompt, max_tokens, temperature));
}

CallResult dialog_save(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::int64_t model = -1;
  if (auto f = arg_handle(args, 0, model)) return std::move(*f);
  // The path defaults to "model.kdl", the same default dialog_load_model reads from.
  return Value::boolean(ai::save_dialog_model(model, arg_display_or_default(args, 1, "model.kdl")));
}

CallResult dialog_load_model(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Loading creates a model without an existing handle; the loader's integer becomes the script's
  // handle.
  return handle_value(ai::load_dialog_model_file(arg_display_or_default(args, 0, "model.kdl")));
}

// clang-format off
constexpr BuiltinEntry kAiBuiltins[] = {
    {BuiltinId::bt_build, bt_build},
    {BuiltinId::bt_set, bt_set},
    {BuiltinId::bt_status, bt_status},
    {BuiltinId::bt_tick, bt_tick},
    {BuiltinId::dialog_learn, dialog_learn},
    {BuiltinId::dialog_load, dialog_load},
    {BuiltinId::dialog_load_model, dialog_load_model},
    {BuiltinId::dialog_new, dialog_new},
    {BuiltinId::dialog_save, dialog_save},
    {BuiltinId::dialog_say, dialog_say},
    {BuiltinId::dialog_train, dialog_train},
    {BuiltinId::nn_dense, nn_dense},
    {BuiltinId::nn_forward, nn_forward},
    {BuiltinId::nn_load, nn_load},
    {BuiltinId::nn_new, nn_new},
    {BuiltinId::nn_save, nn_save},
    {BuiltinId::nn_train, nn_train},
};
// clang-format on

}  // namespace

// The table has static storage, so the returned span stays valid for the whole program.
std::span<const BuiltinEntry> ai_builtins() { return kAiBuiltins; }

}  // namespace kest::builtins
