// The default audio device through SDL2, for machines where no sound server answers
// (ALSA only). SDL calls us from its own audio thread. SDL says nothing about latency:
// where it plays through a sound server, the server is asked how late SDL's stream
// plays (SinkInputLatency) after every callback, and each block's stamps are put
// right as soon as the answer comes; elsewhere (ALSA) a block is taken to be heard one
// block after SDL asks for it, SDL's own queue ahead of the device. SDL is opened with
// dlopen when the first device output opens, so a process that never plays on a device
// never maps it.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "playback/dynamic_library.h"
#include "playback/mixer.h"
#include "playback/options.h"
#include "playback/output.h"
#include "playback/sink_input_latency.h"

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

// The SDL functions we call, looked up once in libSDL2 (the headers give only their
// types: the engine does not link SDL).
struct SdlApi {
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
};

// Null when libSDL2 or one of the functions is missing; then `why` says which.
const SdlApi* Sdl(std::string& why) {
  static std::mutex once;
  static DynamicLibrary library;
  static SdlApi api;
  static bool tried = false, ok = false;
  std::lock_guard<std::mutex> guard(once);
  if (!tried) {
    tried = true;
    ok = library.Open({"libSDL2-2.0.so.0", "libSDL2.so"}) &&
         library.Bind(api.SetHint, "SDL_SetHint") &&
         library.Bind(api.InitSubSystem, "SDL_InitSubSystem") &&
         library.Bind(api.QuitSubSystem, "SDL_QuitSubSystem") &&
         library.Bind(api.GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver") &&
         library.Bind(api.OpenAudioDevice, "SDL_OpenAudioDevice") &&
         library.Bind(api.CloseAudioDevice, "SDL_CloseAudioDevice") &&
         library.Bind(api.PauseAudioDevice, "SDL_PauseAudioDevice") &&
         library.Bind(api.GetError, "SDL_GetError");
  }
  if (!ok) why = library.IsOpen() ? "libSDL2 lacks a function the output needs" : library.Error();
  return ok ? &api : nullptr;
}

// The name SDL gives its stream on a sound server, by which the latency probe finds it.
constexpr const char* kStreamName = "Music";

// Whether SDL plays through a sound server that can be asked about its stream.
bool ThroughSoundServer(const char* driver) {
  return driver != nullptr &&
         (std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pipewire") == 0);
}

class SdlOutput final : public Output {
 public:
  ~SdlOutput() override { Close(); }

  bool Open(const OutputConfig& config, Mixer& mixer, std::string& why) override {
    mixer_ = &mixer;
    requestedRate_ = config.rate;
    bufferMs_ = config.bufferMs;
    sdl_ = Sdl(why);
    if (sdl_ == nullptr) return false;
    if (!subsystem_) {
      // A library must not take the host's signals: without this hint SDL installs its
      // own SIGINT and SIGTERM handlers, which only post a quit event that no host of
      // ours reads, so the host could no longer be ended.
      sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, kStreamName);
      if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = SdlError();
        return false;
      }
      subsystem_ = true;
      QuietAlsa();  // before the device is opened: that is where the reports come from
    }
    if (!OpenDevice()) {
      why = SdlError();
      Close();
      return false;
    }
    return true;
  }

  int32_t Rate() const override { return have_.freq; }

  void Resume() override {
    if (device_ != 0) sdl_->PauseAudioDevice(device_, 0);
  }

  // SDL takes the device lock to pause it, so no callback is running when this returns.
  void Pause() override {
    if (device_ != 0) sdl_->PauseAudioDevice(device_, 1);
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
      sdl_->QuitSubSystem(SDL_INIT_AUDIO);
      subsystem_ = false;
    }
  }

 private:
  std::string SdlError() const {
    const char* text = sdl_->GetError();
    return std::string("SDL: ") + (text != nullptr && *text != '\0' ? text : "no audio device");
  }

  bool OpenDevice() {
    SDL_AudioSpec want{};
    want.freq = requestedRate_ > 0 ? requestedRate_ : kDefaultMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = FramesFor(want.freq, bufferMs_);
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    // SDL converts format and rate for us; only "device's own rate" lets it pick one.
    const int allowed = requestedRate_ > 0 ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE;
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have_, allowed);
    if (device_ == 0) return false;
    // Until the server has been asked (or where there is none to ask): SDL keeps about
    // one block queued ahead of the device.
    blockNs_ = static_cast<int64_t>(have_.samples) * 1000000000 / have_.freq;
    probing_ = ThroughSoundServer(sdl_->GetCurrentAudioDriver()) &&
               probe_.Start(kStreamName, have_.samples, have_.freq, &SdlOutput::Measured, this);
    mixer_->SetRate(have_.freq);
    return true;
  }

  void CloseDevice() {
    if (device_ != 0) {
      sdl_->CloseAudioDevice(device_);  // joins SDL's audio thread
      device_ = 0;
    }
    probe_.Stop();
    probing_ = false;
  }

  // SDL wants a power of two: the nearest one to the buffer length.
  static Uint16 FramesFor(int32_t rate, int32_t bufferMs) {
    const double frames = static_cast<double>(rate) * bufferMs / 1000.0;
    int32_t p = 64;
    while (p < 32768 && p * 1.5 < frames) p *= 2;
    return static_cast<Uint16>(p);
  }

  static void Callback(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    const int64_t now = Mixer::NowNs();
    const int32_t frames = len / static_cast<int>(2 * sizeof(float));
    int64_t first = now + self->blockNs_;
    int64_t span = 0;
    if (self->probing_) {
      const uint64_t callback = self->probe_.NoteCallback(now);
      double nsPerFrame = 0;
      if (self->probe_.Predict(callback, first, nsPerFrame)) {
        span = std::llround(nsPerFrame * frames);
      } else {
        first = now + self->blockNs_;
      }
      self->stampedFirstNs_.store(first, std::memory_order_relaxed);
      self->stampedSpanNs_.store(span > 0 ? span : self->blockNs_, std::memory_order_relaxed);
      self->stampedCallback_.store(callback, std::memory_order_release);
    }
    self->mixer_->Render(reinterpret_cast<float*>(stream), frames, first, now, span);
  }

  // The probe's thread: the block of callback `callback` is heard from `firstNs` on; it
  // was stamped otherwise, which is put right.
  static void Measured(void* user, uint64_t callback, int64_t firstNs, double) {
    auto* self = static_cast<SdlOutput*>(user);
    if (self->stampedCallback_.load(std::memory_order_acquire) != callback) return;
    const int64_t used = self->stampedFirstNs_.load(std::memory_order_relaxed);
    if (firstNs == used) return;
    self->mixer_->Postpone(used, used + self->stampedSpanNs_.load(std::memory_order_relaxed),
                           firstNs - used);
  }

  const SdlApi* sdl_ = nullptr;
  Mixer* mixer_ = nullptr;
  int32_t requestedRate_ = 0;
  int32_t bufferMs_ = 100;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  int64_t blockNs_ = 0;
  // Set while the device is closed; read by SDL's audio thread.
  bool probing_ = false;
  SinkInputLatency probe_;
  // Written by SDL's audio thread, read by the probe's.
  std::atomic<uint64_t> stampedCallback_{0};
  std::atomic<int64_t> stampedFirstNs_{0};
  std::atomic<int64_t> stampedSpanNs_{0};
};

}  // namespace

std::unique_ptr<Output> MakeSdlOutput() { return std::make_unique<SdlOutput>(); }

}  // namespace songvane::playback
