#include "window/sdl_shell.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <utility>

#include "sdl_library/sdl_library.hpp"
#include "window/pacing.hpp"
#include "window/sdl_keys.hpp"

namespace kest::window {
namespace {

// SDL's functions, once the video subsystem has loaded them.
const sdl::SdlLibrary& api() { return sdl::loaded_sdl(); }

struct SdlDelete {
  void operator()(SDL_Window* window) const { api().SDL_DestroyWindow(window); }
  void operator()(SDL_Surface* surface) const { api().SDL_FreeSurface(surface); }
};

std::string sdl_error() {
  const char* text = api().SDL_GetError();
  return text && *text ? text : "unknown SDL error";
}

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// One reference to SDL's video subsystem (SDL counts them).
class VideoSubsystem {
 public:
  VideoSubsystem() = default;
  VideoSubsystem(const VideoSubsystem&) = delete;
  VideoSubsystem& operator=(const VideoSubsystem&) = delete;
  ~VideoSubsystem() {
    if (held_) api().SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The error text, or nothing once the subsystem runs. Unless SDL_VIDEODRIVER
  // names a driver, only a desktop display is used: X11 when DISPLAY is set,
  // else (or when X11 fails) Wayland when WAYLAND_DISPLAY is set. Left to
  // itself SDL would fall back to an invisible offscreen window.
  std::optional<std::string> init() {
    if (env_set("SDL_VIDEODRIVER")) return start(nullptr);
    std::optional<std::string> error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    for (const auto& [variable, driver] :
         {std::pair{"DISPLAY", "x11"}, std::pair{"WAYLAND_DISPLAY", "wayland"}}) {
      if (!env_set(variable)) continue;
      error = start(driver);
      if (!error) break;
    }
    return error;
  }

 private:
  // Loads SDL (without a display to use there is no need to) and starts the
  // subsystem on `driver`, or on SDL_VIDEODRIVER's when null.
  std::optional<std::string> start(const char* driver) {
    std::string load_error;
    const sdl::SdlLibrary* sdl = sdl::load_sdl(load_error);
    if (sdl == nullptr) return load_error;
    // Ctrl-C ends the process as usual instead of turning into a close request.
    sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver != nullptr) sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    held_ = sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    std::optional<std::string> error;
    if (!held_) error = sdl_error();
    if (driver != nullptr) sdl->SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return error;
  }

  bool held_ = false;
};

class SdlShell final : public Shell {
 public:
  explicit SdlShell(Clock& clock) : clock_(clock) {}

  std::optional<std::string> open(const std::string& title, std::uint64_t width,
                                  std::uint64_t height, const WindowSettings& settings);

  void set_update_interval(std::chrono::nanoseconds interval) override {
    pacer_.set_interval(interval);
  }
  std::optional<std::string> update(std::span<const std::uint32_t> pixels, std::size_t width,
                                    std::size_t height) override;
  bool is_open() const override { return open_; }
  bool is_active() const override { return active_; }
  bool escape_held() const override { return keyboard_.held(keys::escape); }
  std::optional<MousePosition> mouse_position() const override;
  bool mouse_down(MouseButton button) const override {
    return buttons_[static_cast<std::size_t>(button)];
  }
  MousePosition wheel() const override { return wheel_; }
  const KeyboardState& keyboard() const override { return keyboard_; }
  void set_cursor_visible(bool visible) override {
    api().SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }
  void warp_mouse(float x, float y) override;

 private:
  std::optional<std::string> show(std::span<const std::uint32_t> pixels, int width, int height);
  void pump_events();
  void take_event(const SDL_Event& event);
  // Window pixels per frame pixel, per axis.
  void window_scale(float& sx, float& sy) const;

  Clock& clock_;
  Pacer pacer_;
  VideoSubsystem video_;  // released last
  std::unique_ptr<SDL_Window, SdlDelete> window_;
  std::future<void> surface_touched_;  // the first touch of the surface's pages
  Uint32 window_id_ = 0;
  int frame_width_ = 0;  // the size of the frames shown
  int frame_height_ = 0;

  bool open_ = true;
  bool active_ = true;  // a newly opened window has the focus until told otherwise
  KeyboardState keyboard_;
  float mouse_x_ = 0;  // window pixels
  float mouse_y_ = 0;
  bool buttons_[3] = {false, false, false};
  MousePosition wheel_{};
};

std::optional<std::string> SdlShell::open(const std::string& title, std::uint64_t width,
                                          std::uint64_t height, const WindowSettings& settings) {
  if (auto error = check_window_size(width, height)) return error;
  if (auto error = video_.init()) return error;
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (settings.borderless || !settings.title_bar || settings.no_chrome) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (settings.stay_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  int scale = std::max<int>(settings.scale, 1);
  int window_width = static_cast<int>(width) * scale;
  int window_height = static_cast<int>(height) * scale;
  window_.reset(api().SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, window_width, window_height,
                                       flags));
  if (!window_) return sdl_error();
  window_id_ = api().SDL_GetWindowID(window_.get());
  if (!settings.resizable) {
    api().SDL_SetWindowMinimumSize(window_.get(), window_width, window_height);
    api().SDL_SetWindowMaximumSize(window_.get(), window_width, window_height);
  }
  // Frames go straight into the window's own surface: no renderer, so no
  // texture is filled in between. Left to itself SDL would back that surface
  // on X11 with a renderer where it thinks OpenGL fast, and load OpenGL (and
  // try a context) just to find out; X11's own shared-memory images serve a
  // frame this size well. Other displays keep SDL's choice (Wayland has no
  // surface of its own). Pacing is ours; nothing waits for the display.
  const char* driver = api().SDL_GetCurrentVideoDriver();
  if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
    api().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  SDL_Surface* surface = api().SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) return sdl_error();
  // A display's surface is fresh shared memory: its first touch, a page fault
  // per page, costs about as much as drawing a frame. That happens here, on
  // another thread, while the script draws its first frame; the surface stays
  // black, as the frame buffer starts. The first update waits for it.
  std::size_t bytes =
      static_cast<std::size_t>(surface->h) * static_cast<std::size_t>(surface->pitch);
  void* pixels = surface->pixels;
  try {
    surface_touched_ =
        std::async(std::launch::async, [pixels, bytes] { std::memset(pixels, 0, bytes); });
  } catch (const std::system_error&) {
    // No thread to be had: the first update touches the pages itself.
  }
  frame_width_ = static_cast<int>(width);
  frame_height_ = static_cast<int>(height);
  return std::nullopt;
}

// Copies the frame into the window surface, row by row when sizes and pixel
// layouts agree, else through a nearest-neighbour scaling blit, and shows it.
std::optional<std::string> SdlShell::show(std::span<const std::uint32_t> pixels, int width,
                                          int height) {
  if (surface_touched_.valid()) surface_touched_.get();
  // Asked anew every time: SDL replaces the surface when the window is resized.
  SDL_Surface* surface = api().SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) return sdl_error();
  if (surface->w == width && surface->h == height && !SDL_MUSTLOCK(surface) &&
      surface->format->format == SDL_PIXELFORMAT_XRGB8888) {
    auto* out = static_cast<std::uint8_t*>(surface->pixels);
    auto row_bytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
      std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(surface->pitch),
                  pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  row_bytes);
    }
  } else {
    // SDL only reads the pixels through this surface.
    std::unique_ptr<SDL_Surface, SdlDelete> frame(
        api().SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint32_t*>(pixels.data()), width,
                                                 height, 32, width * 4, SDL_PIXELFORMAT_XRGB8888));
    if (!frame || api().SDL_UpperBlitScaled(frame.get(), nullptr, surface, nullptr) != 0) {
      return sdl_error();
    }
  }
  if (api().SDL_UpdateWindowSurface(window_.get()) != 0) return sdl_error();
  return std::nullopt;
}

std::optional<std::string> SdlShell::update(std::span<const std::uint32_t> pixels,
                                            std::size_t width, std::size_t height) {
  pacer_.wait(clock_);
  if (auto error = check_window_size(width, height)) return error;
  if (pixels.size() < width * height) {
    return fmt::format("buffer of {} pixels is smaller than {}x{}", pixels.size(), width, height);
  }
  frame_width_ = static_cast<int>(width);
  frame_height_ = static_cast<int>(height);
  if (auto error = show(pixels, frame_width_, frame_height_)) return error;
  pump_events();
  return std::nullopt;
}

void SdlShell::pump_events() {
  wheel_ = {};
  keyboard_.begin_pump();
  SDL_Event event;
  while (api().SDL_PollEvent(&event)) take_event(event);
  keyboard_.end_pump(clock_.monotonic());
}

void SdlShell::take_event(const SDL_Event& event) {
  // Input events of the focused window carry its id; 0 where the driver
  // tracks no focus.
  auto ours = [&](Uint32 id) { return id == window_id_ || id == 0; };
  switch (event.type) {
    case SDL_QUIT:
      open_ = false;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.windowID != window_id_) break;
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) active_ = true;
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) active_ = false;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The system's own repeats are ignored: the keyboard state repeats
      // held keys on its own timing.
      if (ours(event.key.windowID) && !event.key.repeat) {
        keyboard_.key_event(sdl_key_code(event.key.keysym.sym, event.key.keysym.scancode),
                            event.type == SDL_KEYDOWN);
      }
      break;
    case SDL_MOUSEMOTION:
      if (!ours(event.motion.windowID)) break;
      mouse_x_ = static_cast<float>(event.motion.x);
      mouse_y_ = static_cast<float>(event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (!ours(event.button.windowID)) break;
      bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) buttons_[0] = down;
      if (event.button.button == SDL_BUTTON_MIDDLE) buttons_[1] = down;
      if (event.button.button == SDL_BUTTON_RIGHT) buttons_[2] = down;
      mouse_x_ = static_cast<float>(event.button.x);
      mouse_y_ = static_cast<float>(event.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      if (!ours(event.wheel.windowID)) break;
      float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      wheel_.x += event.wheel.preciseX * flip;
      wheel_.y += event.wheel.preciseY * flip;
      break;
    }
    default:
      break;
  }
}

void SdlShell::window_scale(float& sx, float& sy) const {
  int ww = 0;
  int wh = 0;
  api().SDL_GetWindowSize(window_.get(), &ww, &wh);
  sx = ww > 0 ? static_cast<float>(ww) / static_cast<float>(frame_width_) : 1.0f;
  sy = wh > 0 ? static_cast<float>(wh) / static_cast<float>(frame_height_) : 1.0f;
}

std::optional<MousePosition> SdlShell::mouse_position() const {
  float sx = 1;
  float sy = 1;
  window_scale(sx, sy);
  float max_x = static_cast<float>(frame_width_ - 1);
  float max_y = static_cast<float>(frame_height_ - 1);
  return MousePosition{std::clamp(mouse_x_ / sx, 0.0f, max_x),
                       std::clamp(mouse_y_ / sy, 0.0f, max_y)};
}

void SdlShell::warp_mouse(float x, float y) {
  float sx = 1;
  float sy = 1;
  window_scale(sx, sy);
  mouse_x_ = x * sx;
  mouse_y_ = y * sy;
  // The pointer is there now, whether or not the display reports the move.
  api().SDL_WarpMouseInWindow(window_.get(), static_cast<int>(mouse_x_),
                              static_cast<int>(mouse_y_));
}

}  // namespace

ShellOpen open_sdl_shell(const std::string& title, std::uint64_t width, std::uint64_t height,
                         const WindowSettings& settings, Clock& clock) {
  auto shell = std::make_unique<SdlShell>(clock);
  if (auto error = shell->open(title, width, height, settings)) return {nullptr, *error};
  return {std::move(shell), {}};
}

ShellFactory sdl_shell_factory() {
  return
      [](const std::string& title, std::uint64_t width, std::uint64_t height,
         const WindowSettings& settings) { return open_sdl_shell(title, width, height, settings); };
}

}  // namespace kest::window
