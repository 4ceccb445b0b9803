#include "audio/audio_device.hpp"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "sdl_library/sdl_library.hpp"

namespace kest::audio {
namespace {

// ALSA's error hook is C-variadic; this one prints nothing.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// SDL's functions, once a stream's open has loaded them.
const sdl::SdlLibrary& api() { return sdl::loaded_sdl(); }

// Loads SDL and starts its audio subsystem; false when either fails (the
// same to the caller as a machine without a device).
bool start_audio_subsystem() {
  std::string error;
  const sdl::SdlLibrary* sdl = sdl::load_sdl(error);
  return sdl != nullptr && sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

// ALSA is loaded here, on first use, not linked: SDL and FFmpeg load the same
// library by the same name, so the hook set here is the one they use, and a
// run that plays no sound never maps it. Without ALSA there is nothing to quiet.
void silence_library_logs() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The handle stays open until the process ends: the hook lives in it.
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    using SetHandler = decltype(&snd_lib_error_set_handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) {
      set(quiet_alsa);
    }
  });
}

struct OutputStream::Impl {
  SDL_AudioDeviceID device = 0;
  StreamConfig config;
  OutputCallbacks callbacks;
  std::atomic<bool> started{false};
  bool error_reported = false;  // touched by the worker thread only

  ~Impl() {
    if (device != 0) api().SDL_CloseAudioDevice(device);  // waits for the callback to finish
    api().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  static void pull(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    const std::size_t channels = self->config.channels == 0 ? 1 : self->config.channels;
    if (!self->started.load(std::memory_order_acquire)) {
      std::memset(stream, 0, static_cast<std::size_t>(len));
      return;
    }
    if (!self->error_reported &&
        api().SDL_GetAudioDeviceStatus(self->device) == SDL_AUDIO_STOPPED) {
      // The device is gone; SDL keeps calling us so the engine keeps time.
      self->error_reported = true;
      if (self->callbacks.on_error) {
        self->callbacks.on_error("The requested device is no longer available.");
      }
    }
    if (self->config.format == DeviceSampleFormat::F32 && self->callbacks.render_f32) {
      const std::size_t frames = static_cast<std::size_t>(len) / (sizeof(float) * channels);
      self->callbacks.render_f32(reinterpret_cast<float*>(stream), frames, self->config.channels);
    } else if (self->config.format == DeviceSampleFormat::S16 && self->callbacks.render_s16) {
      const std::size_t frames = static_cast<std::size_t>(len) / (sizeof(std::int16_t) * channels);
      self->callbacks.render_s16(reinterpret_cast<std::int16_t*>(stream), frames,
                                 self->config.channels);
    } else {
      std::memset(stream, 0, static_cast<std::size_t>(len));  // no renderer for this format
    }
  }
};

OutputStream::OutputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OutputStream::OutputStream(OutputStream&&) noexcept = default;
OutputStream& OutputStream::operator=(OutputStream&&) noexcept = default;
OutputStream::~OutputStream() = default;

const StreamConfig& OutputStream::config() const { return impl_->config; }

void OutputStream::start(OutputCallbacks callbacks) {
  api().SDL_LockAudioDevice(impl_->device);
  impl_->callbacks = std::move(callbacks);
  impl_->started.store(true, std::memory_order_release);
  api().SDL_UnlockAudioDevice(impl_->device);
  api().SDL_PauseAudioDevice(impl_->device, 0);
}

Outcome<OutputStream> OutputStream::open_default() {
  silence_library_logs();
  if (!start_audio_subsystem()) {
    return Outcome<OutputStream>::fail(kNoDefaultOutputText);
  }
  auto impl = std::make_unique<Impl>();  // from here on its destructor quits the subsystem
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = &Impl::pull;
  want.userdata = impl.get();
  SDL_AudioSpec have{};
  impl->device = api().SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (impl->device == 0) return Outcome<OutputStream>::fail(api().SDL_GetError());
  if (have.format != AUDIO_F32SYS && have.format != AUDIO_S16SYS) {
    // Any other device format: ask for 16-bit samples at the device's rate and
    // channel count and let SDL convert.
    api().SDL_CloseAudioDevice(impl->device);
    want.freq = have.freq;
    want.channels = have.channels;
    want.format = AUDIO_S16SYS;
    impl->device = api().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (impl->device == 0) return Outcome<OutputStream>::fail(api().SDL_GetError());
  }
  impl->config.sample_rate = static_cast<std::uint32_t>(have.freq);
  impl->config.channels = have.channels;
  impl->config.format =
      have.format == AUDIO_F32SYS ? DeviceSampleFormat::F32 : DeviceSampleFormat::S16;
  return Outcome<OutputStream>::ok(OutputStream(std::move(impl)));
}

struct InputStream::Impl {
  SDL_AudioDeviceID device = 0;
  StreamConfig config;
  InputCallbacks callbacks;
  std::atomic<bool> started{false};
  bool error_reported = false;  // touched by the worker thread only

  ~Impl() {
    if (device != 0) api().SDL_CloseAudioDevice(device);  // waits for the callback to finish
    api().SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  static void push(void* user, Uint8* stream, int len) {
    auto* self = static_cast<Impl*>(user);
    if (!self->started.load(std::memory_order_acquire)) return;
    if (!self->error_reported &&
        api().SDL_GetAudioDeviceStatus(self->device) == SDL_AUDIO_STOPPED) {
      self->error_reported = true;
      if (self->callbacks.on_error) {
        self->callbacks.on_error("The requested device is no longer available.");
      }
    }
    if (self->callbacks.capture_f32 && len > 0) {
      self->callbacks.capture_f32(reinterpret_cast<const float*>(stream),
                                  static_cast<std::size_t>(len) / sizeof(float),
                                  self->config.channels);
    }
  }
};

InputStream::InputStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InputStream::InputStream(InputStream&&) noexcept = default;
InputStream& InputStream::operator=(InputStream&&) noexcept = default;
InputStream::~InputStream() = default;

const StreamConfig& InputStream::config() const { return impl_->config; }

void InputStream::start(InputCallbacks callbacks) {
  api().SDL_LockAudioDevice(impl_->device);
  impl_->callbacks = std::move(callbacks);
  impl_->started.store(true, std::memory_order_release);
  api().SDL_UnlockAudioDevice(impl_->device);
  api().SDL_PauseAudioDevice(impl_->device, 0);
}

Outcome<InputStream> InputStream::open_default() {
  silence_library_logs();
  if (!start_audio_subsystem()) {
    return Outcome<InputStream>::fail(kNoDefaultInputText);
  }
  auto impl = std::make_unique<Impl>();  // from here on its destructor quits the subsystem
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(kInputRequestRate);
  want.channels = static_cast<Uint8>(kInputRequestChannels);
  SDL_AudioSpec info{};
  char* name = nullptr;
  if (api().SDL_GetDefaultAudioInfo(&name, &info, 1) == 0 && info.freq > 0 && info.channels > 0) {
    want.freq = info.freq;
    want.channels = info.channels;
  }
  api().SDL_free(name);
  want.format = AUDIO_F32SYS;
  want.samples = 0;  // the device's default buffer size
  want.callback = &Impl::push;
  want.userdata = impl.get();
  SDL_AudioSpec have{};
  impl->device = api().SDL_OpenAudioDevice(
      nullptr, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (impl->device == 0) return Outcome<InputStream>::fail(api().SDL_GetError());
  impl->config.sample_rate = static_cast<std::uint32_t>(have.freq);
  impl->config.channels = have.channels;
  impl->config.format = DeviceSampleFormat::F32;
  return Outcome<InputStream>::ok(InputStream(std::move(impl)));
}

}  // namespace kest::audio
