// The Renderer through the C API: a songvane::Renderer with its C information record,
// and the one-channel frames the C++ Renderer leaves to its host.
#include <algorithm>
#include <array>
#include <memory>

#include "capi/boundary.h"
#include "capi/song_info.h"
#include "songvane/renderer.h"

// Gives C callers a renderer as an opaque handle. Opening checks the arguments, translates the C
// settings and puts a RendererObject in the handle table; the other calls that take a handle,
// except closing, go through WithRenderer, which finds the object and runs a small lambda on it.
// The read calls also convert the engine's two-sided frames to single samples when the renderer
// was opened with one channel. Closing takes the object out of the table, after which its handle
// is refused.
struct songvane_renderer;  // only ever a handle value

namespace songvane::capi {
namespace {

struct RendererObject {
  // The members are initialized in declaration order, so the renderer has to stay declared before
  // the info record that is built from it.
  RendererObject(const char* path, const RenderSettings& settings, int32_t channelCount)
      : renderer(path, settings), info(renderer.Info()), channels(channelCount) {}
  Renderer renderer;
  // Filled once at opening; songvane_renderer_info hands out a pointer into it, so that pointer
  // lives no longer than this object.
  SongInfoRecord info;
  int32_t channels;  // 1 or 2
};

using Renderers = HandleTable<RendererObject>;

// Sets `out` and returns SONGVANE_OK, or returns the failure code with `out` empty. A null handle
// and an unknown one get different codes.
songvane_result FindRenderer(songvane_renderer* handle, std::shared_ptr<RendererObject>& out) {
  if (handle == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "renderer is NULL");
  out = Renderers::Instance().Find(HandleValue(handle));
  if (!out) {
    return Fail(SONGVANE_ERROR_INVALID_HANDLE, "not an open renderer (closed, or another kind)");
  }
  return SONGVANE_OK;
}

// Runs `work(RendererObject&)` on an open renderer.
template <class Work>
songvane_result WithRenderer(songvane_renderer* handle, Work&& work) {
  return Guarded([&] {
    // This shared reference keeps the object alive until the work returns, even if the table lets
    // go of it in the meantime.
    std::shared_ptr<RendererObject> object;
    if (auto code = FindRenderer(handle, object); code != SONGVANE_OK) return code;
    return work(*object);
  });
}

// Mono frames: the engine mixes in mono (both sides equal) and the left side is kept.
template <class Sample>
std::size_t ReadMono(Renderer& renderer, Sample* buffer, std::size_t frames) {
  // Room for 1024 two-sided frames on the stack, so a mono read of any length needs no allocation.
  std::array<Sample, 2 * 1024> stereo;
  std::size_t done = 0;
  while (done < frames) {
    // Asking for 2500 frames makes passes of 1024, 1024 and 452; `frames` of 0 makes none and
    // returns 0.
    const std::size_t want = std::min<std::size_t>(frames - done, stereo.size() / 2);
    const std::size_t got = renderer.Read(stereo.data(), want);
    // Samples are interleaved left, right, so frame i has its left side at 2 * i: frame 3 comes
    // from index 6.
    for (std::size_t i = 0; i < got; ++i) buffer[done + i] = stereo[2 * i];
    done += got;
    // A short pass means the engine has no more to give now, so the frames gathered so far are
    // returned instead of asking again.
    if (got < want) break;
  }
  return done;
}

template <class Sample>
songvane_result Read(songvane_renderer* handle, Sample* buffer, std::size_t frames,
                     std::size_t* written) {
  // The handle is checked before the pointers, so a bad handle is reported first even when
  // `written` is NULL too.
  return WithRenderer(handle, [&](RendererObject& object) {
    if (written == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "written is NULL");
    // A NULL buffer is accepted when no frames are wanted. Otherwise it must hold `frames` samples
    // for one channel and twice that for two.
    if (buffer == nullptr && frames > 0)
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "buffer is NULL");
    *written = object.channels == 1 ? ReadMono(object.renderer, buffer, frames)
                                    : object.renderer.Read(buffer, frames);
    return SONGVANE_OK;
  });
}

}  // namespace
}  // namespace songvane::capi

using namespace songvane;
using namespace songvane::capi;

extern "C" {

void songvane_render_settings_init(songvane_render_settings* settings) {
  if (settings == nullptr) return;
  // The values come from the C++ defaults, so both interfaces start alike; only the 2 channels are
  // set here, and the initializer must follow the field order of the C struct.
  const RenderSettings defaults;
  *settings = {defaults.sampleRate,    2,
               defaults.interpolation, static_cast<int32_t>(defaults.stereo),
               defaults.amplification, defaults.volume,
               defaults.repeatCount};
}

songvane_result songvane_renderer_open(const char* path, const songvane_render_settings* settings,
                                       songvane_renderer** renderer) {
  return Guarded([&] {
    if (path == nullptr || renderer == nullptr) {
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "path or renderer is NULL");
    }
    songvane_render_settings given;
    // With NULL `settings` the defaults stand, which means two channels.
    songvane_render_settings_init(&given);
    if (settings != nullptr) given = *settings;
    const int32_t channels = given.channels == 1 ? 1 : 2;
    // Tests the caller's value, not `channels`, which has already turned anything but 1 into 2; a
    // 6 is therefore refused here.
    if (given.channels != 1 && given.channels != 2) {
      return Fail(SONGVANE_ERROR_INVALID_ARGUMENT, "channels must be 1 or 2");
    }
    RenderSettings s;
    s.sampleRate = given.sample_rate;
    s.interpolation = given.interpolation;
    // One channel overrides the caller's stereo mode, because ReadMono keeps only the left side
    // and would lose the right one in any other mode.
    s.stereo = channels == 1 ? StereoMode::Mono : static_cast<StereoMode>(given.stereo);
    s.amplification = given.gain_percent;
    s.volume = given.volume;
    s.repeatCount = given.repeat_count;
    // The object is complete before it enters the table, so if loading throws, no handle is added
    // and `*renderer` keeps its old value.
    auto object = std::make_shared<RendererObject>(path, s, channels);
    *renderer = AsHandle<songvane_renderer>(Renderers::Instance().Add(std::move(object)));
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_close(songvane_renderer* renderer) {
  return Guarded([&] {
    if (renderer == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "renderer is NULL");
    // Removal doubles as the check: a second close of the same handle finds nothing and gets the
    // invalid handle code. Record pointers from songvane_renderer_info must not be used after
    // closing.
    if (!Renderers::Instance().Remove(HandleValue(renderer))) {
      return Fail(SONGVANE_ERROR_INVALID_HANDLE, "not an open renderer (closed, or another kind)");
    }
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_info(songvane_renderer* renderer,
                                       const songvane_song_info** info) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    if (info == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "info is NULL");
    *info = object.info.Record();
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_settings(songvane_renderer* renderer,
                                           songvane_render_settings* settings) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    if (settings == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "settings is NULL");
    // The channel count is taken from the object, since it is not among the engine settings; for a
    // mono renderer the stereo mode shown is the forced one, not the caller's.
    const RenderSettings& s = object.renderer.Settings();
    *settings = {s.sampleRate,    object.channels, s.interpolation, static_cast<int32_t>(s.stereo),
                 s.amplification, s.volume,        s.repeatCount};
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_select_subsong(songvane_renderer* renderer, int32_t index) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    object.renderer.SelectSubsong(index);
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_subsong(songvane_renderer* renderer, int32_t* index) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    if (index == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "index is NULL");
    *index = object.renderer.Subsong();
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_seek_ms(songvane_renderer* renderer, int64_t ms) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    object.renderer.SeekMs(ms);
    return SONGVANE_OK;
  });
}

songvane_result songvane_renderer_position_ms(songvane_renderer* renderer, int64_t* ms) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    if (ms == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "ms is NULL");
    *ms = object.renderer.PositionMs();
    return SONGVANE_OK;
  });
}

// The buffer's type picks the sample format: Read is instantiated for int16_t here and for float
// below.
songvane_result songvane_renderer_read_int16(songvane_renderer* renderer, int16_t* buffer,
                                             size_t frames, size_t* written) {
  return Read(renderer, buffer, frames, written);
}

songvane_result songvane_renderer_read_float(songvane_renderer* renderer, float* buffer,
                                             size_t frames, size_t* written) {
  return Read(renderer, buffer, frames, written);
}

songvane_result songvane_renderer_ended(songvane_renderer* renderer, int32_t* ended) {
  return WithRenderer(renderer, [&](RendererObject& object) {
    if (ended == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "ended is NULL");
    *ended = object.renderer.Ended() ? 1 : 0;
    return SONGVANE_OK;
  });
}

}  // extern "C"
