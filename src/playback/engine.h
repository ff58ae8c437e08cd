// The engine behind the entry points: the loaded modules and their handles, the plays
// that run, the options and the output. One instance per process (the entry points are
// plain C functions); each entry point is one method here.
//
// Several users share it. MIDASinit while the engine is open counts one more user
// (and, when a basic option changed since it opened, reopens the output with the new
// settings while every play goes on); MIDASclose closes it when the last user closes.
// Background play and suspension count the same way, so one user's stop or suspend
// does not silence another's plays for longer than the call. Up to Mixer::kMaxPlays
// modules play at once, mixed; MIDASplayModule past that returns 0.
//
// Threading: the methods are serialized by one API lock, so any thread may call them;
// PlayStatus takes no lock. Handles count up from 1 and are never reused while the
// process lives (until the 32-bit counter would wrap), so a stale handle is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <string>
#include "engine_abi/midas_api.h"
#include "engine_abi/songvane_api.h"
#include "playback/loaded_module.h"

#include "playback/mixer.h"
#include "playback/options.h"
#include "playback/output.h"

namespace songvane::playback {

class Engine {
 public:
  static Engine& Instance();

  int32_t Startup();
  int32_t Init();
  // Why the last open of the output failed (Init returning 0, or a change of output
  // options that fell back), in the library's own words; "" when it succeeded.
  std::string OutputError();
  int32_t StartBackgroundPlay();
  int32_t StopBackgroundPlay();
  int32_t Close();
  int32_t LoadModule(const char* fileName);
  // Loads the file on the calling thread and keeps it for the next LoadModule of the
  // same file (unchanged since: device, inode, size and time), which then takes it at
  // once. One prepared module is kept; a new one replaces it. 1, or 0 when it does not
  // load. Any thread; it does not wait for the engine's lock while loading.
  int32_t PrepareModule(const char* fileName);
  int32_t PlayModule(int32_t module, int32_t loopSong);
  int32_t StopModule(int32_t playHandle);
  int32_t FreeModule(int32_t module);
  int32_t GetModuleInfo(int32_t module, ModuleInfoRecord* info);
  int32_t GetInstrumentInfo(int32_t module, int32_t instrument, InstrumentInfoRecord* info);
  int32_t GetPlayStatus(int32_t playHandle, PlayStatusRecord* status) const;
  int32_t SetPosition(int32_t playHandle, int32_t position);
  int32_t SetOption(int32_t option, int32_t value);
  int32_t GetOption(int32_t option);
  int32_t SetAmplification(int32_t amplification);
  int32_t SetMusicVolume(int32_t playHandle, int32_t volume);
  int32_t Suspend();
  int32_t Resume();

  // The engine's own entry points (songvane_api.h).
  int32_t DescribeModule(int32_t module, SONGVANEsongSink sink, void* user);
  int32_t SelectSubsong(int32_t module, int32_t subsong);
  int32_t PlayModuleAfter(int32_t module, int32_t previousPlay, int32_t crossfadeMs);
  int32_t SetPlayEnd(int32_t playHandle, int32_t endsAtSongEnd);
  int32_t GetPlayTime(int32_t playHandle, int64_t* elapsedMs) const;  // no lock
  // `exact`: on to the frame at `ms` (SONGVANEsetPlayTime), else the row's start.
  int32_t SetPositionMs(int32_t playHandle, int64_t ms, bool exact = false);
  int32_t GetLevels(int32_t playHandle, float* channels, int32_t count, float* master) const;
  int32_t SetPlayFactor(int32_t playHandle, int32_t which, double factor);
  int32_t SetChannelMuted(int32_t playHandle, int32_t channel, int32_t muted);

 private:
  Engine() = default;
  static int32_t NextHandle(int32_t& counter);
  void StopPlayLocked(int32_t playHandle);
  LoadedModule* FindModule(int32_t handle);
  // Opens an output with `options`; false (and no output) when it cannot.
  bool OpenOutputLocked(const Options& options);
  // The open engine with other basic options in force: the output opened again with
  // the new ones, every play going on. False when that output cannot open; the old
  // settings are then back in force.
  bool ReopenLocked();
  bool BasicOptionsChangedLocked() const;

  std::mutex api_;
  Options options_;  // as set; the basic ones take effect when the engine opens
  Options inForce_;  // what the output was opened with
  Mixer mixer_;
  std::unique_ptr<Output> output_;
  int32_t outputInUse_ = -1;  // the kind of output_ (engine option kOutputInUse)
  std::string outputError_;   // OutputError()
  bool open_ = false;         // MIDASinit succeeded, the last user has not closed
  int users_ = 0;             // MIDASinit calls that opened or joined, less MIDASclose calls
  int background_ = 0;        // MIDASstartBackgroundPlay calls less MIDASstopBackgroundPlay
  int suspended_ = 0;         // MIDASsuspend calls less MIDASresume calls
  int32_t amplification_ = 100;
  std::map<int32_t, std::unique_ptr<LoadedModule>> modules_;
  // The prepared module and the file it came from (PrepareModule).
  struct Prepared {
    std::string fileName;
    std::string identity;
    std::unique_ptr<LoadedModule> module;
  };
  std::unique_ptr<LoadedModule> TakePrepared(const char* fileName);
  std::mutex preparedLock_;
  Prepared prepared_;
  int32_t moduleCounter_ = 0;
  int32_t playCounter_ = 0;
  std::map<int32_t, int32_t> plays_;  // play handle -> module handle
};

}  // namespace songvane::playback
