// SVG recording builtins: `svg_begin` opens a document, the element builtins
// append to it (nothing happens while none is open) and `svg_end` writes it.
// The open document is this family's own state, held in a borrow cell for the
// few steps of each call.
#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "gfx/svg_recorder.hpp"
#include "runtime/borrow_cell.hpp"

namespace kest::builtins {
namespace {

// The recorder lives in the service registry of the interpreter passed to each call, not in a
// global, so every builtin here reaches the same open document through svg_cell.
struct SvgService : Service {
  BorrowCell<gfx::SvgRecorder> cell;
};

// Looked up anew on each call instead of cached, so no builtin keeps a reference to the cell past
// its own call.
BorrowCell<gfx::SvgRecorder>& svg_cell(Interpreter& in) {
  return in.services.get<SvgService>().cell;
}

CallResult svg_begin(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  // The path is taken from argument 0's display form before the numbers at positions 1 and 2 are
  // read.
  std::string path = arg_display_or_default(args, 0, "output.svg");
  NumberArgs a(args);
  double w = a.number(1, 800), h = a.number(2, 600);
  if (a.failed()) return a.take_failure();
  // The mutable borrow lasts only for this statement, so the recorder is never left borrowed
  // between builtin calls; the path is moved into the recorder rather than copied.
  svg_cell(in).borrow_mut()->begin(std::move(path), w, h);
  return Value::unit();
}

CallResult svg_rect(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double x = a.number(0, 0), y = a.number(1, 0), w = a.number(2, 10), h = a.number(3, 10);
  if (a.failed()) return a.take_failure();
  // Text arguments are read only after the number check, so a failed number read returns before
  // any colour string is built.
  std::string fill = arg_display_or_default(args, 4, "#ffffff");
  svg_cell(in).borrow_mut()->rect(x, y, w, h, fill);
  return Value::unit();
}

CallResult svg_line(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double x1 = a.number(0, 0), y1 = a.number(1, 0), x2 = a.number(2, 0), y2 = a.number(3, 0);
  // The width sits at position 5 and the stroke text at position 4, so the numbers are read out of
  // position order and the text is fetched after the check.
  double width = a.number(5, 1);
  if (a.failed()) return a.take_failure();
  std::string stroke = arg_display_or_default(args, 4, "#ffffff");
  svg_cell(in).borrow_mut()->line(x1, y1, x2, y2, stroke, width);
  return Value::unit();
}

CallResult svg_circle(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double cx = a.number(0, 0), cy = a.number(1, 0), r = a.number(2, 5);
  if (a.failed()) return a.take_failure();
  std::string fill = arg_display_or_default(args, 3, "#ffffff");
  svg_cell(in).borrow_mut()->circle(cx, cy, r, fill);
  return Value::unit();
}

CallResult svg_polyline(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double width = a.number(2, 1);
  if (a.failed()) return a.take_failure();
  // The points arrive as one text, the display form of argument 0, and go to the recorder
  // unparsed.
  std::string points = arg_display_or_default(args, 0, "");
  std::string stroke = arg_display_or_default(args, 1, "#ffffff");
  svg_cell(in).borrow_mut()->polyline(points, stroke, width);
  return Value::unit();
}

CallResult svg_text(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  // size is the last argument, after the content at 2 and the fill at 3, which are read as text
  // once the numbers have passed.
  double x = a.number(0, 0), y = a.number(1, 0), size = a.number(4, 12);
  if (a.failed()) return a.take_failure();
  std::string content = arg_display_or_default(args, 2, "");
  std::string fill = arg_display_or_default(args, 3, "#ffffff");
  svg_cell(in).borrow_mut()->text(x, y, content, fill, size);
  return Value::unit();
}

CallResult svg_end(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // end reports failure as an optional message; the borrow ends with this statement, before the
  // error result is built from that message.
  std::optional<std::string> failure = svg_cell(in).borrow_mut()->end();
  if (failure) return error_result(std::move(*failure));
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kSvgBuiltins[] = {
    {BuiltinId::svg_begin, svg_begin},
    {BuiltinId::svg_circle, svg_circle},
    {BuiltinId::svg_end, svg_end},
    {BuiltinId::svg_line, svg_line},
    {BuiltinId::svg_polyline, svg_polyline},
    {BuiltinId::svg_rect, svg_rect},
    {BuiltinId::svg_text, svg_text},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> svg_builtins() { return kSvgBuiltins; }

}  // namespace kest::builtins
