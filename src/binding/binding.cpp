#include "binding/binding.h"

#include <cstring>
#include <limits>

#include "binding/entry_points.h"
#include "engine_abi/midas_api.h"
#include "songvane/error.h"
#include "tools/format.h"
#include "tools/trimmed.h"

namespace songvane::binding {

namespace {

using detail::Entry;
using detail::EntryId;

thread_local BindingState t_state;
thread_local TraceSink t_sink;

BindingState& S() { return t_state; }

// Texts are built only when a sink listens: the discarding sink costs nothing.
bool Tracing() { return static_cast<bool>(t_sink); }

int32_t Add(int32_t a, int32_t b, const char* source) {
  int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw OverflowError(source);
  return sum;
}

int32_t Narrow16(int32_t value, const char* source) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    throw OverflowError(source);
  }
  return value;
}

// Lower bound first, then the upper one, so an empty song gives -1.
int32_t ClampTarget(int32_t target, const char* source) {
  if (target < 0) target = 0;
  const int32_t last = Add(S().g_Length, -1, source);
  if (target > last) target = last;
  return target;
}

// Entry points are bound by their declared type.
#define SONGVANE_ENTRY(fn, id, source) Entry<decltype(fn)>(detail::id, source)

}  // namespace

const BindingState& State() { return t_state; }

void Trace(const std::string& context, const std::string& message) {
  if (t_sink) t_sink(context, message);
}

void TraceResult(const std::string& context) {
  if (t_sink) t_sink(context, std::to_string(t_state.g_LastResult));
}

void SetTraceSink(TraceSink sink) { t_sink = std::move(sink); }

void ResetModuleInfo() {
  auto& s = S();
  s.g_Title.clear();
  s.g_Length = 0;
  s.g_Patterns = 0;
  s.g_InstrumentCount = 0;
  s.g_Channels = 0;
}

void ResetPlayStatus() {
  auto& s = S();
  s.g_Position = 0;
  s.g_Pattern = 0;
  s.g_Row = 0;
  s.g_LoopCount = 0;
}

void ResetEngineState() {
  auto& s = S();
  s.g_LastResult = 0;
  s.hModule = 0;
  s.hPlay = 0;
  s.g_InstrumentName.clear();
  ResetModuleInfo();
  ResetPlayStatus();
}

void Startup() {
  try {
    S().g_LastResult = SONGVANE_ENTRY(MIDASstartup, kStartup, "Startup")();
  } catch (const Error& e) {
    // A missing library or entry point is not fatal here: the first Init reports it.
    if (e.Number() != errors::kLibraryNotLoaded && e.Number() != errors::kEntryPointMissing) {
      throw;
    }
  }
  TraceResult("Startup");
  ResetEngineState();
}

bool Init() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASinit, kInit, "Init")();
  TraceResult("Init");
  return S().g_LastResult == 1;
}

void Start() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASstartBackgroundPlay, kStartBackgroundPlay, "Start")(0);
  TraceResult("Start");
}

bool Load(const std::string& fileName) {
  ResetEngineState();
  Trace("Load", fileName);
  auto& s = S();
  s.hModule = SONGVANE_ENTRY(MIDASloadModule, kLoadModule, "Load")(fileName.c_str());
  if (Tracing()) Trace("Load", "hModule is " + std::to_string(s.hModule));
  return s.hModule != 0;
}

void Play(int32_t startPosition) {
  auto& s = S();
  if (s.hModule <= 0) return Trace("Play", "!!NOT STARTED!! hModule<=0!");
  if (s.g_Length <= 0) return Trace("Play", "!!NOT STARTED!! g_Length<=0!");
  s.hPlay = SONGVANE_ENTRY(MIDASplayModule, kPlayModule, "Play")(s.hModule, 1);
  // Converted after hPlay is stored: a bad start leaves the song playing from its start.
  const int32_t target = Narrow16(Add(startPosition, -1, "Play"), "Play");
  SONGVANE_ENTRY(MIDASsetPosition, kSetPosition, "Play")(s.hPlay, target);
  if (Tracing()) Trace("Play", "hPlay is " + std::to_string(s.hPlay));
}

void StopModule() {
  auto& s = S();
  if (s.hPlay <= 0) return Trace("StopModule", "!!NOT STOPED!! hPlay<=0");
  s.g_LastResult = SONGVANE_ENTRY(MIDASstopModule, kStopModule, "StopModule")(s.hPlay);
  TraceResult("StopModule");
  s.hPlay = 0;
}

void FreeModule() {
  auto& s = S();
  if (s.hModule <= 0) return Trace("FreeModule", "!!NOT FREEDED!! hModule<=0!");
  s.g_LastResult = SONGVANE_ENTRY(MIDASfreeModule, kFreeModule, "FreeModule")(s.hModule);
  TraceResult("FreeModule");
  ResetEngineState();
}

namespace {

// Moves the playing song to the 0-based order `target`, clamped to the song.
void MoveTo(int32_t target, const char* source) {
  auto& s = S();
  const int32_t narrowed = Narrow16(ClampTarget(target, source), source);
  s.g_LastResult = SONGVANE_ENTRY(MIDASsetPosition, kSetPosition, source)(s.hPlay, narrowed);
  TraceResult(source);
}

}  // namespace

void SetPosition(int32_t delta) {
  auto& s = S();
  if (s.hPlay <= 0) return Trace("SetPosition", "!!NOT MOVED!! hPlay<=0!");
  MoveTo(Add(s.g_Position, Add(delta, -1, "SetPosition"), "SetPosition"), "SetPosition");
}

void SetPositionEx(int32_t position) {
  if (S().hPlay <= 0) return;
  MoveTo(Add(position, -1, "SetPositionEx"), "SetPositionEx");
}

void GetModuleInfo() {
  ResetModuleInfo();
  auto& s = S();
  if (s.hModule <= 0) return Trace("GetModuleInfo", "!!hModule<=0");
  ModuleInfoRecord info{};
  std::memset(info.songName, ' ', sizeof info.songName);
  s.g_LastResult =
      SONGVANE_ENTRY(MIDASgetModuleInfo, kGetModuleInfo, "GetModuleInfo")(s.hModule, &info);
  TraceResult("GetModuleInfo");
  if (s.g_LastResult != 1) return;
  s.g_Title = tools::Trimmed(EngineText(info.songName, sizeof info.songName, true), tools::kSpaces);
  s.g_Length = info.songLength;
  s.g_Patterns = info.numPatterns;
  s.g_InstrumentCount = info.numInstruments;
  s.g_Channels = info.numChannels;
}

void GetInstrumentInfo(int32_t index) {
  auto& s = S();
  if (s.hModule <= 0) return Trace("GetInstrumentInfo", "!! hModule <= 0");
  InstrumentInfoRecord info;
  std::memset(info.instName, ' ', sizeof info.instName);
  s.g_LastResult = SONGVANE_ENTRY(MIDASgetInstrumentInfo, kGetInstrumentInfo, "GetInstrumentInfo")(
      s.hModule, index, &info);
  TraceResult("GetInstrumentInfo");
  s.g_InstrumentName = s.g_LastResult == 1 ? EngineText(info.instName, sizeof info.instName, true)
                                           : std::string("<INTERNAL ERROR>");
}

void GetPlayStatus() {
  auto& s = S();
  if (s.hPlay <= 0) {
    Trace("GetPlayStatus", "!! hPlay <=0");
    ResetPlayStatus();
    return;
  }
  // The poll's path: one engine call, no text, no allocation.
  PlayStatusRecord status{};
  s.g_LastResult =
      SONGVANE_ENTRY(MIDASgetPlayStatus, kGetPlayStatus, "GetPlayStatus")(s.hPlay, &status);
  s.g_Position = Add(status.position, 1, "GetPlayStatus");
  s.g_Pattern = Add(status.pattern, 1, "GetPlayStatus");
  s.g_Row = Add(status.row, 1, "GetPlayStatus");
  s.g_LoopCount = status.songLoopCount;
}

void Suspend() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASsuspend, kSuspend, "Suspend")();
  TraceResult("Suspend");
}

void Resume() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASresume, kResume, "Resume")();
  TraceResult("Resume");
}

void Stop() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASstopBackgroundPlay, kStopBackgroundPlay, "Stop")();
  TraceResult("Stop");
}

void Close() {
  S().g_LastResult = SONGVANE_ENTRY(MIDASclose, kClose, "Close")();
  TraceResult("Close");
  ResetEngineState();
}

void SetOption(int32_t option, int32_t value) {
  S().g_LastResult = SONGVANE_ENTRY(MIDASsetOption, kSetOption, "SetOption")(option, value);
  if (Tracing()) TraceResult(tools::FormatParams("SetOption (%1, %2)", option, value));
}

int32_t GetOption(int32_t option) {
  auto& s = S();
  s.g_LastResult = SONGVANE_ENTRY(MIDASgetOption, kGetOption, "GetOption")(option);
  if (Tracing()) {
    Trace(tools::FormatParams("GetOption(%1)", option), std::to_string(s.g_LastResult));
  }
  return s.g_LastResult;
}

void SetAmplification(int32_t amount) {
  S().g_LastResult =
      SONGVANE_ENTRY(MIDASsetAmplification, kSetAmplification, "SetAmplification")(amount);
  if (Tracing()) TraceResult(tools::FormatParams("SetAmplification to %1", amount));
}

void SetVolume(int32_t volume) {
  auto& s = S();
  if (s.hPlay <= 0) return Trace("SetVolume", "!! hPlay <=0");
  s.g_LastResult =
      SONGVANE_ENTRY(MIDASsetMusicVolume, kSetMusicVolume, "SetVolume")(s.hPlay, volume);
  if (Tracing()) TraceResult("SetVolume to " + std::to_string(volume));
}

}  // namespace songvane::binding
