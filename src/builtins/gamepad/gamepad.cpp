// Gamepad builtins in their two layers: `gamepad_poll`, `gamepad_list`,
// `gamepad_any`, `gamepad_button`, `gamepad_axis` and `gamepad_rumble` on the
// one-active-pad layer; `pad_poll` and the slot readers (also the six stick
// and trigger readers `gamepad_lx` ... `gamepad_rt`) on the pad input.
// Neither layer ever fails a call: without pads every answer is neutral.
#include <cmath>
#include <limits>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/gamepad/gamepad_service.hpp"
#include "builtins/window/number_args.hpp"

namespace kest::builtins {

// Reads under a shared borrow and never creates the layer, so Start counts only after
// gamepad_poll, gamepad_list or gamepad_rumble has made it; key_pressed uses this for its enter
// fallback.
bool gamepad_start_pressed(Interpreter& in) {
  auto layer = gamepad_service(in).layer.borrow();
  return *layer && (*layer)->start_pressed();
}

namespace {

// The layer, made on first use by the builtins that may make it.
window::GamepadLayer& made_layer(GamepadService& service,
                                 std::unique_ptr<window::GamepadLayer>& layer) {
  // Only gamepad_poll, gamepad_list and gamepad_rumble reach this, which is why they take a
  // mutable borrow; the plain readers never create the layer and answer neutrally until one of
  // those has run.
  if (!layer) {
    layer = std::make_unique<window::GamepadLayer>(service.open_pads, *service.clock);
  }
  return *layer;
}

CallResult gamepad_poll(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  GamepadService& service = gamepad_service(in);
  auto layer = service.layer.borrow_mut();
  made_layer(service, *layer).poll();
  return Value::unit();
}

CallResult gamepad_list(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  GamepadService& service = gamepad_service(in);
  auto layer = service.layer.borrow_mut();
  return Value::str(made_layer(service, *layer).list());
}

// Answers 1 or 0 as a number, unlike the pad_ queries, which answer booleans; it is 0 while no
// layer exists.
CallResult gamepad_any(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto layer = gamepad_service(in).layer.borrow();
  return Value::number(*layer && (*layer)->any() ? 1 : 0);
}

CallResult gamepad_button(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string name = arg_display_or_default(args, 0, "");
  auto layer = gamepad_service(in).layer.borrow();
  return Value::number(*layer && (*layer)->button(name) ? 1 : 0);
}

CallResult gamepad_axis(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string name = arg_display_or_default(args, 0, "");
  auto layer = gamepad_service(in).layer.borrow();
  // A missing layer reads every axis as 0.
  return Value::number(*layer ? (*layer)->axis(name) : 0.0f);
}

// Milliseconds: limited to the unsigned 32-bit range and truncated; NaN is 0.
std::uint32_t to_milliseconds(double ms) {
  // Worked cases: -5 and NaN give 0 (NaN fails the comparison), 200.9 gives 200, and 1e12 gives
  // 4294967295.
  if (!(ms > 0)) return 0;
  if (ms >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(ms);
}

// gamepad_rumble(weak, strong, ms): the first magnitude drives the weak
// (high-frequency) motor, the second the strong one.
CallResult gamepad_rumble(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  float weak = r.f32(0, 0);
  float strong = r.f32(1, 0);
  // The duration defaults to 200 ms and both magnitudes to 0; the magnitudes go on to rumble as
  // given.
  double ms = r.number(2, 200);
  if (r.failed()) return r.take_failure();
  GamepadService& service = gamepad_service(in);
  auto layer = service.layer.borrow_mut();
  // Rumble creates the layer when it is missing, so it can open the pads before any poll.
  made_layer(service, *layer).rumble(weak, strong, to_milliseconds(ms));
  return Value::unit();
}

CallResult pad_poll(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  GamepadService& service = gamepad_service(in);
  auto pads = service.pads.borrow_mut();
  // The backend is opened on the first pad_poll; a missing opener, or one that gives nothing,
  // returns 0 and leaves the pads absent, so the next call tries again.
  if (!*pads) {
    std::unique_ptr<window::PadBackend> backend = service.open_pads ? service.open_pads() : nullptr;
    if (!backend) return Value::number(0);
    pads->emplace(std::move(backend));
  }
  // Once the pads exist, each call only polls and returns the backend's result as a number.
  return Value::number((*pads)->poll());
}

CallResult pad_count(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto pads = gamepad_service(in).pads.borrow();
  return Value::number(*pads ? (*pads)->connected_count() : 0);
}

CallResult pad_connected(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  std::uint64_t pad = r.unsigned64(0, 0);
  if (r.failed()) return r.take_failure();
  auto pads = gamepad_service(in).pads.borrow();
  // The pad number is compared by its low 8 bits: 256 is pad 0.
  return Value::boolean(*pads && (*pads)->slot_connected(static_cast<std::uint8_t>(pad & 0xFF)));
}

// kPressed picks the edge query button_pressed (pad_pressed) over the held query button_down
// (pad_button); pad numbers pass on in full 64 bits, unlike pad_connected, which keeps only 8.
template <bool kPressed>
CallResult pad_button_query(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  std::uint64_t pad = r.unsigned64(0, 0);
  if (r.failed()) return r.take_failure();
  std::uint8_t button = window::pad_button_from_name(arg_display_or_default(args, 1, ""));
  // An unknown button name answers false before the pads are borrowed.
  if (button == window::kNoPadButton) return Value::boolean(false);
  auto pads = gamepad_service(in).pads.borrow();
  if (!*pads) return Value::boolean(false);
  return Value::boolean(kPressed ? (*pads)->button_pressed(pad, button)
                                 : (*pads)->button_down(pad, button));
}

// The template argument is a pointer to the PadRecord field to read, so one function serves all
// six stick and trigger builtins; a missing backend or record reads 0.
template <float window::PadRecord::*kAxis>
CallResult pad_axis(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  std::uint64_t pad = r.unsigned64(0, 0);
  if (r.failed()) return r.take_failure();
  auto pads = gamepad_service(in).pads.borrow();
  const window::PadRecord* record = *pads ? (*pads)->record(pad) : nullptr;
  return Value::number(record ? record->*kAxis : 0.0f);
}

// The pad input has no rumble: the numbers are checked and nothing happens.
CallResult pad_rumble(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs r(args);
  // Checking stops at the first absent argument, so when arguments 0 and 2 are given without 1,
  // argument 2 is never checked.
  for (std::size_t i = 0; i < 3 && r.present(i); ++i) r.number(i, 0);
  if (r.failed()) return r.take_failure();
  auto pads = gamepad_service(in).pads.borrow_mut();
  return Value::unit();
}

// The gamepad_lx through gamepad_rt entries read the pad input, so they stay 0 until pad_poll has
// opened the pads, whatever gamepad_poll has done.
constexpr BuiltinEntry kGamepad[] = {
    {BuiltinId::gamepad_any, gamepad_any},
    {BuiltinId::gamepad_axis, gamepad_axis},
    {BuiltinId::gamepad_button, gamepad_button},
    {BuiltinId::gamepad_list, gamepad_list},
    {BuiltinId::gamepad_lt, pad_axis<&window::PadRecord::lt>},
    {BuiltinId::gamepad_lx, pad_axis<&window::PadRecord::lx>},
    {BuiltinId::gamepad_ly, pad_axis<&window::PadRecord::ly>},
    {BuiltinId::gamepad_poll, gamepad_poll},
    {BuiltinId::gamepad_rt, pad_axis<&window::PadRecord::rt>},
    {BuiltinId::gamepad_rumble, gamepad_rumble},
    {BuiltinId::gamepad_rx, pad_axis<&window::PadRecord::rx>},
    {BuiltinId::gamepad_ry, pad_axis<&window::PadRecord::ry>},
    {BuiltinId::pad_button, pad_button_query<false>},
    {BuiltinId::pad_connected, pad_connected},
    {BuiltinId::pad_count, pad_count},
    {BuiltinId::pad_poll, pad_poll},
    {BuiltinId::pad_pressed, pad_button_query<true>},
    {BuiltinId::pad_rumble, pad_rumble},
};

}  // namespace

// Hands the table out as a span over a constexpr array with static storage.
std::span<const BuiltinEntry> gamepad_builtins() { return kGamepad; }

}  // namespace kest::builtins
