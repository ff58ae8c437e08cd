// songvane::Sequencer: a play list played through one or two Players. It owns the
// walk through the list (next, previous, jump; repeat off, one or all; shuffle that
// plays every entry once before any again), skips what does not play and tells the
// host why, moves on when a song ends or comes round to its loop, and, with a second
// Player, joins the songs gaplessly (the next one loaded and primed before the end,
// its first frame right after the last one's last frame) or crossfades them over N ms
// with equal-power gains in the engine's mixer.
//
// The Player that plays the current song is Current(): its title, time, positions and
// events are what a status line or an MPRIS player shows. With two Players the two
// swap roles at each join.
//
// Threading: the Sequencer lives on its Players' thread (the Site's); every call and
// every SequencerEvents call happens there. It reacts to the Players' events and does
// the loading that follows a song's end from a timer of the Site, never from inside a
// Player's own event.
// Failures: Load failures are no exceptions here (the entry is skipped, see
// SequencerEvents::SongSkipped); what a Player's transport throws passes through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/export.h"
#include "songvane/player.h"

namespace songvane {

enum class RepeatMode {
  kOff,  // the list plays once and ends after its last entry
  kOne,  // the current song plays again and again (next and previous still move)
  kAll,  // after the last entry the list starts over (a new shuffle when shuffled)
};

// What the host hears from a Sequencer. Override what you need.
class SONGVANE_API SequencerEvents {
 public:
  virtual ~SequencerEvents() = default;
  // Entry `index` is now the song heard, on Current(): after a jump, next or previous,
  // or when the list moved on at a song's end.
  virtual void SongChanged(int32_t /*index*/) {}
  // Entry `index` did not play and is skipped for the rest of this list (until
  // SetEntries): the file is missing or unreadable, is no module the engine plays,
  // or Prepare refused it. `reason` says which, in a few words.
  virtual void SongSkipped(int32_t /*index*/, const std::string& /*path*/,
                           const std::string& /*reason*/) {}
  // The list ended: the last song ended with repeat off, or nothing in it plays.
  // Nothing plays any more.
  virtual void Finished() {}
  // A song has just started on `player` (or, for a gapless join, is primed to follow
  // the current one): the place to select a subsong or seek to a start. Return false,
  // with a reason, to skip the entry instead.
  virtual bool Prepare(Player& /*player*/, int32_t /*index*/, std::string& /*reason*/) {
    return true;
  }
  // The engine could not open its output for a load (the Player reported InitFailed).
  // Return true to try that load once more (after switching to another output, for
  // instance); false gives up: the Sequencer stops and reports Finished.
  virtual bool OutputFailed(Player& /*player*/) { return false; }
};

struct SequencerOptions {
  RepeatMode repeat = RepeatMode::kOff;
  bool shuffle = false;
  // With a second Player: the next song follows the current one with no gap. Without
  // one (or with false), the next song is loaded when the current one has ended.
  bool gapless = true;
  // With a second Player: > 0 crossfades the songs over that many ms (instead of the
  // gapless join); the outgoing song ends at its end, the incoming one starts that long
  // before. [0, 30000].
  int32_t crossfadeMs = 0;
  // Passes of each song before the list moves on (1: once); RepeatMode::kOne is for
  // ever. [1, 1000].
  int32_t passes = 1;
  // The shuffle's seed; 0 takes one from the clock.
  uint32_t seed = 0;
};

class SONGVANE_API Sequencer {
 public:
  // Plays through `first`, and with `second` (may be null) primes the next song on the
  // other Player for gapless play and crossfades. Both must outlive the Sequencer, be
  // on one thread and engine, and are driven by it from now on: the host calls their
  // readers and play controls (seek, volume, pause through Pause/Resume here), but
  // loads and starts songs through the Sequencer. Throws Error 9 for options out of
  // range.
  Sequencer(Player& first, Player* second = nullptr, const SequencerOptions& options = {});
  // Disconnects from the Players; what plays goes on.
  ~Sequencer();
  Sequencer(const Sequencer&) = delete;
  Sequencer& operator=(const Sequencer&) = delete;

  // One sink at a time (null for none); it must outlive its connection.
  void SetEvents(SequencerEvents* events);

  // --- The list ------------------------------------------------------------------------
  // Replaces the entries. What plays goes on; it stays the current entry when its path is
  // in the new list (the first such), otherwise nothing is current until the next move.
  void SetEntries(std::vector<std::string> paths);
  // Adds entries at the end (a shuffle takes them into its round).
  void Append(const std::vector<std::string>& paths);
  const std::vector<std::string>& Entries() const;
  int32_t Count() const;

  // --- Moves: each returns true when a song plays afterwards ---------------------------
  // Plays entry `index` (skipping forward past entries that do not play). Throws Error
  // 9 for an index outside [0, Count()[.
  bool Jump(int32_t index);
  // Starts the list: the first entry, or a random one when shuffled.
  bool Start();
  // The next entry as the list's order has it (shuffled, wrapping with repeat all);
  // false, with the current song going on, when there is none.
  bool Next();
  // The entry before: the one played before it when shuffled, else the one above it
  // (wrapping with repeat all); false, with the song going on, when there is none.
  bool Previous();
  // Pauses the current song; Resume goes on from the time heard last (and primes the
  // next song again).
  void Pause();
  void Resume();
  // The host ends the current song's pass now (a seek past its end, a time limit of its
  // own): with passes left, or repeat one, the song starts again from its beginning;
  // with `wholeSong`, or on its last pass, the list moves on as at the song's end.
  void EndPass(bool wholeSong = false);
  // Stops (with the Players' fade-out); nothing is current afterwards.
  void Stop();

  // --- Options, in force at once (a primed next song is primed again) -----------------
  void SetRepeat(RepeatMode mode);
  RepeatMode Repeat() const;
  void SetShuffle(bool on);
  bool Shuffle() const;
  void SetGapless(bool on);
  bool Gapless() const;
  void SetCrossfadeMs(int32_t ms);  // Error 9 outside [0, 30000]
  int32_t CrossfadeMs() const;
  void SetPasses(int32_t passes);  // Error 9 outside [1, 1000]
  int32_t Passes() const;

  // --- State -----------------------------------------------------------------------------
  // The entry heard, -1 when none.
  int32_t CurrentIndex() const;
  // The Player of the current song (the first Player while nothing plays).
  Player& Current() const;
  // The current song's play state (Current().State()): stopped when nothing is current.
  PlayState State() const noexcept;
  // Whether Next / Previous would find an entry (for a host's buttons).
  bool HasNext() const;
  bool HasPrevious() const;
  // The passes of the current song that have ended.
  int32_t PassesPlayed() const;
  // The entry primed to follow the current song, -1 when none.
  int32_t QueuedIndex() const;
  // The song before the current one still plays out its end on the other Player (a
  // crossfade): the current song is heard from the moment its Player's audio is, and
  // the next one is primed once the song before has ended.
  bool Crossfading() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace songvane
