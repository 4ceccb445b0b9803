// Dialog box builtins: show a paged, colour-tagged text, step its typewriter,
// advance and query it, colour its styles and draw it into the frame buffer.
// The one box and the four style colours are this family's state; the
// colours outlive the box.
#include <array>
#include <optional>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/fonts/font_service.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/dialog_box.hpp"
#include "gfx/dialog_box_draw.hpp"
#include "gfx/font_registry.hpp"
#include "gfx/numeric.hpp"
#include "gfx/widget_text.hpp"
#include "runtime/host_io.hpp"

namespace kest::builtins {
namespace {

// Fetched per interpreter through in.services; every call below reads or writes it.
struct DialogBoxService final : Service {
  std::optional<gfx::DialogBox> box;  // none until the first dialog_show
  // Starts at kDefaultDialogColours and is indexed by dialog_color's slot 0..3; dialog_draw copies
  // all four into the look on every draw.
  std::array<Rgb, 4> colours = gfx::kDefaultDialogColours;
};

DialogBoxService& dialog_service(Interpreter& in) { return in.services.get<DialogBoxService>(); }

CallResult dialog_show(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // Speed defaults to 32 and is read before the text, so a bad speed fails without replacing the
  // current box.
  float speed = gfx::narrow_to_f32(a.number(1, 32));
  if (a.failed()) return a.take_failure();
  std::string text = arg_display_or_default(args, 0, "");
  // Each show replaces any previous box wholesale, dropping its page and typewriter progress.
  dialog_service(in).box = gfx::DialogBox::set_text(text, speed);
  return Value::unit();
}

CallResult dialog_step(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The default step is 0.016 seconds; with no box the call only checks its argument.
  float dt = gfx::narrow_to_f32(a.number(0, 0.016f));
  if (a.failed()) return a.take_failure();
  if (auto& box = dialog_service(in).box) box->update(dt);
  return Value::unit();
}

CallResult dialog_advance(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  if (auto& box = dialog_service(in).box) box->advance_page();
  return Value::unit();
}

CallResult dialog_typing(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const auto& box = dialog_service(in).box;
  // False with no box or a finished one; otherwise whatever typing() reports.
  return Value::boolean(box && !box->finished && box->typing());
}

CallResult dialog_active(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  const auto& box = dialog_service(in).box;
  return Value::boolean(box && !box->finished);
}

CallResult dialog_close(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Unlike a finished box, a closed one is gone: step and advance do nothing until the next
  // dialog_show.
  dialog_service(in).box.reset();
  return Value::unit();
}

// The slot is truncated and limited to 3; each channel keeps the low 8 bits
// of its truncated value (limited to 0..4294967295), so 256 gives 0.
CallResult dialog_color(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // The slot defaults to 0; all four numbers are read before the failure check, so one bad
  // argument leaves every colour unchanged.
  std::uint64_t slot = a.unsigned64(0, 0);
  double r = a.number(1, 255), g = a.number(2, 255), b = a.number(3, 255);
  if (a.failed()) return a.take_failure();
  auto low_byte = [](double v) { return gfx::to_u32(v) & 0xFFu; };
  // Any slot above 3, such as 7, writes slot 3.
  dialog_service(in).colours[slot < 3 ? slot : 3] =
      gfx::pack_rgb(low_byte(r), low_byte(g), low_byte(b));
  return Value::unit();
}

CallResult dialog_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  gfx::DialogRect rect{gfx::narrow_to_f32(a.number(0, 40)), gfx::narrow_to_f32(a.number(1, 0)),
                       gfx::narrow_to_f32(a.number(2, 720)), gfx::narrow_to_f32(a.number(3, 150))};
  // -1 stands for an absent font argument and is handed to fonts.find as it is.
  double font = a.present(4) ? a.number(4, 0) : -1;
  if (a.failed()) return a.take_failure();
  DialogBoxService& service = dialog_service(in);
  // A missing or finished box draws nothing and the window state is never borrowed.
  if (!service.box || service.box->finished) return Value::unit();
  gfx::DialogLook look;
  look.colours = service.colours;
  look.font = font_service(in).fonts.find(font);
  look.stroke = gfx::build_stroke_text;  // the widgets' stroke font
  // The clock captures in by reference and returns seconds since the interpreter started, computed
  // when draw_dialog_box calls it.
  gfx::DialogClock clock = [&in] { return unix_time_seconds() - in.start_time; };
  auto state = window_cell(in).borrow_mut();
  // Only blend mode 1 draws the box additively.
  look.additive = state->draw.blend == 1;
  gfx::draw_dialog_box(gfx::whole_frame(state->frame), *service.box, rect, look, clock);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kDialogBoxBuiltins[] = {
    {BuiltinId::dialog_active, dialog_active},
    {BuiltinId::dialog_advance, dialog_advance},
    {BuiltinId::dialog_close, dialog_close},
    {BuiltinId::dialog_color, dialog_color},
    {BuiltinId::dialog_draw, dialog_draw},
    {BuiltinId::dialog_show, dialog_show},
    {BuiltinId::dialog_step, dialog_step},
    {BuiltinId::dialog_typing, dialog_typing},
};
// clang-format on

}  // namespace

// The family's table is handed out as a span over the static array.
std::span<const BuiltinEntry> dialog_box_builtins() { return kDialogBoxBuiltins; }

}  // namespace kest::builtins
