// The recording fake engine: a shared library exporting the engine's entry points.
#include "support/fake_engine.h"

#include "engine_abi/songvane_api.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

// Answers the engine's C entry points from scripted state and keeps a text log of calls. Test
// control functions and exported entry points meet in one Engine object, reached through E() and
// guarded by its mutex. An entry point typically logs first, then looks for a scripted result,
// then falls back to handle counters and stored figures. With a clock set, plays started by
// MIDASplayModule get their position from elapsed time instead of the scripted status. SetClock
// must therefore come before the play starts, and Reset drops all scripts, handles and timing.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace songvane::fake {

namespace {

// The whole state of the fake. The mutex is not recursive, so helpers that take an Engine& expect
// the caller to hold it already, and a function that locks must not be called with it held.
struct Engine {
  std::mutex mutex;
  bool logging = true;
  std::vector<std::string> log;
  // Scripted results by entry point name. An absent name means 1 to ResultOf, but to the play
  // entry points it means "hand out the next handle", so a scripted 1 and no script differ there.
  // The transparent comparison lets find take a string_view without building a string.
  std::map<std::string, int32_t, std::less<>> results;
  std::map<std::string, int32_t> loadResults;
  bool loadRequiresFile = false;
  Module defaultModule;
  std::map<std::string, Module> modules;
  // Holds the name rather than the figures, so a SetModule after the load still changes what a
  // loaded handle answers.
  std::map<int32_t, std::string> loaded;  // module handle -> file name
  int32_t nextModule = 1;
  int32_t nextPlay = 1;
  PlayStatusRecord status{};
  std::map<int32_t, PlayStatusRecord> statusOf;  // by play handle, where scripted
  int32_t statusResult = 1;
  std::map<int32_t, int32_t> options;
  std::map<int32_t, int32_t> waiting;  // play handle -> the play it follows
  // Timed plays (SetClock): by play handle, the clock and the song time (loops
  // included) where the play last started or moved, and its module.
  struct TimedPlay {
    // These two form one anchor and must change together: song time now is songMsAtStart plus the
    // clock time passed since clockAtStart.
    int64_t clockAtStart = 0;
    int64_t songMsAtStart = 0;
    int32_t module = 0;
  };
  // Called with the mutex held, so the function must not call back into the fake: that would wait
  // for a lock its own thread holds.
  std::function<int64_t()> clock;
  TimedSong timed;
  std::map<int32_t, TimedPlay> timedPlays;
};

// A function-local static is built on first use, and C++ makes that first use thread-safe, so
// entry points may arrive from several threads with no setup call.
Engine& E() {
  static Engine engine;
  return engine;
}

int32_t ResultOf(Engine& e, std::string_view name) {
  auto it = e.results.find(name);
  return it == e.results.end() ? 1 : it->second;
}

// Appends one line such as "MIDASsetOption(2,1)". The arguments must be text: numbers go through N
// first, because += with an integer would append a single character. The caller holds the mutex.
template <class... Args>
void Log(Engine& e, const char* name, const Args&... args) {
  if (!e.logging) return;
  std::string line = name;
  line += '(';
  bool first = true;
  ((line += (first ? "" : ","), line += args, first = false), ...);
  line += ')';
  e.log.push_back(std::move(line));
}

std::string N(int32_t v) { return std::to_string(v); }

// Goes from handle to file name to figures, with the default module for files without their own.
// Null means the handle is not loaded. The pointer leads into the Engine, so it may be used only
// while the mutex is held.
const Module* ModuleOf(Engine& e, int32_t handle) {
  auto it = e.loaded.find(handle);
  if (it == e.loaded.end()) return nullptr;
  auto m = e.modules.find(it->second);
  return m == e.modules.end() ? &e.defaultModule : &m->second;
}

// Length of one pass through the song. The defaults give 3 positions of 8 rows at 50 ms, so 3 *
// 400 = 1200 ms. A length of 0 counts as one position; an unloaded module gives 0, which callers
// must test before dividing.
int64_t DurationMs(Engine& e, int32_t module) {
  const Module* m = ModuleOf(e, module);
  return m == nullptr ? 0 : int64_t{std::max(1, m->length)} * e.timed.PositionMs();
}

// The timed play of `play`, or null when there is no clock or no such play.
Engine::TimedPlay* TimedPlayOf(Engine& e, int32_t play) {
  if (!e.clock) return nullptr;
  auto it = e.timedPlays.find(play);
  return it == e.timedPlays.end() ? nullptr : &it->second;
}

// Song time since the start, whole loops included. A clock that reads earlier than the anchor
// counts as no time passed, so the result never falls below songMsAtStart.
int64_t TotalMs(Engine& e, const Engine::TimedPlay& p) {
  return p.songMsAtStart + std::max<int64_t>(0, e.clock() - p.clockAtStart);
}

// Moves the play to `songMs` of the current pass, keeping the loops counted so far.
void MoveTimed(Engine& e, Engine::TimedPlay& p, int64_t songMs) {
  // The loops must be counted before the anchor is overwritten, since TotalMs reads it. With a
  // 1200 ms song at total 1730, a move to 800 keeps 1 loop and sets songMsAtStart to 2000, which
  // reads back as 800 ms in the second pass.
  const int64_t duration = DurationMs(e, p.module);
  const int64_t loops = duration > 0 ? TotalMs(e, p) / duration : 0;
  p.songMsAtStart = loops * duration + songMs;
  p.clockAtStart = e.clock();
}

// Splits the total into loops, position and row. With the default figures, total 1730 is loop 1
// and 530 ms into the pass: position 530 / 400 = 1, row 130 / 50 = 2, pattern 1 % 2 = 1. A
// duration of 0, as after the module is freed, gives an all-zero status and avoids the division.
PlayStatusRecord TimedStatus(Engine& e, const Engine::TimedPlay& p) {
  PlayStatusRecord status{};
  const int64_t duration = DurationMs(e, p.module);
  if (duration <= 0) return status;
  const int64_t total = TotalMs(e, p);
  const int64_t t = total % duration;
  const Module* m = ModuleOf(e, p.module);
  status.position = static_cast<int32_t>(t / e.timed.PositionMs());
  status.row = static_cast<int32_t>((t % e.timed.PositionMs()) / e.timed.rowMs);
  status.pattern = m != nullptr && m->patterns > 0 ? status.position % m->patterns : 0;
  status.songLoopCount = static_cast<int32_t>(total / duration);
  return status;
}

bool IsRegularFile(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Status-only entry points share this shape.
int32_t Simple(const char* name) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, name);
  return ResultOf(e, name);
}

}  // namespace

// The zeroed array supplies the NUL for shorter text. Text of 32 characters or more fills the
// array and leaves no NUL, so readers must stop at 32 bytes.
RawName Name(std::string_view text) {
  RawName raw{};
  std::memcpy(raw.data(), text.data(), std::min(text.size(), raw.size()));
  return raw;
}

RawName NameWithoutNul(std::string_view text, char fill) {
  RawName raw;
  raw.fill(fill);
  std::memcpy(raw.data(), text.data(), std::min(text.size(), raw.size()));
  return raw;
}

// Handle counters start again at 1, so handles kept from before the reset can equal new ones;
// holders must forget theirs, as ScopedFakeEngine makes the binding do.
void Reset() {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.logging = true;
  e.log.clear();
  e.results.clear();
  e.loadResults.clear();
  e.loadRequiresFile = false;
  e.defaultModule = Module{};
  e.modules.clear();
  e.loaded.clear();
  e.nextModule = 1;
  e.nextPlay = 1;
  e.status = PlayStatusRecord{};
  e.statusOf.clear();
  e.statusResult = 1;
  e.options.clear();
  e.waiting.clear();
  e.clock = nullptr;
  e.timed = TimedSong{};
  e.timedPlays.clear();
}

PlayStatusRecord StatusOfPlay(int32_t playHandle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  // Same precedence as MIDASgetPlayStatus: timed play, then the play's own script, then the shared
  // status. Unlike the entry point, this leaves no line in the log.
  if (const Engine::TimedPlay* timed = TimedPlayOf(e, playHandle)) return TimedStatus(e, *timed);
  const auto own = e.statusOf.find(playHandle);
  return own == e.statusOf.end() ? e.status : own->second;
}

int64_t PlayTimeOf(int32_t playHandle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  const Engine::TimedPlay* timed = TimedPlayOf(e, playHandle);
  if (timed == nullptr) return -1;
  const int64_t duration = DurationMs(e, timed->module);
  return duration > 0 ? TotalMs(e, *timed) % duration : 0;
}

TimedSong TimedSongInUse() {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  return e.timed;
}

// Drops the timed plays because their anchors were read from the previous clock. A play already
// running is no longer timed afterwards; only plays started from here on are.
void SetClock(std::function<int64_t()> nowMs, TimedSong song) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.clock = std::move(nowMs);
  e.timed = song;
  e.timedPlays.clear();
}

std::vector<std::string> Calls() {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  return e.log;
}

std::vector<std::string> CallsExceptPlayStatus() {
  // Works on the copy Calls returns and takes no lock itself, since Calls locks the same mutex.
  auto calls = Calls();
  std::erase_if(calls, [](const std::string& c) { return c.starts_with("MIDASgetPlayStatus("); });
  return calls;
}

int CountCalls(std::string_view prefix) {
  auto calls = Calls();
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return std::string_view(c).starts_with(prefix);
  }));
}

void ClearCalls() {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.log.clear();
}

void SetLogging(bool on) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.logging = on;
}

// For MIDASplayModule and SONGVANEplayModuleAfter the result is returned as the handle itself,
// without using up a counted one. A scripted result stays until it is replaced or Reset is called.
void SetResult(const std::string& entryPoint, int32_t result) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.results[entryPoint] = result;
}

void SetLoadResult(const std::string& fileName, int32_t handle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.loadResults[fileName] = handle;
}

void SetLoadRequiresFile(bool required) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.loadRequiresFile = required;
}

void SetModule(const Module& module) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.defaultModule = module;
}

void SetModule(const std::string& fileName, const Module& module) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.modules[fileName] = module;
}

void SetNextPlayHandle(int32_t handle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.nextPlay = handle;
}

void SetPlayStatus(int32_t position, int32_t pattern, int32_t row, int32_t loopCount) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.status.position = position;
  e.status.pattern = pattern;
  e.status.row = row;
  e.status.songLoopCount = loopCount;
}

void SetPlayStatusOf(int32_t playHandle, int32_t position, int32_t pattern, int32_t row,
                     int32_t loopCount) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  // Creates the entry on first use. From then on this play no longer follows SetPlayStatus.
  PlayStatusRecord& s = e.statusOf[playHandle];
  s.position = position;
  s.pattern = pattern;
  s.row = row;
  s.songLoopCount = loopCount;
}

void SetPlayStatusResult(int32_t result) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.statusResult = result;
}

void EndSong(int32_t playHandle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  auto own = e.statusOf.find(playHandle);
  // Gives the play its own copy of the shared status first, so that the count rises for this play
  // alone: with a shared count of 0, this play reports 1 and the others still 0.
  if (own == e.statusOf.end()) own = e.statusOf.emplace(playHandle, e.status).first;
  ++own->second.songLoopCount;
  // Several plays may wait for the same one, so the loop goes through the whole map. Erasing
  // invalidates the iterator, hence the step through erase's return value.
  for (auto it = e.waiting.begin(); it != e.waiting.end();)
    it = it->second == playHandle ? e.waiting.erase(it) : std::next(it);
}

int32_t WaitingFor(int32_t playHandle) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  auto it = e.waiting.find(playHandle);
  return it == e.waiting.end() ? 0 : it->second;
}

PlayStatusRecord PlayStatus() {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  return e.status;
}

void SetOptionValue(int32_t option, int32_t value) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.options[option] = value;
}

int32_t OptionValue(int32_t option) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  auto it = e.options.find(option);
  return it == e.options.end() ? 0 : it->second;
}

std::string LibraryPath() {
  Dl_info info{};
  // Looks up which loaded object contains Reset, which is the one holding this Engine. A dlopen of
  // that same file yields the copy already loaded, so control functions and entry points share one
  // state.
  if (dladdr(reinterpret_cast<void*>(&Reset), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  // realpath allocates the result, which must be freed here. When it fails, the path as the loader
  // reported it is kept.
  if (char* real = realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  return path;
}

}  // namespace songvane::fake

using songvane::fake::E;

FAKE_EXPORT int32_t MIDASstartup(void) { return songvane::fake::Simple("MIDASstartup"); }
FAKE_EXPORT int32_t MIDASinit(void) { return songvane::fake::Simple("MIDASinit"); }
FAKE_EXPORT int32_t MIDASstopBackgroundPlay(void) {
  return songvane::fake::Simple("MIDASstopBackgroundPlay");
}
FAKE_EXPORT int32_t MIDASclose(void) { return songvane::fake::Simple("MIDASclose"); }
FAKE_EXPORT int32_t MIDASsuspend(void) { return songvane::fake::Simple("MIDASsuspend"); }
FAKE_EXPORT int32_t MIDASresume(void) { return songvane::fake::Simple("MIDASresume"); }

namespace songvane::fake {
namespace {
// Counterpart of Simple for integer arguments: {3, 64} for MIDASsetMusicVolume logs
// "MIDASsetMusicVolume(3,64)". It locks and unlocks by itself, so callers must take the mutex only
// after it returns.
int32_t WithArgs(const char* name, std::initializer_list<int32_t> args) {
  auto& e = E();
  std::lock_guard lock(e.mutex);
  if (e.logging) {
    std::string line = std::string(name) + "(";
    bool first = true;
    for (int32_t a : args) {
      if (!first) line += ',';
      line += N(a);
      first = false;
    }
    e.log.push_back(line + ")");
  }
  return ResultOf(e, name);
}
}  // namespace
}  // namespace songvane::fake

FAKE_EXPORT int32_t MIDASstartBackgroundPlay(int32_t pollRate) {
  return songvane::fake::WithArgs("MIDASstartBackgroundPlay", {pollRate});
}
FAKE_EXPORT int32_t MIDASstopModule(int32_t playHandle) {
  // Logs and releases the lock before it is taken again below; holding it across this call would
  // deadlock. The play is dropped whatever result is scripted.
  const int32_t result = songvane::fake::WithArgs("MIDASstopModule", {playHandle});
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.timedPlays.erase(playHandle);
  // A stopped play no longer waits, and a play that waited for it comes in.
  e.waiting.erase(playHandle);
  for (auto it = e.waiting.begin(); it != e.waiting.end();)
    it = it->second == playHandle ? e.waiting.erase(it) : std::next(it);
  return result;
}

FAKE_EXPORT int32_t SONGVANEsetPlayEnd(int32_t playHandle, int32_t endsAtSongEnd) {
  return songvane::fake::WithArgs("SONGVANEsetPlayEnd", {playHandle, endsAtSongEnd});
}

FAKE_EXPORT int32_t SONGVANEplayModuleAfter(int32_t module, int32_t previousPlay,
                                            int32_t crossfadeMs) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "SONGVANEplayModuleAfter", N(module), N(previousPlay), N(crossfadeMs));
  // A scripted result ends the call here: no handle is used up and nothing is recorded as waiting.
  if (auto it = e.results.find("SONGVANEplayModuleAfter"); it != e.results.end()) return it->second;
  const int32_t handle = e.nextPlay++;
  e.waiting[handle] = previousPlay;
  return handle;
}
FAKE_EXPORT int32_t MIDASsetAmplification(int32_t amplification) {
  return songvane::fake::WithArgs("MIDASsetAmplification", {amplification});
}
FAKE_EXPORT int32_t MIDASsetMusicVolume(int32_t playHandle, int32_t volume) {
  return songvane::fake::WithArgs("MIDASsetMusicVolume", {playHandle, volume});
}

FAKE_EXPORT int32_t MIDASfreeModule(int32_t module) {
  // The module is forgotten even when the scripted result reports failure. Timed plays of it
  // remain, but their duration becomes 0.
  const int32_t result = songvane::fake::WithArgs("MIDASfreeModule", {module});
  auto& e = E();
  std::lock_guard lock(e.mutex);
  e.loaded.erase(module);
  return result;
}

FAKE_EXPORT int32_t MIDASloadModule(const char* fileName) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  const std::string name = fileName ? fileName : "";
  Log(e, "MIDASloadModule", name);
  int32_t handle = 0;
  // A scripted handle leaves nextModule alone, so the next unscripted load still gets the next
  // number in order.
  if (auto it = e.loadResults.find(name); it != e.loadResults.end()) {
    handle = it->second;
  } else if (!e.loadRequiresFile || IsRegularFile(name.c_str())) {
    handle = e.nextModule++;
  }
  // 0 means the load failed, so it is never recorded as a loaded module.
  if (handle != 0) e.loaded[handle] = name;
  return handle;
}

FAKE_EXPORT int32_t MIDASplayModule(int32_t module, int32_t loopSong) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASplayModule", N(module), N(loopSong));
  if (auto it = e.results.find("MIDASplayModule"); it != e.results.end()) return it->second;
  const int32_t play = e.nextPlay++;
  // Anchors the play at song time 0 now. Without a clock no entry is made, and the play answers
  // from the scripted status.
  if (e.clock) e.timedPlays[play] = Engine::TimedPlay{e.clock(), 0, module};
  return play;
}

FAKE_EXPORT int32_t MIDASgetModuleInfo(int32_t module, ModuleInfoRecord* info) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASgetModuleInfo", N(module));
  const Module* m = ModuleOf(e, module);
  if (m == nullptr) return 0;
  if (info != nullptr) {  // filled whatever the result: the binding must judge it
    // The byte count comes from the record's field, which must be no larger than the 32 bytes of a
    // RawName.
    std::memcpy(info->songName, m->songName.data(), sizeof info->songName);
    info->songLength = m->length;
    info->numPatterns = m->patterns;
    info->numInstruments = m->instruments;
    info->numChannels = m->channels;
  }
  return m->infoResult;
}

FAKE_EXPORT int32_t MIDASgetInstrumentInfo(int32_t module, int32_t instrument,
                                           InstrumentInfoRecord* info) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASgetInstrumentInfo", N(module), N(instrument));
  const Module* m = ModuleOf(e, module);
  if (m == nullptr || instrument < 0 || instrument >= m->instruments) return 0;
  if (info != nullptr) {
    const auto index = static_cast<std::size_t>(instrument);
    // The instrument count may exceed the scripted names: with instruments 3 and two names, index
    // 2 passes the range check and gets the fallback name.
    const RawName name = index < m->instrumentNames.size() ? m->instrumentNames[index] : Name("");
    std::memcpy(info->instName, name.data(), sizeof info->instName);
  }
  return m->instrumentInfoResult;
}

FAKE_EXPORT int32_t MIDASgetPlayStatus(int32_t playHandle, PlayStatusRecord* status) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  // Log tests the flag too, but only after its arguments are built; this test spares the polled
  // call that string when logging is off.
  if (e.logging) Log(e, "MIDASgetPlayStatus", N(playHandle));
  if (status != nullptr) {
    const auto own = e.statusOf.find(playHandle);
    *status = own == e.statusOf.end() ? e.status : own->second;
    if (const Engine::TimedPlay* timed = TimedPlayOf(e, playHandle))
      *status = TimedStatus(e, *timed);
  }
  return e.statusResult;
}

FAKE_EXPORT int32_t MIDASsetPosition(int32_t playHandle, int32_t newPosition) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASsetPosition", N(playHandle), N(newPosition));
  if (Engine::TimedPlay* timed = TimedPlayOf(e, playHandle)) {
    const Module* m = ModuleOf(e, timed->module);
    // Timed moves are clamped to the song: with length 3, a request for 7 goes to position 2 (800
    // ms) and -1 goes to 0. The untimed path below stores the position as given.
    const int32_t last = m != nullptr ? std::max(0, m->length - 1) : 0;
    MoveTimed(e, *timed, int64_t{std::clamp(newPosition, 0, last)} * e.timed.PositionMs());
    return ResultOf(e, "MIDASsetPosition");
  }
  const auto own = e.statusOf.find(playHandle);
  (own == e.statusOf.end() ? e.status : own->second).position = newPosition;
  return ResultOf(e, "MIDASsetPosition");
}

FAKE_EXPORT int32_t MIDASsetOption(int32_t option, int32_t value) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASsetOption", N(option), N(value));
  // Stored whatever result is scripted, so MIDASgetOption returns the new value even after a
  // reported failure.
  e.options[option] = value;
  return ResultOf(e, "MIDASsetOption");
}

FAKE_EXPORT int32_t MIDASgetOption(int32_t option) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Log(e, "MIDASgetOption", N(option));
  auto it = e.options.find(option);
  return it == e.options.end() ? 0 : it->second;
}

// --- The engine's own entry points, answered only while playing in time -------------

FAKE_EXPORT int32_t SONGVANEdescribeModule(int32_t module, SONGVANEsongSink sink, void* user) {
  using namespace songvane::fake;
  auto& e = E();
  std::unique_lock lock(e.mutex);
  const Module* m = ModuleOf(e, module);
  if (!e.clock || m == nullptr || sink == nullptr) return 0;
  const int64_t duration = DurationMs(e, module);
  // The pointer is valid only under the lock, and a sink that calls back could change or free the
  // module, so the figures are copied first.
  const Module copy = *m;
  lock.unlock();  // the sink may call back
  sink(user, SONGVANE_ITEM_ORDERS, 0, "", copy.length);
  sink(user, SONGVANE_ITEM_PATTERNS, 0, "", copy.patterns);
  sink(user, SONGVANE_ITEM_CHANNELS, 0, "", copy.channels);
  sink(user, SONGVANE_ITEM_SUBSONG, 0, "", duration);
  sink(user, SONGVANE_ITEM_CURRENT_SUBSONG, 0, "", 0);
  return 1;
}

FAKE_EXPORT int32_t SONGVANEgetPlayTime(int32_t playHandle, int64_t* elapsedMs) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  int64_t ms = 0;
  const Engine::TimedPlay* timed = TimedPlayOf(e, playHandle);
  if (timed != nullptr) {
    const int64_t duration = DurationMs(e, timed->module);
    ms = duration > 0 ? TotalMs(e, *timed) % duration : 0;
  }
  // Written even when the play is not timed, so the caller then reads 0 along with the result 0.
  if (elapsedMs != nullptr) *elapsedMs = ms;
  return timed != nullptr ? 1 : 0;
}

FAKE_EXPORT int32_t SONGVANEsetPlayTime(int32_t playHandle, int64_t ms) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Engine::TimedPlay* timed = TimedPlayOf(e, playHandle);
  if (timed == nullptr) return 0;
  const int64_t duration = DurationMs(e, timed->module);
  if (ms < 0 || ms > duration) return 0;
  // The end itself is accepted but becomes the last millisecond: 1200 in a 1200 ms song moves to
  // 1199. Otherwise the play would land at the start of the next pass with one loop more.
  MoveTimed(e, *timed, std::min(ms, duration - 1));
  return 1;
}

FAKE_EXPORT int32_t SONGVANEsetPositionMs(int32_t playHandle, int64_t ms) {
  using namespace songvane::fake;
  auto& e = E();
  std::lock_guard lock(e.mutex);
  Engine::TimedPlay* timed = TimedPlayOf(e, playHandle);
  if (timed == nullptr) return 0;
  const int64_t duration = DurationMs(e, timed->module);
  if (ms < 0 || ms > duration) return 0;
  const int64_t at = std::min(ms, duration - 1);
  // Rounds down to the start of the row: with 50 ms rows, 530 becomes 500, and the end at 1200
  // becomes 1199, then 1150, the last row.
  MoveTimed(e, *timed, at - at % e.timed.rowMs);
  return 1;
}
