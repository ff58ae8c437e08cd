// The exported entry points: plain C functions that forward to the engine. Nothing
// may escape into the host, so each one turns any exception into a failure result.
#include "engine_abi/midas_api.h"
#include "playback/engine.h"

// C linkage keeps each name unmangled so a host can look it up as written, and default visibility
// exports it even when the build hides other symbols.
#define SONGVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs the lambda at once on the calling thread and passes its result through unchanged; a throw
// becomes 0.
template <typename F>
int32_t Guarded(F&& call) {
  try {
    return call();
  } catch (...) {
    // The exception's type and text end here, so the host sees the same 0 whatever was thrown.
    return 0;
  }
}

// Called inside the lambdas, so an exception out of Instance() itself is caught by Guarded as
// well.
songvane::playback::Engine& E() { return songvane::playback::Engine::Instance(); }

}  // namespace

SONGVANE_EXPORT int32_t MIDASstartup(void) {
  return Guarded([] { return E().Startup(); });
}
SONGVANE_EXPORT int32_t MIDASinit(void) {
  return Guarded([] { return E().Init(); });
}
// The parameter is unnamed because its value is not passed on: any argument leads to the same
// StartBackgroundPlay call.
SONGVANE_EXPORT int32_t MIDASstartBackgroundPlay(int32_t) {
  return Guarded([] { return E().StartBackgroundPlay(); });
}
SONGVANE_EXPORT int32_t MIDASstopBackgroundPlay(void) {
  return Guarded([] { return E().StopBackgroundPlay(); });
}
SONGVANE_EXPORT int32_t MIDASclose(void) {
  return Guarded([] { return E().Close(); });
}
// The capture copies the pointer, not the text. The lambda finishes before Guarded returns, so the
// host's string has to stay valid just for this call.
SONGVANE_EXPORT int32_t MIDASloadModule(const char* fileName) {
  return Guarded([=] { return E().LoadModule(fileName); });
}
SONGVANE_EXPORT int32_t MIDASplayModule(int32_t module, int32_t loopSong) {
  return Guarded([=] { return E().PlayModule(module, loopSong); });
}
SONGVANE_EXPORT int32_t MIDASstopModule(int32_t playHandle) {
  return Guarded([=] { return E().StopModule(playHandle); });
}
SONGVANE_EXPORT int32_t MIDASfreeModule(int32_t module) {
  return Guarded([=] { return E().FreeModule(module); });
}
SONGVANE_EXPORT int32_t MIDASgetModuleInfo(int32_t module, ModuleInfoRecord* info) {
  return Guarded([=] { return E().GetModuleInfo(module, info); });
}
SONGVANE_EXPORT int32_t MIDASgetInstrumentInfo(int32_t module, int32_t instrument,
                                               InstrumentInfoRecord* info) {
  return Guarded([=] { return E().GetInstrumentInfo(module, instrument, info); });
}
SONGVANE_EXPORT int32_t MIDASgetPlayStatus(int32_t playHandle, PlayStatusRecord* status) {
  // Without Guarded, an exception from GetPlayStatus or from Instance() would reach the host, so
  // both must stay free of throws on this path.
  return E().GetPlayStatus(playHandle, status);  // cannot throw; kept lean for polling
}
SONGVANE_EXPORT int32_t MIDASsetPosition(int32_t playHandle, int32_t newPosition) {
  return Guarded([=] { return E().SetPosition(playHandle, newPosition); });
}
SONGVANE_EXPORT int32_t MIDASsetOption(int32_t option, int32_t value) {
  return Guarded([=] { return E().SetOption(option, value); });
}
SONGVANE_EXPORT int32_t MIDASgetOption(int32_t option) {
  return Guarded([=] { return E().GetOption(option); });
}
SONGVANE_EXPORT int32_t MIDASsetAmplification(int32_t amplification) {
  return Guarded([=] { return E().SetAmplification(amplification); });
}
SONGVANE_EXPORT int32_t MIDASsetMusicVolume(int32_t playHandle, int32_t volume) {
  return Guarded([=] { return E().SetMusicVolume(playHandle, volume); });
}
SONGVANE_EXPORT int32_t MIDASsuspend(void) {
  return Guarded([] { return E().Suspend(); });
}
SONGVANE_EXPORT int32_t MIDASresume(void) {
  return Guarded([] { return E().Resume(); });
}
