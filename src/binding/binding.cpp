/*
 * Runs the engine for one caller: each operation checks the handle it needs, binds its entry point
 * by declared type, calls it and stores the outcome in the binding's state, mostly with a trace.
 * The usual path is Init, Load, GetModuleInfo, Play, then GetPlayStatus as a poll, and finally
 * StopModule, FreeModule and Close. GetModuleInfo cannot be skipped, because playing is refused
 * while the length is 0. Handles and figures belong to one binding, whereas the count of engine
 * uses is shared by the process under a lock. Positions are 1-based in the state and 0-based in
 * engine calls.
 */
#include "binding/binding.h"

#include <cstring>
#include <limits>
#include <mutex>

#include "binding/entry_points.h"
#include "engine_abi/midas_api.h"
#include "songvane/error.h"
#include "tools/format.h"
#include "tools/trimmed.h"

namespace songvane::binding {

namespace {

using detail::Entry;
using detail::EntryId;

thread_local TraceSink t_sink;

// Engine uses held by every binding in the process, and the lock that keeps a check
// of that count together with the engine call it decides.
std::mutex g_usesLock;
// Equals the sum of engineUses_ over all bindings; both numbers must change together under the
// lock.
int g_engineUses = 0;  // guarded by g_usesLock

// Texts are built only when a sink listens: the discarding sink costs nothing.
bool Tracing() { return static_cast<bool>(t_sink); }

// The builtin reports overflow instead of wrapping, so 2147483647 + 1 throws; `source` names the
// operation in the error.
int32_t Add(int32_t a, int32_t b, const char* source) {
  int32_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) throw OverflowError(source);
  return sum;
}

// A range check only: the value stays 32-bit. 32767 passes and 32768 throws.
int32_t Narrow16(int32_t value, const char* source) {
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) {
    throw OverflowError(source);
  }
  return value;
}

// Entry points are bound by their declared type.
#define SONGVANE_ENTRY(fn, id, source) Entry<decltype(fn)>(detail::id, source)

}  // namespace

// Made at the thread's first call and destroyed when the thread ends, which also gives up its
// engine uses.
Binding& ThreadBinding() {
  thread_local Binding binding;
  return binding;
}

// Without this, the process count would stay above zero after the binding is gone, and a binding
// without a use could no longer reach the engine through Close.
Binding::~Binding() { ForgetEngineUses(); }

// Gives back the whole share and zeroes it, so a second call, such as the destructor's, subtracts
// nothing.
void Binding::ForgetEngineUses() {
  std::lock_guard lock(g_usesLock);
  g_engineUses -= engineUses_;
  engineUses_ = 0;
}

// Lower bound first, then the upper one, so an empty song gives -1.
int32_t Binding::ClampTarget(int32_t target, const char* source) const {
  // With a length of 10, -3 becomes 0 and 12 becomes 9.
  if (target < 0) target = 0;
  const int32_t last = Add(s_.g_Length, -1, source);
  if (target > last) target = last;
  return target;
}

void Binding::Trace(const std::string& context, const std::string& message) const {
  if (t_sink) t_sink(context, message);
}

void Binding::TraceResult(const std::string& context) const {
  if (t_sink) t_sink(context, std::to_string(s_.g_LastResult));
}

void SetTraceSink(TraceSink sink) { t_sink = std::move(sink); }

// Zeroing g_Length also blocks Play and PlayAfter until GetModuleInfo succeeds again.
void Binding::ResetModuleInfo() {
  auto& s = s_;
  s.g_Title.clear();
  s.g_Length = 0;
  s.g_Patterns = 0;
  s.g_InstrumentCount = 0;
  s.g_Channels = 0;
}

// Zero means no status: the engine's first position, pattern and row are stored as 1.
void Binding::ResetPlayStatus() {
  auto& s = s_;
  s.g_Position = 0;
  s.g_Pattern = 0;
  s.g_Row = 0;
  s.g_LoopCount = 0;
}

// Only forgets the handles; nothing is stopped or freed in the engine, and the engine uses stay
// counted. It also clears g_LastResult, so a result must be traced or read before this runs.
void Binding::ResetEngineState() {
  auto& s = s_;
  s.g_LastResult = 0;
  s.hModule = 0;
  s.hPlay = 0;
  s.g_InstrumentName.clear();
  ResetModuleInfo();
  ResetPlayStatus();
}

void Binding::Startup() {
  try {
    s_.g_LastResult = SONGVANE_ENTRY(MIDASstartup, kStartup, "Startup")();
  } catch (const Error& e) {
    // A missing library or entry point is not fatal here: the first Init reports it.
    if (e.Number() != errors::kLibraryNotLoaded && e.Number() != errors::kEntryPointMissing) {
      throw;
    }
  }
  TraceResult("Startup");
  ResetEngineState();
}

bool Binding::Init() {
  {
    // Held over both the call and the count, so no Close on another thread can find the engine
    // open but not yet counted. Only a result of 1 adds a use.
    std::lock_guard lock(g_usesLock);
    s_.g_LastResult = SONGVANE_ENTRY(MIDASinit, kInit, "Init")();
    if (s_.g_LastResult == 1) {
      ++engineUses_;
      ++g_engineUses;
    }
  }
  TraceResult("Init");
  return s_.g_LastResult == 1;
}

void Binding::Start() {
  s_.g_LastResult = SONGVANE_ENTRY(MIDASstartBackgroundPlay, kStartBackgroundPlay, "Start")(0);
  TraceResult("Start");
}

bool Binding::Load(const std::string& fileName) {
  // Drops earlier handles without stopping or freeing them, so StopModule and FreeModule belong
  // before a second Load. The figures stay at zero until GetModuleInfo.
  ResetEngineState();
  Trace("Load", fileName);
  auto& s = s_;
  s.hModule = SONGVANE_ENTRY(MIDASloadModule, kLoadModule, "Load")(fileName.c_str());
  if (Tracing()) Trace("Load", "hModule is " + std::to_string(s.hModule));
  return s.hModule != 0;
}

void Binding::Play(int32_t startPosition) {
  auto& s = s_;
  if (s.hModule <= 0) return Trace("Play", "!!NOT STARTED!! hModule<=0!");
  if (s.g_Length <= 0) return Trace("Play", "!!NOT STARTED!! g_Length<=0!");
  s.hPlay = SONGVANE_ENTRY(MIDASplayModule, kPlayModule, "Play")(s.hModule, 1);
  // Converted after hPlay is stored: a bad start leaves the song playing from its start.
  const int32_t target = Narrow16(Add(startPosition, -1, "Play"), "Play");
  // A start of 3 is sent as 2. Unlike MoveTo, this does not clamp to the song's length.
  SONGVANE_ENTRY(MIDASsetPosition, kSetPosition, "Play")(s.hPlay, target);
  if (Tracing()) Trace("Play", "hPlay is " + std::to_string(s.hPlay));
}

void Binding::PlayAfter(int32_t previousPlay, int32_t crossfadeMs) {
  auto& s = s_;
  if (s.hModule <= 0) return Trace("PlayAfter", "!!NOT STARTED!! hModule<=0!");
  if (s.g_Length <= 0) return Trace("PlayAfter", "!!NOT STARTED!! g_Length<=0!");
  // The fallback below depends on hPlay after this step: if it is still not positive, the module
  // is played at once and crossfadeMs goes unused.
  if (previousPlay > 0) {
    s.hPlay = SONGVANE_ENTRY(SONGVANEplayModuleAfter, kPlayModuleAfter, "PlayAfter")(
        s.hModule, previousPlay, crossfadeMs);
  }
  // Nothing to follow (it ended or stopped meanwhile): a play from the start.
  if (s.hPlay <= 0)
    s.hPlay = SONGVANE_ENTRY(MIDASplayModule, kPlayModule, "PlayAfter")(s.hModule, 1);
  if (Tracing()) Trace("PlayAfter", "hPlay is " + std::to_string(s.hPlay));
}

void Binding::StopModule() {
  auto& s = s_;
  if (s.hPlay <= 0) return Trace("StopModule", "!!NOT STOPED!! hPlay<=0");
  // If binding the entry point throws, hPlay is kept and the stop can be tried again. Otherwise it
  // is cleared whatever the result, and hModule stays, so the module can be played again.
  s.g_LastResult = SONGVANE_ENTRY(MIDASstopModule, kStopModule, "StopModule")(s.hPlay);
  TraceResult("StopModule");
  s.hPlay = 0;
}

void Binding::FreeModule() {
  auto& s = s_;
  if (s.hModule <= 0) return Trace("FreeModule", "!!NOT FREEDED!! hModule<=0!");
  s.g_LastResult = SONGVANE_ENTRY(MIDASfreeModule, kFreeModule, "FreeModule")(s.hModule);
  TraceResult("FreeModule");
  // Clears hPlay as well, so a playing song must be stopped before its module is freed. The
  // engine's result survives only in the trace.
  ResetEngineState();
}

// Moves the playing song to the 0-based order `target`, clamped to the song.
void Binding::MoveTo(int32_t target, const char* source) {
  // The callers have checked hPlay. Clamping comes before narrowing, so in a song of 64 a target
  // of 100000 becomes 63 instead of an overflow error.
  auto& s = s_;
  const int32_t narrowed = Narrow16(ClampTarget(target, source), source);
  s.g_LastResult = SONGVANE_ENTRY(MIDASsetPosition, kSetPosition, source)(s.hPlay, narrowed);
  TraceResult(source);
}

void Binding::SetPosition(int32_t delta) {
  auto& s = s_;
  if (s.hPlay <= 0) return Trace("SetPosition", "!!NOT MOVED!! hPlay<=0!");
  // g_Position is 1-based, hence the -1: from position 5, a delta of 2 gives 6, which is position
  // 7. The base is the last polled position, so GetPlayStatus should have run recently.
  MoveTo(Add(s.g_Position, Add(delta, -1, "SetPosition"), "SetPosition"), "SetPosition");
}

void Binding::SetPositionEx(int32_t position) {
  if (s_.hPlay <= 0) return;
  MoveTo(Add(position, -1, "SetPositionEx"), "SetPositionEx");
}

void Binding::GetModuleInfo() {
  // Done before the handle check, so a refused or failed query leaves zeros rather than the
  // previous module's figures.
  ResetModuleInfo();
  auto& s = s_;
  if (s.hModule <= 0) return Trace("GetModuleInfo", "!!hModule<=0");
  ModuleInfoRecord info{};
  // Bytes the engine leaves unwritten then read as padding, which the trimming below removes.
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

void Binding::GetInstrumentInfo(int32_t index) {
  auto& s = s_;
  if (s.hModule <= 0) return Trace("GetInstrumentInfo", "!! hModule <= 0");
  InstrumentInfoRecord info;
  std::memset(info.instName, ' ', sizeof info.instName);
  s.g_LastResult = SONGVANE_ENTRY(MIDASgetInstrumentInfo, kGetInstrumentInfo, "GetInstrumentInfo")(
      s.hModule, index, &info);
  TraceResult("GetInstrumentInfo");
  // Trailing padding is kept here, unlike in the title. A failed query stores a visible marker,
  // while a missing handle returns earlier and leaves the previous name.
  s.g_InstrumentName = s.g_LastResult == 1 ? EngineText(info.instName, sizeof info.instName, true)
                                           : std::string("<INTERNAL ERROR>");
}

void Binding::GetPlayStatus() {
  auto& s = s_;
  if (s.hPlay <= 0) {
    Trace("GetPlayStatus", "!! hPlay <=0");
    ResetPlayStatus();
    return;
  }
  // The poll's path: one engine call, no text, no allocation.
  PlayStatusRecord status{};
  s.g_LastResult =
      SONGVANE_ENTRY(MIDASgetPlayStatus, kGetPlayStatus, "GetPlayStatus")(s.hPlay, &status);
  // Shifts the engine's 0-based values to 1-based; SetPosition relies on this.
  s.g_Position = Add(status.position, 1, "GetPlayStatus");
  s.g_Pattern = Add(status.pattern, 1, "GetPlayStatus");
  s.g_Row = Add(status.row, 1, "GetPlayStatus");
  s.g_LoopCount = status.songLoopCount;
}

// Suspend, Resume and Stop act on the engine as a whole, so they need no handle and leave the
// stored ones alone.
void Binding::Suspend() {
  s_.g_LastResult = SONGVANE_ENTRY(MIDASsuspend, kSuspend, "Suspend")();
  TraceResult("Suspend");
}

void Binding::Resume() {
  s_.g_LastResult = SONGVANE_ENTRY(MIDASresume, kResume, "Resume")();
  TraceResult("Resume");
}

void Binding::Stop() {
  s_.g_LastResult = SONGVANE_ENTRY(MIDASstopBackgroundPlay, kStopBackgroundPlay, "Stop")();
  TraceResult("Stop");
}

void Binding::Close() {
  bool closed = false;
  {
    // The decision, the engine call and the count form one step; otherwise another thread's Init
    // could slip in between. If two bindings hold one use each, the first one's Close lowers the
    // count to 1, its second Close is refused, and the other's Close brings it to 0.
    std::lock_guard lock(g_usesLock);
    // A close without a use of its own would close the engine under whoever holds it.
    if (engineUses_ > 0 || g_engineUses == 0) {
      try {
        s_.g_LastResult = SONGVANE_ENTRY(MIDASclose, kClose, "Close")();
      } catch (const Error& e) {
        // No engine is open anywhere and the engine library cannot be loaded: there is
        // nothing to close, which is no failure.
        if (e.Number() != errors::kLibraryNotLoaded || engineUses_ > 0 || g_engineUses > 0) throw;
        Trace("Close", "nothing to close: no engine is open and the engine library is missing");
        ResetEngineState();
        return;
      }
      // Reached only when the call did not throw, so a failed bind keeps the use. A close made
      // with no uses anywhere has nothing to subtract.
      if (engineUses_ > 0) {
        --engineUses_;
        --g_engineUses;
      }
      closed = true;
    }
  }
  if (closed) {
    TraceResult("Close");
  } else {
    Trace("Close", "!!NOT CLOSED!! the engine is open for another user");
  }
  // Runs after a refusal too: this binding forgets its handles even though the engine stays open.
  ResetEngineState();
}

void Binding::SetOption(int32_t option, int32_t value) {
  s_.g_LastResult = SONGVANE_ENTRY(MIDASsetOption, kSetOption, "SetOption")(option, value);
  if (Tracing()) TraceResult(tools::FormatParams("SetOption (%1, %2)", option, value));
}

int32_t Binding::GetOption(int32_t option) {
  auto& s = s_;
  // The option's value travels through g_LastResult and replaces the previous call's result.
  s.g_LastResult = SONGVANE_ENTRY(MIDASgetOption, kGetOption, "GetOption")(option);
  if (Tracing()) {
    Trace(tools::FormatParams("GetOption(%1)", option), std::to_string(s.g_LastResult));
  }
  return s.g_LastResult;
}

void Binding::SetAmplification(int32_t amount) {
  s_.g_LastResult =
      SONGVANE_ENTRY(MIDASsetAmplification, kSetAmplification, "SetAmplification")(amount);
  if (Tracing()) TraceResult(tools::FormatParams("SetAmplification to %1", amount));
}

// Applies to the current play, unlike SetAmplification, which needs no handle. The value is passed
// on without a range check.
void Binding::SetVolume(int32_t volume) {
  auto& s = s_;
  if (s.hPlay <= 0) return Trace("SetVolume", "!! hPlay <=0");
  s.g_LastResult =
      SONGVANE_ENTRY(MIDASsetMusicVolume, kSetMusicVolume, "SetVolume")(s.hPlay, volume);
  if (Tracing()) TraceResult("SetVolume to " + std::to_string(volume));
}

}  // namespace songvane::binding
