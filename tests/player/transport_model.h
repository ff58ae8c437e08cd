// A reference model of the Player's transport: the states and commands of the control
// (Load, CloseModule, Play, StopPlay, Pause, FastForward, Rewind, SetPosition, the
// fade-out and the 100 ms poll with its change events) and the host API's time (State,
// Resume, ElapsedMs, SeekMs with a seek stored while paused, the host's own volume and
// fade-out). It is written from the control's table of states and commands, not from
// the Player's code: each command tests its state, raises its Before event, tests
// again, acts and raises its After event, and a handler may call back into it.
//
// The model plays the song the recording fake engine plays in time (fake::SetClock):
// `length` positions of `rows` rows of `rowMs`, looping at the end. It keeps its own
// clock, which moves with the time steps and the fade-out's 50 ms waits, so that the
// site's clock can be compared with it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "songvane/player.h"

namespace songvane::testing {

struct ModelSong {
  int32_t length = 4;    // positions
  int32_t patterns = 2;  // the pattern of position p is p % patterns
  int32_t rows = 8;
  int32_t rowMs = 50;
  int64_t PositionMs() const { return int64_t{rows} * rowMs; }
  int64_t DurationMs() const { return length * PositionMs(); }
};

// What the engine reports for one play: 1-based figures, as the binding converts them.
struct ModelFigures {
  int32_t position = 0, pattern = 0, row = 0, loops = 0;
};

class TransportModel {
 public:
  // Raised events, as the tests' EventLog writes them ("RowChange(3)", "AfterPlay").
  std::vector<std::string> events;
  // Runs after each event was noted (a handler that calls back), like EventLog::onEvent.
  std::function<void(const std::string& event)> onEvent;

  // The control's members.
  bool loaded = false, playing = false, paused = false, autoPlay = true;
  int32_t position = 0, pattern = 0, row = 0, loop = 0;
  int32_t volume = 0, fadeoutMs = 0;  // taken from the Helper when the engine opens
  // The host API.
  int64_t pausedElapsedMs = 0;  // heard last before the pause
  int64_t storedSeekMs = -1;    // a seek made while paused
  std::optional<int32_t> hostVolume, hostFadeoutMs;
  std::optional<int32_t> helperVolumeSeen, helperFadeoutSeen;
  int32_t helperVolume = 64, helperFadeoutMs = 1000;
  // The clock (ms) and the poll timer.
  int64_t now = 0;
  bool timerOn = false;
  int64_t timerDue = 0;

  explicit TransportModel(ModelSong song) : song_(song) {}
  const ModelSong& Song() const { return song_; }

  PlayState State() const {
    if (playing) return PlayState::Playing;
    return paused && loaded ? PlayState::Paused : PlayState::Stopped;
  }
  // The time the host API reports.
  int64_t ElapsedMs() const {
    switch (State()) {
      case PlayState::Playing:
        return SongMs();
      case PlayState::Paused:
        return storedSeekMs >= 0 ? storedSeekMs : pausedElapsedMs;
      case PlayState::Stopped:
        break;
    }
    return 0;
  }

  // --- Commands ------------------------------------------------------------------
  void Load() {
    StopPlay();
    CloseModule();
    StartEngine();
    Raise("BeforeLoad");
    loaded = true;
    position = 0;
    storedSeekMs = -1;
    pausedElapsedMs = 0;
    Raise("AfterLoad");
    if (autoPlay) Play();
  }

  void CloseModule() {
    if (loaded) {
      Raise("BeforeClose");
      if (loaded) {
        StopPlay();
        if (playing || paused) StopQuietly();  // a handler of the stop played again
        engine_ = {};
        figures_ = {};
        position = 0;
        loaded = false;
        storedSeekMs = -1;
        pausedElapsedMs = 0;
        Raise("AfterClose");
      }
    }
    if (!loaded) engineOpen_ = false;  // closed whenever nothing is loaded
  }

  void Play() { PlayFrom(false); }

  void Resume() {
    switch (State()) {
      case PlayState::Playing:
        return;
      case PlayState::Stopped:
        return Play();
      case PlayState::Paused:
        return PlayFrom(true);
    }
  }

  void StopPlay() {
    if (!playing && !paused) return;
    Raise("BeforeStop");
    if (!playing && !paused) return;
    timerOn = false;
    FadeOut();
    engine_.plays = false;
    playing = paused = false;
    storedSeekMs = -1;
    pausedElapsedMs = 0;
    figures_ = {};
    position = 0;
    Raise("PositionChange", position);
    pattern = 0;
    Raise("PatternChange", pattern);
    row = 0;
    Raise("RowChange", row);
    loop = 0;
    Raise("AfterStop");
  }

  void Pause() {
    if (!playing) return;
    Raise("BeforePause");
    if (!playing) return;
    timerOn = false;
    pausedElapsedMs = SongMs();
    engine_.plays = false;
    playing = false;
    paused = true;
    row = 0;
    Raise("RowChange", row);
    Raise("AfterPause");
  }

  void FastForward(int32_t amount) {
    if (!playing) return;
    MoveToPosition(figures_.position + amount - 1);
    Poll();
  }
  void Rewind(int32_t amount) { FastForward(-amount); }
  void SetPosition(int32_t newPosition) {
    if (!playing) return;
    MoveToPosition(newPosition - 1);
    Poll();
  }

  // Returns the error number SeekMs throws (0: none).
  int32_t SeekMs(int64_t ms) {
    const PlayState state = State();
    if (state == PlayState::Stopped) return 0;
    if (ms < 0 || ms > song_.DurationMs()) return 9;
    if (state == PlayState::Paused) {
      storedSeekMs = ms;
      return 0;
    }
    SeekEngine(ms);
    Poll();
    return 0;
  }

  // Time passes: every poll tick that falls due runs at its own time.
  void AdvanceBy(int64_t ms) {
    const int64_t target = now + ms;
    while (timerOn && timerDue <= target) {
      now = std::max(now, timerDue);
      timerDue = now + kTickMs;
      Poll();
    }
    now = std::max(now, target);
  }

  void SetMusicVolume(int32_t v) {
    volume = v;
    hostVolume = v;
  }
  void SetFadeoutTimeMs(int32_t ms) {
    fadeoutMs = ms;
    hostFadeoutMs = ms;
  }

  // The Helper's ConfigChanged after its volume or fade-out changed: applied now while
  // the engine is open, else by the next load's engine start.
  void ExtendedConfigChanged() {
    if (engineOpen_) ApplyHelperValues();
  }
  // ConfigChanged after a basic option changed: the engine restarts, the song reloads
  // and plays when it played before (or with AutoPlay).
  void BasicConfigChanged() {
    const bool hadFile = loaded;
    const bool wasPlaying = playing;
    CloseModule();
    engineOpen_ = false;
    if (hadFile) {
      const bool saved = autoPlay;
      if (wasPlaying) autoPlay = true;
      Load();
      autoPlay = saved;
    }
  }

 private:
  static constexpr int64_t kTickMs = 100;
  static constexpr int64_t kFadeStepMs = 50;

  // The play the engine runs: where it started (or last moved) on the model's clock and
  // in song time, loops counted.
  struct EnginePlay {
    bool plays = false;
    int64_t clockAt = 0, songMsAt = 0;
  };

  int64_t TotalMs() const { return engine_.songMsAt + (now - engine_.clockAt); }
  int64_t SongMs() const { return engine_.plays ? TotalMs() % song_.DurationMs() : 0; }

  ModelFigures EngineFigures() const {
    ModelFigures f;
    if (!engine_.plays) return f;
    const int64_t t = SongMs();
    const auto p = static_cast<int32_t>(t / song_.PositionMs());
    f.position = p + 1;
    f.pattern = p % song_.patterns + 1;
    f.row = static_cast<int32_t>((t % song_.PositionMs()) / song_.rowMs) + 1;
    f.loops = static_cast<int32_t>(TotalMs() / song_.DurationMs());
    return f;
  }

  void MoveEngineTo(int64_t songMs) {
    const int64_t loops = TotalMs() / song_.DurationMs();
    engine_.songMsAt = loops * song_.DurationMs() + songMs;
    engine_.clockAt = now;
  }
  void MoveToPosition(int32_t zeroBased) {
    MoveEngineTo(std::clamp(zeroBased, 0, song_.length - 1) * song_.PositionMs());
  }
  // A seek lands on the start of the row that plays then (the very end: the last row).
  void SeekEngine(int64_t ms) {
    const int64_t at = std::min(ms, song_.DurationMs() - 1);
    MoveEngineTo(at - at % song_.rowMs);
  }

  void StartEngine() {
    if (engineOpen_) return;
    engineOpen_ = true;
    ApplyHelperValues();
  }
  // The host's own values stay until the Helper reports another one than before.
  void ApplyHelperValues() {
    if (hostVolume && helperVolumeSeen && *helperVolumeSeen != helperVolume) hostVolume.reset();
    helperVolumeSeen = helperVolume;
    volume = hostVolume.value_or(helperVolume);
    if (hostFadeoutMs && helperFadeoutSeen && *helperFadeoutSeen != helperFadeoutMs)
      hostFadeoutMs.reset();
    helperFadeoutSeen = helperFadeoutMs;
    fadeoutMs = hostFadeoutMs.value_or(helperFadeoutMs);
  }

  void PlayFrom(bool resume) {
    if (playing || !loaded) return;
    Raise("BeforePlay");
    if (playing || !loaded) return;
    const int32_t start = position > 0 ? position : 1;
    // A resume goes on from the very time heard last, unless a seek made while paused
    // asked for another place (which plays from its row's start).
    const bool fromHeard = resume && paused && storedSeekMs < 0 && pausedElapsedMs > 0;
    engine_ = {true, now, 0};
    MoveToPosition(start - 1);
    if (fromHeard) {
      MoveEngineTo(std::min(pausedElapsedMs, song_.DurationMs() - 1));
    } else if (storedSeekMs >= 0) {
      SeekEngine(storedSeekMs);
    }
    storedSeekMs = -1;
    playing = true;
    loop = 0;
    Poll();
    if (playing && !timerOn) {
      timerOn = true;
      timerDue = now + kTickMs;
    }
    Raise("AfterPlay");
  }

  void StopQuietly() {
    timerOn = false;
    engine_.plays = false;
    playing = paused = false;
    storedSeekMs = -1;
    pausedElapsedMs = 0;
    pattern = row = loop = 0;
  }

  void FadeOut() {
    if (!playing || fadeoutMs <= 0 || volume <= 0) return;
    Raise("BeforeFadeout");
    if (!playing || fadeoutMs <= 0 || volume <= 0) return;
    // n = round(time / 50) steps, ties to even; n + 1 waits of 50 ms.
    const double exact = fadeoutMs / static_cast<double>(kFadeStepMs);
    auto steps = static_cast<int64_t>(exact);
    const double fraction = exact - static_cast<double>(steps);
    if (fraction > 0.5 || (fraction == 0.5 && steps % 2 != 0)) ++steps;
    now += (steps + 1) * kFadeStepMs;
    Raise("AfterFadeout");
  }

  // The poll: the engine's figures against the members, in order; a nested poll is
  // skipped. Each comparison reads what the binding holds then (a handler's call back
  // into the control may have read the engine again or emptied it).
  void Poll() {
    if (pollBusy_) return;
    pollBusy_ = true;
    figures_ = EngineFigures();
    if (figures_.position != position) {
      position = figures_.position;
      Raise("PositionChange", position);
    }
    if (figures_.pattern != pattern) {
      pattern = figures_.pattern;
      Raise("PatternChange", pattern);
    }
    if (figures_.row != row) {
      row = figures_.row;
      Raise("RowChange", row);
    }
    if (figures_.loops != loop) {
      loop = figures_.loops;
      Raise("ModuleRestart");
    }
    pollBusy_ = false;
  }

  void Raise(const std::string& event) {
    events.push_back(event);
    if (onEvent) onEvent(event);
  }
  void Raise(const std::string& event, int32_t value) {
    events.push_back(event + "(" + std::to_string(value) + ")");
    if (onEvent) onEvent(event);
  }

  ModelSong song_;
  EnginePlay engine_;
  ModelFigures figures_;  // what the binding read last
  bool engineOpen_ = false;
  bool pollBusy_ = false;
};

}  // namespace songvane::testing
