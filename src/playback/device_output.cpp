// The default audio device through SDL2. SDL calls us from its own audio thread; the
// frames we give it are heard about one device buffer later.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>

#include "playback/mixer.h"
#include "playback/options.h"
#include "playback/output.h"

namespace songvane::playback {
namespace {

// libasound reports every failed lookup of a sound card on stderr ("ALSA lib ...
// cannot find card '0'"), which buries our own message on a machine without sound.
// SDL loads libasound itself at run time when it picks its ALSA backend, so we look
// for the library already in the process (never loading it, never linking it) and give
// it an error handler that drops the reports. The handler is the process's one: a host
// that talks to ALSA itself loses the same lines, which carry nothing it can act on.
// SDL may unload and load libasound again with the audio subsystem, so every start of
// the subsystem sets the handler anew.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOLOAD | RTLD_LAZY);
  if (alsa == nullptr) return;  // SDL plays through another backend
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(&IgnoreAlsaError);
  }
  // Only our reference goes: SDL keeps the library for as long as it uses it, and the
  // engine library that holds the handler is never unloaded.
  dlclose(alsa);
}

class DeviceOutput final : public Output {
 public:
  ~DeviceOutput() override { Close(); }

  bool Open(const OutputConfig& config, Mixer& mixer) override {
    mixer_ = &mixer;
    requestedRate_ = config.rate;
    bufferMs_ = config.bufferMs;
    if (!subsystem_) {
      // A library must not take the host's signals: without this hint SDL installs its
      // own SIGINT and SIGTERM handlers, which only post a quit event that no host of
      // ours reads, so the host could no longer be ended.
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      subsystem_ = true;
      QuietAlsa();  // before the device is opened: that is where the reports come from
    }
    if (!OpenDevice()) {
      Close();
      return false;
    }
    return true;
  }

  int32_t Rate() const override { return have_.freq; }

  void Resume() override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }

  // SDL takes the device lock to pause it, so no callback is running when this returns.
  void Pause() override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
  }

  bool SetBufferMs(int32_t bufferMs) override {
    if (bufferMs == bufferMs_ && device_ != 0) return true;
    const int32_t previous = bufferMs_;
    CloseDevice();
    bufferMs_ = bufferMs;
    if (OpenDevice()) return true;
    bufferMs_ = previous;
    if (OpenDevice()) return false;
    Close();
    return false;
  }
  int32_t BufferMs() const override { return bufferMs_; }

  void Close() override {
    CloseDevice();
    if (subsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      subsystem_ = false;
    }
  }

 private:
  bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = requestedRate_ > 0 ? requestedRate_ : kDefaultMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = FramesFor(want.freq, bufferMs_);
    want.callback = &DeviceOutput::Callback;
    want.userdata = this;
    // SDL converts format and rate for us; only "device's own rate" lets it pick one.
    const int allowed = requestedRate_ > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, allowed);
    if (device_ == 0) return false;
    latencyNs_ = static_cast<int64_t>(have_.samples) * 1000000000 / have_.freq;
    mixer_->SetRate(have_.freq);
    return true;
  }

  void CloseDevice() {
    if (device_ != 0) {
      SDL_CloseAudioDevice(device_);  // joins SDL's audio thread
      device_ = 0;
    }
  }

  // SDL wants a power of two: the nearest one to the buffer length.
  static Uint16 FramesFor(int32_t rate, int32_t bufferMs) {
    const double frames = static_cast<double>(rate) * bufferMs / 1000.0;
    int32_t p = 64;
    while (p < 32768 && p * 1.5 < frames) p *= 2;
    return static_cast<Uint16>(p);
  }

  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<DeviceOutput*>(user);
    self->mixer_->Render(reinterpret_cast<float*>(stream),
                         len / static_cast<int>(2 * sizeof(float)),
                         Mixer::NowNs() + self->latencyNs_);
  }

  Mixer* mixer_ = nullptr;
  int32_t requestedRate_ = 0;
  int32_t bufferMs_ = 100;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  int64_t latencyNs_ = 0;
};

}  // namespace

std::unique_ptr<Output> MakeDeviceOutput() { return std::make_unique<DeviceOutput>(); }

}  // namespace songvane::playback
