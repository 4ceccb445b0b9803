// Screenshots, frame recording and picture builtins. `screenshot` and
// `record_frame` copy the frame buffer under a shared borrow (as RGB bytes)
// and encode and write the copy after releasing it; pictures are RGBA buffers
// that scripts hold by index, read and write pixel by pixel and draw scaled
// into the frame.
#include <algorithm>
#include <vector>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "builtins/window/number_args.hpp"
#include "builtins/window/window_state.hpp"
#include "gfx/frame_recording.hpp"
#include "gfx/numeric.hpp"
#include "gfx/picture.hpp"
#include "gfx/picture_io.hpp"

namespace kest::builtins {
namespace {

struct PictureService : Service {
  gfx::PictureList images;  // only grows: an index names the same picture all run
  gfx::FrameRecorder recorder;
};

PictureService& picture_service(Interpreter& in) { return in.services.get<PictureService>(); }

// The copy is made straight in the file's byte layout, so the frame is read
// once and no second frame-sized buffer is filled.
gfx::RgbFrame copy_frame_rgb(Interpreter& in) {
  auto state = window_cell(in).borrow();
  return gfx::frame_rgb(state->frame);
}

std::vector<std::uint8_t> copy_frame_ppm(Interpreter& in) {
  auto state = window_cell(in).borrow();
  return gfx::ppm_bytes(state->frame);
}

CallResult screenshot(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string name = arg_display_or_default(args, 0, "game");
  gfx::RgbFrame frame = copy_frame_rgb(in);
  return Value::str(gfx::save_screenshot(frame, name, gfx::unix_whole_seconds()));
}

CallResult record_frame(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  std::vector<std::uint8_t> ppm = copy_frame_ppm(in);
  return Value::number(gfx::record_frame(picture_service(in).recorder, ppm));
}

CallResult record_count(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  return Value::number(picture_service(in).recorder.count);
}

CallResult image_new(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double w = a.number(0, 1), h = a.number(1, 1);
  if (a.failed()) return a.take_failure();
  std::optional<gfx::Picture> picture = gfx::make_picture(w, h);
  // A picture too large to hold is refused like a file that does not load.
  if (!picture) return Value::number(-1);
  return Value::number(static_cast<double>(picture_service(in).images.add(std::move(*picture))));
}

CallResult image_load(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  std::string path = arg_display_or_default(args, 0, "");
  return Value::number(gfx::load_picture_into(picture_service(in).images, path, in.base_dir));
}

CallResult image_save(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, -1);
  if (a.failed()) return a.take_failure();
  std::string path = arg_display_or_default(args, 1, "");
  gfx::Picture* picture = picture_service(in).images.find(handle);
  if (picture == nullptr) return Value::number(-1);
  return Value::number(gfx::save_picture(*picture, path) ? 1 : -1);
}

// `image_width` and `image_height`.
template <bool Width>
CallResult image_size(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, -1);
  if (a.failed()) return a.take_failure();
  gfx::Picture* picture = picture_service(in).images.find(handle);
  if (picture == nullptr) return Value::number(0);
  return Value::number(Width ? picture->width : picture->height);
}

// `image_pixel_r`, `_g`, `_b` and `_a`: one builtin, the channel in `extra`.
CallResult image_pixel(Interpreter& in, std::string_view, ValueList& args, std::uint8_t extra) {
  NumberArgs a(args);
  double handle = a.number(0, -1), x = a.number(1, 0), y = a.number(2, 0);
  if (a.failed()) return a.take_failure();
  gfx::Picture* picture = picture_service(in).images.find(handle);
  if (picture == nullptr) return Value::number(0);
  auto channel = gfx::Channel::Alpha;
  switch (static_cast<PixelChannel>(extra)) {
    case PixelChannel::red:
      channel = gfx::Channel::Red;
      break;
    case PixelChannel::green:
      channel = gfx::Channel::Green;
      break;
    case PixelChannel::blue:
      channel = gfx::Channel::Blue;
      break;
    case PixelChannel::alpha:
      break;
  }
  return Value::number(gfx::picture_channel(*picture, gfx::to_i64(x), gfx::to_i64(y), channel));
}

CallResult image_set_pixel(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, -1), x = a.number(1, 0), y = a.number(2, 0);
  double r = a.number(3, 0), g = a.number(4, 0), b = a.number(5, 0), alpha = a.number(6, 255);
  if (a.failed()) return a.take_failure();
  gfx::Picture* picture = picture_service(in).images.find(handle);
  if (picture != nullptr) {
    gfx::set_picture_pixel(*picture, gfx::to_i64(x), gfx::to_i64(y), r, g, b, alpha);
  }
  return Value::unit();
}

CallResult image_draw(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  NumberArgs a(args);
  double handle = a.number(0, -1);
  std::int32_t x = a.i32(1, 0), y = a.i32(2, 0);
  std::int32_t w = gfx::to_i32(std::max(a.number(3, 0), 0.0));
  std::int32_t h = gfx::to_i32(std::max(a.number(4, 0), 0.0));
  if (a.failed()) return a.take_failure();
  gfx::Picture* picture = picture_service(in).images.find(handle);
  if (picture == nullptr || w <= 0 || h <= 0 || picture->width == 0 || picture->height == 0) {
    return Value::unit();
  }
  auto state = window_cell(in).borrow_mut();
  gfx::draw_picture(gfx::whole_frame(state->frame), *picture, x, y, w, h);
  return Value::unit();
}

// clang-format off
constexpr BuiltinEntry kPictureBuiltins[] = {
    {BuiltinId::image_draw, image_draw},
    {BuiltinId::image_height, image_size<false>},
    {BuiltinId::image_load, image_load},
    {BuiltinId::image_new, image_new},
    {BuiltinId::image_pixel_a, image_pixel},
    {BuiltinId::image_save, image_save},
    {BuiltinId::image_set_pixel, image_set_pixel},
    {BuiltinId::image_width, image_size<true>},
    {BuiltinId::record_count, record_count},
    {BuiltinId::record_frame, record_frame},
    {BuiltinId::screenshot, screenshot},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> pictures_builtins() { return kPictureBuiltins; }

}  // namespace kest::builtins
