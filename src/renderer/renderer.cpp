// The public Renderer: a thin owner of one engine renderer, reached through the
// binding like everything the engine does.
#include "songvane/renderer.h"

#include <algorithm>
#include <limits>

#include "binding/song_binding.h"
#include "companions/control_messages.h"
#include "songvane/error.h"
#include "songvane/settings.h"
#include "tools/format.h"
#include "tools/visibility.h"

namespace songvane {

namespace {

// Into the range the settings table gives the key (songvane/settings.h).
int32_t ClampTo(const char* key, int32_t value) {
  // The result is dereferenced directly, so the key passed in must be one the settings table
  // holds.
  const IntegerKey* k = FindIntegerKey(key);
  return std::clamp(value, k->low, k->high);
}

RenderSettings Clamped(RenderSettings s) {
  // A rate of 0 or less selects 48000 instead of the lowest allowed rate; a positive rate is
  // clamped into the table's range.
  s.sampleRate = s.sampleRate <= 0 ? 48000 : ClampTo("MixRate", s.sampleRate);
  s.interpolation = ClampTo("FilterMode", s.interpolation);
  const auto stereo = ClampTo("MixingMode", static_cast<int32_t>(s.stereo));
  s.stereo = static_cast<StereoMode>(stereo);
  s.amplification = ClampTo("Amplification", s.amplification);
  s.volume = ClampTo("Volume", s.volume);
  // Anything below -1 becomes -1; there is no upper limit.
  s.repeatCount = std::max(s.repeatCount, -1);
  return s;
}

// Frames per engine call: the engine counts in 64 bits, a caller's size_t may not fit.
constexpr std::size_t kMaxFramesPerCall = std::size_t{1} << 30;

}  // namespace

class SONGVANE_HIDDEN Renderer::Impl {
 public:
  Impl(const std::string& fileName, const RenderSettings& settings) : settings_(Clamped(settings)) {
    const SONGVANErenderSettings engine{
        settings_.sampleRate,    settings_.interpolation, static_cast<int32_t>(settings_.stereo),
        settings_.amplification, settings_.volume,        settings_.repeatCount};
    renderer_ = binding::RendererOpen(fileName, engine);
    if (renderer_ == nullptr) {
      throw Error(errors::kBadFileFormat, "Renderer",
                  tools::FormatParams(companions::kLoadFailureText, fileName));
    }
    // The destructor does not run when a constructor throws, so the open handle has to be closed
    // here before the exception goes on.
    try {
      info_ = binding::RendererDescribe(renderer_);
    } catch (...) {
      binding::RendererClose(renderer_);
      throw;
    }
  }
  ~Impl() { binding::RendererClose(renderer_); }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  void SelectSubsong(int32_t index) {
    // The sign is tested before the cast because a negative index would turn into a huge size_t.
    // The engine is asked last, only once the index has passed the range checks.
    if (index < kAllSubsongs ||
        (index >= 0 && static_cast<std::size_t>(index) >= info_.subsongs.size()) ||
        !binding::RendererSelectSubsong(renderer_, index)) {
      throw OutOfRangeError("SelectSubsong");
    }
    // Described again after the switch so that Info() and the duration limit in SeekMs follow the
    // selected subsong.
    info_ = binding::RendererDescribe(renderer_);
    subsong_ = index;
  }

  void SeekMs(int64_t ms) {
    // A position equal to the duration passes this check; only one beyond it is refused here.
    if (ms < 0 || ms > info_.durationMs || !binding::RendererSeekMs(renderer_, ms)) {
      throw OutOfRangeError("SeekMs");
    }
  }

  // Fills the buffer in chunks and returns the frames written, which may be fewer than asked. A
  // frame takes two samples, so the buffer needs room for 2 * frames of them, and after 100 frames
  // the next chunk starts at sample 200. A request of 2^30 + 10 frames takes two calls, for 2^30
  // and then 10.
  template <class Sample>
  std::size_t Read(Sample* buffer, std::size_t frames, int32_t format) {
    if (buffer == nullptr || frames == 0) return 0;
    std::size_t done = 0;
    while (done < frames) {
      const std::size_t ask = std::min(frames - done, kMaxFramesPerCall);
      const int64_t got =
          binding::RendererRead(renderer_, format, buffer + 2 * done, static_cast<int64_t>(ask));
      // Zero and negative results both end the loop, and the frames already read are still
      // returned.
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
      if (static_cast<std::size_t>(got) < ask) break;
    }
    return done;
  }

  // Holds the clamped values, so Settings() may differ from what the caller passed.
  RenderSettings settings_;
  SONGVANErenderer* renderer_ = nullptr;
  SongInfo info_;
  int32_t subsong_ = 0;
};

Renderer::Renderer(const std::string& fileName, const RenderSettings& settings)
    : impl_(std::make_unique<Impl>(fileName, settings)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Renderer::~Renderer() = default;

const SongInfo& Renderer::Info() const noexcept { return impl_->info_; }
const RenderSettings& Renderer::Settings() const noexcept { return impl_->settings_; }
void Renderer::SelectSubsong(int32_t index) { impl_->SelectSubsong(index); }
int32_t Renderer::Subsong() const noexcept { return impl_->subsong_; }
void Renderer::SeekMs(int64_t ms) { impl_->SeekMs(ms); }

int64_t Renderer::PositionMs() const noexcept {
  // An exception leaving a noexcept function would end the program, so a failed query reports 0.
  try {
    return binding::RendererPositionMs(impl_->renderer_);
  } catch (...) {
    return 0;
  }
}

std::size_t Renderer::Read(int16_t* buffer, std::size_t frames) {
  return impl_->Read(buffer, frames, SONGVANE_FRAMES_INT16);
}
std::size_t Renderer::Read(float* buffer, std::size_t frames) {
  return impl_->Read(buffer, frames, SONGVANE_FRAMES_FLOAT);
}

bool Renderer::Ended() const noexcept {
  // A failed query reads as not ended, so false does not promise that Read has more frames.
  try {
    return binding::RendererEnded(impl_->renderer_);
  } catch (...) {
    return false;
  }
}

}  // namespace songvane
