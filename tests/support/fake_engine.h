// Control of the recording fake engine (libsongvane_fake_engine.so). The fake exports
// every engine entry point, logs each call as one line ("MIDASsetOption(2,1)",
// "MIDASloadModule(/m/a.xm)", "MIDASgetPlayStatus(1)") and answers from a script.
// Unscripted, it behaves like a small working engine: every name loads and gets the
// next module handle (1, 2, ...), every play gets the next play handle, getOption
// answers the last value set for the option (0 before), setPosition moves the play
// status's position, and every other call returns 1.
//
// Threading: all functions lock; entry points may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/binding.h"
#include "engine_abi/midas_api.h"

namespace songvane::fake {

using RawName = std::array<char, 32>;

// 32 bytes holding `text`, NUL-ended when shorter (longer text is cut).
RawName Name(std::string_view text);
// 32 bytes holding `text` with no NUL; the rest filled with `fill`.
RawName NameWithoutNul(std::string_view text, char fill = ' ');

// What getModuleInfo / getInstrumentInfo answer for a loaded file.
struct Module {
  RawName songName = Name("Fake Song");
  int32_t length = 3;
  int32_t patterns = 2;
  int32_t instruments = 2;
  int32_t channels = 4;
  int32_t infoResult = 1;  // result of MIDASgetModuleInfo; the record is filled anyway
  std::vector<RawName> instrumentNames = {Name("Bass"), Name("Lead")};
  int32_t instrumentInfoResult = 1;  // result of MIDASgetInstrumentInfo in range
};

// Back to the unscripted engine: empty log, counters and options cleared, logging on.
void Reset();

// The call log, oldest first.
std::vector<std::string> Calls();
// The same without the MIDASgetPlayStatus lines (the poll's noise).
std::vector<std::string> CallsExceptPlayStatus();
// How many logged calls start with `prefix` (e.g. "MIDASgetPlayStatus").
int CountCalls(std::string_view prefix);
void ClearCalls();
// Logging off makes every entry point allocation-free (for benchmarks).
void SetLogging(bool on);

// Result of an entry point that only returns a status, by its name ("MIDASinit",
// "MIDASstartup", "MIDASstopModule", "MIDASsetPosition", ...). Default 1.
void SetResult(const std::string& entryPoint, int32_t result);
inline void SetInitResult(int32_t result) { SetResult("MIDASinit", result); }

// Loading: a file scripted with a handle gets it (0 = cannot be loaded); otherwise the
// next handle, unless SetLoadRequiresFile(true) and no regular file has that name.
void SetLoadResult(const std::string& fileName, int32_t handle);
void SetLoadRequiresFile(bool required);
// Module figures for every file (default) or for one file name.
void SetModule(const Module& module);
void SetModule(const std::string& fileName, const Module& module);
// The play handle the next MIDASplayModule returns (then counting on from it).
void SetNextPlayHandle(int32_t handle);

// The play status MIDASgetPlayStatus copies out, and its result (default 1).
void SetPlayStatus(int32_t position, int32_t pattern, int32_t row, int32_t loopCount);
void SetPlayStatusResult(int32_t result);
// The play status of one play handle instead of the shared one (moves move it too).
void SetPlayStatusOf(int32_t playHandle, int32_t position, int32_t pattern, int32_t row,
                     int32_t loopCount);
PlayStatusRecord PlayStatus();

// A play that follows another (SONGVANEplayModuleAfter) waits until that one's song
// ends or it is stopped. EndSong makes the song of `playHandle` end: its loop count
// goes up by one (from the shared status when it had none of its own) and the play
// waiting for it comes in. WaitingFor: the play `playHandle` waits for, 0 for none.
void EndSong(int32_t playHandle);
int32_t WaitingFor(int32_t playHandle);

// The engine's option values as getOption answers them.
void SetOptionValue(int32_t option, int32_t value);
int32_t OptionValue(int32_t option);

// Plays in time. With a clock set (a function answering the time in ms, such as a
// virtual-clock site's NowMs), every play runs from its start at one ms of song per ms
// of the clock through a song of the module's `length` positions, each of `rows` rows
// of `rowMs`, and comes round to its start at the end, counting the loop. The play
// status reports the position, row and pattern (position % patterns) of that time;
// MIDASsetPosition moves to the start of a position (loops kept). The engine's own
// entry points answer as the real engine's do: SONGVANEgetPlayTime the time since the
// song's start, SONGVANEsetPositionMs a move to the start of the row at that time
// (the very end: the last row), SONGVANEsetPlayTime a move to that very time,
// SONGVANEdescribeModule the song with its duration.
// Without a clock they answer 0, as an engine lacking them would, and are not logged.
struct TimedSong {
  int32_t rows = 8;
  int32_t rowMs = 50;
  int64_t PositionMs() const { return int64_t{rows} * rowMs; }
};
void SetClock(std::function<int64_t()> nowMs, TimedSong song = {});
// What MIDASgetPlayStatus answers for `playHandle` now (timed, or the scripted status);
// and the time SONGVANEgetPlayTime answers (-1 when the play does not play in time).
PlayStatusRecord StatusOfPlay(int32_t playHandle);
int64_t PlayTimeOf(int32_t playHandle);
TimedSong TimedSongInUse();

// The file name of the fake engine library, for SetEngineLibraryPath.
std::string LibraryPath();

// Points this process's binding at the fake engine for its lifetime, resets the fake
// and the calling thread's binding state (with the engine uses it holds, which the
// reset fake no longer counts); restores the default path afterwards.
class ScopedFakeEngine {
 public:
  ScopedFakeEngine() {
    Reset();
    binding::SetEngineLibraryPath(LibraryPath());
    binding::ResetEngineState();
    binding::ThreadBinding().ForgetEngineUses();
  }
  ~ScopedFakeEngine() {
    binding::SetTraceSink(nullptr);
    binding::ResetEngineState();
    binding::ThreadBinding().ForgetEngineUses();
    binding::SetEngineLibraryPath("");
  }
  ScopedFakeEngine(const ScopedFakeEngine&) = delete;
  ScopedFakeEngine& operator=(const ScopedFakeEngine&) = delete;
};

}  // namespace songvane::fake
