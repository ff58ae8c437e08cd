// The Player control: loads a tracker module (XM, IT, S3M, MOD), plays it through the
// engine, reports its position through events, keeps a play list and an instrument
// list, and deletes, copies, moves and renames the loaded file.
//
// Threading: a Player lives on one user-interface thread; every call and every event
// happens there. Events are delivered synchronously; a handler may call back into the
// Player from any event.
// Failures: calls throw songvane::Error as each documents; Load catches everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/companions.h"
#include "songvane/constants.h"
#include "songvane/export.h"
#include "songvane/file_list.h"
#include "songvane/instruments.h"
#include "songvane/site.h"

namespace songvane {

namespace player {
struct PlayerInternals;  // inside the project only
}

// The seventeen events. Override what you need; the defaults do nothing. The three
// change events pass the Player's own member: a value the handler writes is kept.
class SONGVANE_API PlayerEvents {
 public:
  virtual ~PlayerEvents() = default;
  virtual void BeforeLoad() {}
  virtual void AfterLoad() {}
  virtual void BeforePlay() {}
  virtual void AfterPlay() {}
  virtual void BeforeStop() {}
  virtual void AfterStop() {}
  virtual void BeforePause() {}
  virtual void AfterPause() {}
  virtual void BeforeClose() {}
  virtual void AfterClose() {}
  virtual void BeforeFadeout() {}
  virtual void AfterFadeout() {}
  virtual void ModuleRestart() {}
  virtual void InitFailed() {}
  virtual void PositionChange(int32_t& /*Position*/) {}
  virtual void PatternChange(int32_t& /*Pattern*/) {}
  virtual void RowChange(int32_t& /*Row*/) {}
};

// What the engine does with this Player's module now. The control's IsPaused keeps
// its own meaning (set by Pause, cleared only by StopPlay), so it stays true after a
// Play that follows a Pause; State tells whether playback is paused now.
enum class PlayState : int32_t {
  Stopped = 0,  // nothing loaded, or loaded and not playing (after StopPlay, a new load,
                // or a Play the engine refused: IsPlaying is then set, but nothing plays)
  Playing = 1,  // the engine plays the module
  Paused = 2,   // paused now: Pause came last, no Play or StopPlay since
};

// Several Players may run at once, on one thread or on several (each with its own Site
// and Helper): each keeps its own module, figures, state and events, and the engine
// mixes every play (up to 16 at once). See docs/player.md, "Several Players".
class SONGVANE_API Player {
 public:
  // Creates the control: its Helper (Attach), lists, MessageService, file dialog,
  // shell functions and timers, the companions from the registry, then applies the
  // option defaults and resets the engine binding of this thread. The site and the
  // registry must outlive the Player.
  // Throws Error 429 when a companion cannot be created (an attached Helper is
  // detached again).
  explicit Player(std::shared_ptr<Site> site,
                  const ComponentRegistry& registry = ComponentRegistry::Global());
  // Closes the module (unless the last engine start failed) and the engine, then
  // detaches the Helper (failures ignored).
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // --- Container handlers ---------------------------------------------------------
  void InitProperties();                                 // a new instance: option defaults
  void ReadProperties(PropertyBag& bag);                 // a restored instance (never throws)
  void WriteProperties(PropertyBag& bag);                // throws what the bag throws
  void Resize(int32_t widthTwips, int32_t heightTwips);  // always 585 x 615 twips

  // --- Events: any number of sinks, called in connection order ---------------------
  // A sink already connected is ignored. An event goes to the sinks connected when it
  // was raised, minus those disconnected meanwhile; a sink must outlive its connection.
  void Connect(PlayerEvents* sink);
  void Disconnect(PlayerEvents* sink);

  // --- Commands ---------------------------------------------------------------------
  void About();                            // never throws
  bool Load(const std::string& FileName);  // never throws but what the MessageService throws
  // Reads and times `FileName` now, on the calling thread, so that the next Load of
  // the same, unchanged file (by any Player of the process) takes it at once: a host
  // calls it on a worker thread, then Load on its UI thread, which a load then never
  // holds. One file is kept; a new one replaces it. False when the file does not load.
  // Threading: any thread, also while Players load and play. Never throws.
  static bool Prepare(const std::string& FileName) noexcept;
  void CloseModule();
  void Play();
  void StopPlay();
  void Pause();
  void FastForward(int32_t Amount = 1);
  void Rewind(int32_t Amount = 1);  // throws Error 6 for the most negative amount
                                    // (only while playing; otherwise it does nothing)
  void SetPosition(int32_t NewPosition);
  bool ShowLoad(int32_t hWnd_To_Lock = 0);
  void ShowConfig(int32_t& Config);
  void ShowConfig(int32_t&& Config) { ShowConfig(Config); }
  void ShowHelp(int32_t& Help);
  void ShowHelp(int32_t&& Help) { ShowHelp(Help); }
  bool Delete();
  bool Copy();
  bool Move();
  bool Rename();

  // --- Properties ---------------------------------------------------------------------
  std::shared_ptr<songvane::Instruments> Instruments() const;
  std::shared_ptr<songvane::FileList> FileList() const;
  std::string Title() const;
  int32_t Length() const;
  int32_t Patterns() const;
  int32_t Channels() const;
  std::string FileName() const;
  int32_t CurrentPosition() const;
  int32_t CurrentPattern() const;
  int32_t CurrentRow() const;

  // Persisted options; every write tells the container, even with the same value.
  bool DisplayInitFailure() const;
  void SetDisplayInitFailure(bool value);
  bool DisplayLoadFailure() const;
  void SetDisplayLoadFailure(bool value);
  bool AllowMultiOpen() const;
  void SetAllowMultiOpen(bool value);
  bool AutoPlay() const;
  void SetAutoPlay(bool value);
  bool UnloadEngineOnClose() const;
  void SetUnloadEngineOnClose(bool value);  // may open or close the engine

  // --- State, read-only (for hosts that show it, and for tests) ---------------------
  bool IsLoaded() const;
  bool IsPlaying() const;
  bool IsPaused() const;
  bool EngineOpen() const;
  bool EngineFailed() const;
  bool PlayListPending() const;
  int32_t CurrentLoop() const;
  int32_t MusicVolume() const;
  int32_t FadeoutTimeMs() const;
  // The play state the host API reads (ElapsedMs, SeekMs, the levels): see PlayState.
  // No lock, no allocation.
  PlayState State() const noexcept;

  // The output the open engine plays on: 0 the sound server, 1 silent output, 2 SDL2's
  // default device (the sound server's setting falls back to it when no server
  // answers); -1 while the engine is closed. For a host that tells its user where the
  // sound goes. Never throws.
  int32_t OutputInUse() const;
  // Why the engine's sound output did not open at the last failed start (the one
  // InitFailed reported), in the sound library's words; "" after a start that opened.
  std::string OutputError() const;

  // --- Beyond the control: time, subsongs, song text, levels, play controls ---------
  // Each describes this Player's own module. With nothing loaded the readers give 0,
  // "" or an empty list and the play controls only remember their value.

  // Resumes playback as a listener expects of a play/pause key:
  //  - paused now: plays on from the sample heard last (no jump back to the start of
  //    the paused position, no jump in ElapsedMs), or from where a seek made while
  //    paused asked; it raises what Play raises: BeforePlay, the change events of the
  //    first poll (the resumed position, pattern and row), AfterPlay;
  //  - stopped with a module loaded: the same as Play (from position 1);
  //  - playing, or nothing loaded: nothing, no event.
  // A BeforePlay handler may change the state: a StopPlay there makes it play from
  // position 1, a CloseModule means no playback. Throws what Play throws.
  // Play itself keeps the control's meaning: after Pause it starts at the start of the
  // paused position.
  void Resume();

  // Duration (ms) of the current subsong: one pass, as played with its loop.
  int64_t DurationMs() const;
  // false when DurationMs() is only as far as the engine followed the song (one that
  // runs for hours or never ends): it plays on past that. true with nothing loaded.
  bool DurationComplete() const;
  // The audible time (ms) since the song's start (what is heard now, not what is
  // mixed ahead), by State(): playing, the engine's time (after Play that follows a
  // Pause, from the start of the paused position on); paused now, where Resume will
  // play on (the time heard last, or a stored seek's target); stopped, 0. No lock, no
  // allocation.
  int64_t ElapsedMs() const noexcept;
  // Moves to the row that plays `ms` after the song's start, by State(): playing, at
  // once, raising the change events a move raises; paused now, stored and made when
  // playback resumes (Resume or Play), no event; stopped, nothing. StopPlay, Load and
  // CloseModule drop a stored seek. Throws Error 9 for a time < 0 or past
  // DurationMs() (playing or paused).
  void SeekMs(int64_t ms);

  int32_t SubsongCount() const;  // 1 for a module with one song, 0 with nothing loaded
  std::vector<std::string> SubsongNames() const;
  // Duration (ms) of subsong [0, SubsongCount()[ and whether it is whole, as
  // DurationMs() and DurationComplete() tell for the current one. Throw Error 9 for an
  // index out of range.
  int64_t SubsongDurationMs(int32_t index) const;
  bool SubsongDurationComplete(int32_t index) const;
  int32_t CurrentSubsong() const;  // [0, SubsongCount()[, or kAllSubsongs
  // Selects a subsong, or kAllSubsongs: every subsong one after another (the positions
  // and Length are then the whole order list's, DurationMs their sum); a playing
  // module restarts at its beginning, and the positions and Length describe it.
  // Throws Error 9 for an index outside [0, SubsongCount()[ other than kAllSubsongs.
  static constexpr int32_t kAllSubsongs = -1;
  void SelectSubsong(int32_t index);

  std::string Artist() const;
  std::string Message() const;      // the module's comment text, lines split by '\n'
  std::string FormatName() const;   // the format's long name
  std::string TrackerName() const;  // the tracker that saved it, when known
  std::vector<std::string> InstrumentNames() const;  // empty where the format has none
  std::vector<std::string> SampleNames() const;

  // Levels as heard now: peak 0..1, decaying as a meter expects; 0 when silent, and
  // unless State() is Playing. No lock, no allocation. ChannelLevels writes min(count, Channels())
  // values and returns how many it wrote.
  std::size_t ChannelLevels(float* levels, std::size_t count) const noexcept;
  void MasterLevels(float& left, float& right) const noexcept;

  // Play controls, at once while playing. Factors are 1.0 as written, [0.25, 4];
  // channels are [0, Channels()[. Out of range: Error 9. A soloed channel mutes every
  // channel that is not soloed.
  void SetTempoFactor(double factor);
  double TempoFactor() const noexcept;
  void SetPitchFactor(double factor);
  double PitchFactor() const noexcept;
  void SetChannelMuted(int32_t channel, bool muted);
  bool ChannelMuted(int32_t channel) const;
  void SetChannelSolo(int32_t channel, bool solo);
  bool ChannelSolo(int32_t channel) const;

  // This Player's own music volume (0..64) and fade-out time (ms, >= 0), in force at
  // once and kept across loads and engine restarts until the host sets them again or
  // the configuration changes that value (the Helper then reports another one); not
  // saved. Out of range: Error 9.
  void SetMusicVolume(int32_t volume);
  void SetFadeoutTimeMs(int32_t ms);

  // Plays the loaded module right after `previous`'s song ends, as Play does
  // (BeforePlay, the first poll, AfterPlay; IsPlaying from now on), but heard only from
  // the frame after that song's last, with no gap; with crossfadeMs > 0 it comes in that
  // many ms before the end instead, the two crossing with equal-power gains in the
  // engine's mixer. `previous` then ends at its song's end instead of starting over (its
  // ModuleRestart still comes) and stays silent until stopped. Until heard, the
  // positions are the song's first and ElapsedMs() is 0. When `previous` plays nothing
  // (or is this Player) it starts at once, from the song's start. Both Players must be
  // on one engine (one process). Throws Error 9 for crossfadeMs < 0, Error 453 when the
  // engine lacks the entry point (nothing then plays).
  void PlayAfter(const Player& previous, int32_t crossfadeMs = 0);
  // With true, the song that plays ends at its next end instead of starting over (its
  // ModuleRestart still comes) and stays silent until stopped: for the last song of a
  // list. False lets it start over again. A new play starts over as always. Nothing
  // when no module plays; Error 453 when the engine lacks the entry point.
  void SetEndAtSongEnd(bool ends);

  // The companions this Player created (for hosts that drive them, e.g. a bridge).
  Helper& GetHelper() const;
  Site& GetSite() const;

 private:
  class Impl;
  friend struct player::PlayerInternals;
  std::unique_ptr<Impl> impl_;
};

}  // namespace songvane
