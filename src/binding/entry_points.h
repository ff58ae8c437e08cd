// Lazy binding of the engine library, entry point by entry point. Internal to the
// binding.
//
// The library is opened on the first call that needs it and every entry point is
// looked up on its first call. A failure is not remembered: the next call tries
// again, so a library that appears later is picked up. Once bound, a call costs one
// atomic load.
//
// Threading: any thread; binding takes a lock, calling a bound entry point does not.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine_abi/engine_version.h"
#include "engine_abi/midas_api.h"
#include "engine_abi/songvane_api.h"

namespace songvane::binding::detail {

enum EntryId : int {
  kStartup,
  kInit,
  kStartBackgroundPlay,
  kStopBackgroundPlay,
  kClose,
  kLoadModule,
  kPlayModule,
  kStopModule,
  kFreeModule,
  kGetModuleInfo,
  kGetInstrumentInfo,
  kGetPlayStatus,
  kSetPosition,
  kSetOption,
  kGetOption,
  kSetAmplification,
  kSetMusicVolume,
  kSuspend,
  kResume,
  kEngineVersion,
  // The engine's own entry points (songvane_api.h).
  kDescribeModule,
  kSelectSubsong,
  kGetPlayTime,
  kSetPositionMs,
  kSetPlayTime,
  kGetLevels,
  kSetPlayFactor,
  kSetChannelMuted,
  kRendererOpen,
  kRendererClose,
  kRendererDescribe,
  kRendererSelectSubsong,
  kRendererSeekMs,
  kRendererPositionMs,
  kRendererRead,
  kRendererEnded,
  kPlayModuleAfter,
  kDescribeFormats,
  kPrepareModule,
  kSetPlayEnd,
  kGetOutputError,
  kEntryCount
};

using AnyFunction = void (*)();

extern std::atomic<AnyFunction> g_bound[kEntryCount];

// Binds `id` or throws Error 48 (library missing, with its path) or 453 (entry point
// missing, naming it); `source` becomes the error's source.
AnyFunction BindSlow(EntryId id, const char* source);

// The entry point `id`, typed as declared in midas_api.h, songvane_api.h or
// engine_version.h.
template <class Declared>
Declared* Entry(EntryId id, const char* source) {
  AnyFunction f = g_bound[id].load(std::memory_order_acquire);
  if (f == nullptr) f = BindSlow(id, source);
  return reinterpret_cast<Declared*>(f);
}

}  // namespace songvane::binding::detail
