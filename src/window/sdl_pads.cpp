/*
 * Turns SDL game-controller events into RawPadEvents. An event watch installed by start copies
 * each controller event into a mutex-guarded queue capped at kQueueLimit. poll pumps SDL, takes
 * that queue, clears SDL's own joystick and controller events, and translates the copies in order.
 * open_ holds the connected pads: scan opens new game controllers and reports them connected, and
 * close reports one disconnected and drops it. Every poll also rechecks attachment and rescans, so
 * dropped events still end in the right pad set. start must succeed before poll, pads or rumble,
 * and open_sdl_pads hands out the backend only then.
 */
#include "window/sdl_pads.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "sdl_library/sdl_library.hpp"

namespace kest::window {
namespace {

// Events kept between two polls; more are dropped (the connection state is
// checked again at every poll, so only button and axis changes can be lost).
constexpr std::size_t kQueueLimit = 4096;

// SDL's functions, once start has loaded them.
const sdl::SdlLibrary& api() { return sdl::loaded_sdl(); }

// Relies on SDL numbering its controller event types contiguously from axis motion to remapped;
// joystick events fall outside this range and are never queued.
bool is_pad_event(Uint32 type) {
  return type >= SDL_CONTROLLERAXISMOTION && type <= SDL_CONTROLLERDEVICEREMAPPED;
}

// Face buttons go by position, so SDL's A becomes south and Y north. Buttons not listed give
// nothing, and take then drops the event.
std::optional<PadButton> pad_button(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::south;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::east;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::west;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::north;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::select;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return PadButton::mode;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::left_stick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::right_stick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::left_shoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::right_shoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::dpad_up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::dpad_down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::dpad_left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::dpad_right;
    default:
      return std::nullopt;  // paddles, touchpad, misc
  }
}

// SDL's axis value in the common layout: sticks -1..1 with y up, triggers 0..1.
std::optional<std::pair<PadAxis, float>> pad_axis(Uint8 axis, Sint16 raw) {
  // Dividing by 32767 turns -32768 into slightly below -1, hence the clamp; raw 16384 gives about
  // 0.5. The y axes are negated so that up is positive. max keeps triggers at 0 or above.
  float v = std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
  switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return std::pair{PadAxis::left_x, v};
    case SDL_CONTROLLER_AXIS_LEFTY:
      return std::pair{PadAxis::left_y, -v};
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return std::pair{PadAxis::right_x, v};
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return std::pair{PadAxis::right_y, -v};
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return std::pair{PadAxis::left_z, std::max(v, 0.0f)};
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return std::pair{PadAxis::right_z, std::max(v, 0.0f)};
    default:
      return std::nullopt;
  }
}

// Holds one reference to SDL's game-controller subsystem and the handles in open_. It cannot be
// copied because the event watch keeps `this`.
class SdlPads final : public PadBackend {
 public:
  SdlPads() = default;
  SdlPads(const SdlPads&) = delete;
  SdlPads& operator=(const SdlPads&) = delete;
  // The watch is removed before the handles are closed, so no callback reaches a dying object. If
  // start failed, nothing was taken and nothing is released.
  ~SdlPads() override {
    if (!started_) return;
    api().SDL_DelEventWatch(&SdlPads::watch, this);
    for (Open& pad : open_) api().SDL_GameControllerClose(pad.controller);
    api().SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Returns the error text, or nothing once the subsystem runs and the watch is installed.
  std::optional<std::string> start() {
    std::string load_error;
    if (sdl::load_sdl(load_error) == nullptr) return load_error;
    // Keeps Ctrl-C ending the process instead of SDL turning it into a quit event.
    api().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pads stay live while the window lacks the focus (Start confirms menus).
    api().SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (api().SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
      const char* text = api().SDL_GetError();
      return text && *text ? text : "unknown SDL error";
    }
    // Set before the watch is added, so the destructor always undoes both the watch and the
    // subsystem reference.
    started_ = true;
    api().SDL_AddEventWatch(&SdlPads::watch, this);
    return std::nullopt;
  }

  void poll(std::vector<RawPadEvent>& out) override {
    // Pumping runs the watch for each new event. The queue also holds pad events from pumps made
    // elsewhere since the last poll.
    api().SDL_PumpEvents();
    std::vector<SDL_Event> events;
    {
      std::lock_guard lock(mutex_);
      // Swapping keeps the lock short; the watch may refill queue_ while these events are
      // translated.
      events.swap(queue_);
    }
    // The watch has its copies; nobody else reads these from SDL's queue.
    api().SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED);
    // On the first poll, pads already connected are reported before any queued event. A later
    // added event then finds them open and adds nothing.
    if (first_poll_) {
      first_poll_ = false;
      scan(out);
    }
    for (const SDL_Event& event : events) take(event, out);
    // Connections are checked here as well, so a dropped event cannot leave
    // a pad half known.
    for (std::size_t i = 0; i < open_.size();) {
      // Walks by index because close erases element i; i advances only while the pad stays
      // attached.
      if (api().SDL_GameControllerGetAttached(open_[i].controller)) {
        ++i;
        continue;
      }
      close(i, out);
    }
    // Catches pads whose added event was dropped or arrived before the watch existed.
    scan(out);
  }

  std::vector<PadInfo> pads() const override {
    std::vector<PadInfo> out;
    for (const Open& pad : open_) out.push_back(pad.info);
    return out;
  }

  // Returns false for an unknown pad or one without rumble, and otherwise whether SDL accepted the
  // request. For example, ms 0 becomes 1 ms.
  bool rumble(PadId id, std::uint16_t strong, std::uint16_t weak, std::uint32_t ms) override {
    Open* pad = find(id);
    if (!pad || !pad->info.force_feedback) return false;
    // SDL's duration 0 means "until told otherwise"; never pass it.
    Uint32 duration = std::max<std::uint32_t>(ms, 1);
    return api().SDL_GameControllerRumble(pad->controller, strong, weak, duration) == 0;
  }

  void stop_rumble(PadId id) override {
    // Zero strengths cancel any running effect; unknown ids are ignored.
    if (Open* pad = find(id)) api().SDL_GameControllerRumble(pad->controller, 0, 0, 0);
  }

 private:
  // A controller handle owned here, closed by close or the destructor, with the info reported for
  // it.
  struct Open {
    SDL_GameController* controller;
    PadInfo info;
  };

  // May run on whichever thread pumps SDL's events, hence the lock. Events past kQueueLimit are
  // dropped until poll empties the queue.
  static int SDLCALL watch(void* self, SDL_Event* event) {
    if (!is_pad_event(event->type)) return 0;
    auto* pads = static_cast<SdlPads*>(self);
    std::lock_guard lock(pads->mutex_);
    if (pads->queue_.size() < kQueueLimit) pads->queue_.push_back(*event);
    return 0;
  }

  // Linear search by SDL instance id. The pointer stays valid only until open_ next changes.
  Open* find(PadId id) {
    for (Open& pad : open_) {
      if (pad.info.id == id) return &pad;
    }
    return nullptr;
  }

  // Opens every game controller not open yet, in device order.
  void scan(std::vector<RawPadEvent>& out) {
    // Device indexes are only meaningful inside this loop; pads are kept by instance id.
    int count = api().SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
      if (!api().SDL_IsGameController(i)) continue;
      auto id = static_cast<PadId>(api().SDL_JoystickGetDeviceInstanceID(i));
      // Checked before opening, so an already open pad gets no second handle.
      if (find(id)) continue;
      SDL_GameController* controller = api().SDL_GameControllerOpen(i);
      if (!controller) continue;
      Open pad{controller, {}};
      pad.info.id = static_cast<PadId>(
          api().SDL_JoystickInstanceID(api().SDL_GameControllerGetJoystick(controller)));
      const char* name = api().SDL_GameControllerName(controller);
      pad.info.name = name ? name : "";
      pad.info.force_feedback = api().SDL_GameControllerHasRumble(controller) == SDL_TRUE;
      char* mapping = api().SDL_GameControllerMapping(controller);
      pad.info.mapping = mapping ? PadMapping::database : PadMapping::none;
      api().SDL_free(mapping);
      // The id read from the opened handle is checked again. If it names an open pad, the extra
      // handle is closed so that each pad is held once.
      if (find(pad.info.id)) {
        api().SDL_GameControllerClose(controller);
        continue;
      }
      open_.push_back(pad);
      RawPadEvent event;
      event.kind = RawPadEvent::Kind::connected;
      event.pad = pad.info.id;
      out.push_back(event);
    }
  }

  void close(std::size_t index, std::vector<RawPadEvent>& out) {
    // The event is built before the erase, since the index no longer names this pad afterwards.
    RawPadEvent event;
    event.kind = RawPadEvent::Kind::disconnected;
    event.pad = open_[index].info.id;
    api().SDL_GameControllerClose(open_[index].controller);
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    out.push_back(event);
  }

  // Translates one queued event. Button and axis events of pads not in open_ are dropped, so a pad
  // reports no input before its connected event.
  void take(const SDL_Event& event, std::vector<RawPadEvent>& out) {
    RawPadEvent raw;
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        // An added event carries a device index, not an instance id, so the whole device list is
        // scanned; pads already open are skipped.
        scan(out);
        return;
      case SDL_CONTROLLERDEVICEREMOVED:
        for (std::size_t i = 0; i < open_.size(); ++i) {
          // A removed event carries the instance id. An id not in open_ was already closed by an
          // attachment check and is ignored.
          if (open_[i].info.id == static_cast<PadId>(event.cdevice.which)) {
            close(i, out);
            break;
          }
        }
        return;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        auto button = pad_button(event.cbutton.button);
        raw.pad = static_cast<PadId>(event.cbutton.which);
        if (!button || !find(raw.pad)) return;
        raw.kind = RawPadEvent::Kind::button;
        raw.button = *button;
        raw.down = event.type == SDL_CONTROLLERBUTTONDOWN;
        out.push_back(raw);
        return;
      }
      case SDL_CONTROLLERAXISMOTION: {
        auto axis = pad_axis(event.caxis.axis, event.caxis.value);
        raw.pad = static_cast<PadId>(event.caxis.which);
        if (!axis || !find(raw.pad)) return;
        raw.kind = RawPadEvent::Kind::axis;
        raw.axis = axis->first;
        raw.value = axis->second;
        out.push_back(raw);
        return;
      }
      default:
        return;
    }
  }

  bool started_ = false;
  // Cleared by the first poll, which runs the initial scan.
  bool first_poll_ = true;
  std::vector<Open> open_;
  // Guards queue_ only; open_ is used from the methods alone.
  std::mutex mutex_;
  std::vector<SDL_Event> queue_;
};

}  // namespace

// Returns the backend only when start succeeded. Otherwise it returns a null backend with the
// error text, and the destructor releases nothing.
SdlPadOpen open_sdl_pads() {
  auto pads = std::make_unique<SdlPads>();
  if (auto error = pads->start()) return {nullptr, *error};
  return {std::move(pads), {}};
}

}  // namespace kest::window
