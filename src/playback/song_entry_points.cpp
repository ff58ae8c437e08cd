// The engine's own exported entry points (songvane_api.h): module descriptions,
// subsongs, and the renderer. As with the classic ones, nothing escapes: every
// exception becomes the documented failure result.
#include <algorithm>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <string>
#include <vector>

#include "engine_abi/songvane_api.h"
#include "playback/engine.h"
#include "playback/render_session.h"

// Turns C calls into C++ ones along two separate paths. Calls taking a module or play handle
// forward to the one shared Engine, while renderer calls work on a RenderSession the caller owns
// from SONGVANErendererOpen until SONGVANErendererClose. Arguments are captured by value in a
// lambda that Guarded runs, so the caller sees only a return value.
#define SONGVANE_EXPORT extern "C" __attribute__((visibility("default")))

// Open creates this only around a non-null session, which is why the other renderer calls test the
// renderer pointer and not the session.
struct SONGVANErenderer {
  std::unique_ptr<songvane::playback::RenderSession> session;
};

namespace {

// The type of `failure` fixes the return type, and the call's result is converted to it, so a
// 64-bit or pointer result needs a failure value of that same type.
template <typename R, typename F>
R Guarded(R failure, F&& call) {
  try {
    return call();
  } catch (...) {
    return failure;
  }
}

// Guarded callers evaluate this inside their lambda, so an exception from Instance() itself also
// becomes the failure value.
songvane::playback::Engine& E() { return songvane::playback::Engine::Instance(); }

}  // namespace

SONGVANE_EXPORT int32_t SONGVANEdescribeModule(int32_t module, SONGVANEsongSink sink, void* user) {
  return Guarded(0, [=] { return E().DescribeModule(module, sink, user); });
}

SONGVANE_EXPORT int32_t SONGVANEprepareModule(const char* fileName) {
  return Guarded(0, [=] { return E().PrepareModule(fileName); });
}

SONGVANE_EXPORT int32_t SONGVANEgetOutputError(char* text, int32_t size) {
  return Guarded(0, [=] {
    const std::string why = E().OutputError();
    if (text != nullptr && size > 0) {
      // One byte is kept for the terminator: with size 8 and a 12-byte message, 7 bytes are
      // copied, text[7] ends them and 12 is returned. The cut counts bytes, so it can split a
      // multi-byte character.
      const size_t kept = std::min(why.size(), static_cast<size_t>(size) - 1);
      std::memcpy(text, why.data(), kept);
      text[kept] = '\0';
    }
    // The full length without the terminator, even when `text` is null: a result of `size` or more
    // means the text was cut.
    return static_cast<int32_t>(why.size());
  });
}

SONGVANE_EXPORT int32_t SONGVANEdescribeFormats(SONGVANEsongSink sink, void* user) {
  return Guarded(0, [=] {
    if (sink == nullptr) return 0;
    const std::vector<std::string> extensions = openmpt::get_supported_extensions();
    // Each string lives only until this function returns, so a sink that keeps one must copy it.
    for (size_t i = 0; i < extensions.size(); ++i)
      sink(user, SONGVANE_ITEM_FORMAT_ID, static_cast<int32_t>(i), extensions[i].c_str(), 0);
    return static_cast<int32_t>(extensions.size());
  });
}

SONGVANE_EXPORT int32_t SONGVANEselectSubsong(int32_t module, int32_t subsong) {
  return Guarded(0, [=] { return E().SelectSubsong(module, subsong); });
}

SONGVANE_EXPORT int32_t SONGVANEplayModuleAfter(int32_t module, int32_t previousPlay,
                                                int32_t crossfadeMs) {
  return Guarded(0, [=] { return E().PlayModuleAfter(module, previousPlay, crossfadeMs); });
}

SONGVANE_EXPORT int32_t SONGVANEsetPlayEnd(int32_t playHandle, int32_t endsAtSongEnd) {
  return Guarded(0, [=] { return E().SetPlayEnd(playHandle, endsAtSongEnd); });
}

SONGVANE_EXPORT int32_t SONGVANEgetPlayTime(int32_t playHandle, int64_t* elapsedMs) {
  return E().GetPlayTime(playHandle, elapsedMs);  // cannot throw; kept lean for polling
}

SONGVANE_EXPORT int32_t SONGVANEsetPositionMs(int32_t playHandle, int64_t ms) {
  return Guarded(0, [=] { return E().SetPositionMs(playHandle, ms); });
}

SONGVANE_EXPORT int32_t SONGVANEsetPlayTime(int32_t playHandle, int64_t ms) {
  // Differs from SONGVANEsetPositionMs only in the trailing true, so a change to
  // Engine::SetPositionMs reaches both.
  return Guarded(0, [=] { return E().SetPositionMs(playHandle, ms, true); });
}

SONGVANE_EXPORT int32_t SONGVANEgetLevels(int32_t playHandle, float* channels, int32_t count,
                                          float* master) {
  return E().GetLevels(playHandle, channels, count, master);  // cannot throw
}

SONGVANE_EXPORT int32_t SONGVANEsetPlayFactor(int32_t playHandle, int32_t which, double factor) {
  return Guarded(0, [=] { return E().SetPlayFactor(playHandle, which, factor); });
}

SONGVANE_EXPORT int32_t SONGVANEsetChannelMuted(int32_t playHandle, int32_t channel,
                                                int32_t muted) {
  return Guarded(0, [=] { return E().SetChannelMuted(playHandle, channel, muted); });
}

SONGVANE_EXPORT SONGVANErenderer* SONGVANErendererOpen(const char* fileName,
                                                       const SONGVANErenderSettings* settings) {
  // The cast makes R a pointer type; a bare nullptr would deduce nullptr_t, to which the new
  // renderer could not convert.
  return Guarded(static_cast<SONGVANErenderer*>(nullptr), [=]() -> SONGVANErenderer* {
    if (settings == nullptr) return nullptr;
    auto session = songvane::playback::RenderSession::Open(fileName, *settings);
    if (!session) return nullptr;
    // If the allocation throws, a unique_ptr still owns the session and frees it.
    return new SONGVANErenderer{std::move(session)};
  });
}

// Null is a no-op; any other pointer is dead afterwards and must not be closed twice.
SONGVANE_EXPORT void SONGVANErendererClose(SONGVANErenderer* renderer) { delete renderer; }

SONGVANE_EXPORT int32_t SONGVANErendererDescribe(SONGVANErenderer* renderer, SONGVANEsongSink sink,
                                                 void* user) {
  return Guarded(0, [=] {
    if (renderer == nullptr || sink == nullptr) return 0;
    renderer->session->Module().Describe(sink, user);
    return 1;
  });
}

SONGVANE_EXPORT int32_t SONGVANErendererSelectSubsong(SONGVANErenderer* renderer, int32_t subsong) {
  return Guarded(
      0, [=] { return renderer != nullptr && renderer->session->SelectSubsong(subsong) ? 1 : 0; });
}

SONGVANE_EXPORT int32_t SONGVANErendererSeekMs(SONGVANErenderer* renderer, int64_t ms) {
  return Guarded(0, [=] { return renderer != nullptr && renderer->session->SeekMs(ms) ? 1 : 0; });
}

SONGVANE_EXPORT int64_t SONGVANErendererPositionMs(SONGVANErenderer* renderer) {
  // A plain 0 would make R an int and cut positions past 2147483647 ms, about 24.8 days.
  return Guarded(int64_t{0},
                 [=] { return renderer != nullptr ? renderer->session->PositionMs() : 0; });
}

SONGVANE_EXPORT int64_t SONGVANErendererRead(SONGVANErenderer* renderer, int32_t format,
                                             void* buffer, int64_t frames) {
  return Guarded(int64_t{-1}, [=]() -> int64_t {
    if (renderer == nullptr) return -1;
    // Tested before the format, so an empty request gives 0 even for an unknown one; it also keeps
    // a negative count from wrapping to a huge size_t below.
    if (buffer == nullptr || frames <= 0) return 0;
    const auto n = static_cast<size_t>(frames);
    switch (format) {
      case SONGVANE_FRAMES_INT16:
        // The cast picks the Read overload, so `buffer` must hold `frames` frames of that sample
        // type.
        return static_cast<int64_t>(renderer->session->Read(static_cast<int16_t*>(buffer), n));
      case SONGVANE_FRAMES_FLOAT:
        return static_cast<int64_t>(renderer->session->Read(static_cast<float*>(buffer), n));
      default:
        return -1;
    }
  });
}

SONGVANE_EXPORT int32_t SONGVANErendererEnded(SONGVANErenderer* renderer) {
  // A null renderer reads as not ended, so a loop waiting for 1 would not stop on it.
  return renderer != nullptr && renderer->session->Ended() ? 1 : 0;
}
