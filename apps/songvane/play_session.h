// One run of `songvane play`: the files become a Sequencer's play list, over two
// Players so that the songs join gaplessly (or crossfade with --crossfade); the keys
// drive it, and the status follows the current Player's events.
//
// Threading: everything on the thread that runs Run(), the Players' UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console.h"
#include "host.h"
#include "key_input.h"
#include "run_settings.h"
#include "song_options.h"
#include "songvane/player.h"
#include "songvane/sequencer.h"
#include "status_line.h"

namespace songvane::cli {

struct PlayOptions {
  std::vector<std::string> files;
  SongRange range;          // subsong, start, end, repeats (--loop: forever)
  RunSettings run;          // this run's settings
  bool shuffle = false;     // every file once, in a random order
  bool gapless = true;      // the next song follows with no gap (--no-gapless: loaded after)
  int32_t crossfadeMs = 0;  // > 0: the songs cross over that many ms instead
  bool silent = false;      // silent output from the start
  bool noFallback = false;  // no silent output when the device cannot be opened
  std::optional<double> durationSeconds;
};

class PlaySession : public SequencerEvents {
 public:
  PlaySession(const Console& console, PlayOptions options);
  ~PlaySession() override;

  // Plays until the last song ends, q, --duration or a signal; returns the exit code
  // (128 + the signal's number after Ctrl-C or a signal).
  int Run();

 private:
  // The events of one Player; only those of the current song's Player are shown.
  struct Watch : PlayerEvents {
    PlaySession* session = nullptr;
    Player* player = nullptr;
    bool Shown() const;
    void AfterPlay() override;
    void AfterPause() override;
    void AfterStop() override;
    void PositionChange(int32_t& position) override;
    void PatternChange(int32_t&) override;
    void RowChange(int32_t&) override;
  };

  // Sequencer events.
  void SongChanged(int32_t index) override;
  void SongSkipped(int32_t index, const std::string& path, const std::string& reason) override;
  void Finished() override;
  bool Prepare(Player& player, int32_t index, std::string& reason) override;
  bool OutputFailed(Player& player) override;

  // One notice when the sound goes elsewhere than the sound server without being asked.
  void TellOutput();
  // The time played of this song over its passes (ms).
  int64_t PlayedMs() const;
  void SeekBy(int64_t deltaMs);
  void ShowKeys();
  void OnKey(Key key);
  void ChangeVolume(int32_t delta);
  void CheckInput();
  void Finish();  // stop with the fade-out, then end the run
  void PrintPositionLine();

  Player& Current() const { return sequencer_->Current(); }
  PlayStatus CurrentStatus() const;
  void Redraw();
  void ClearStatus();
  void PrintLine(const std::string& line);  // above the status line

  Console console_;
  PlayOptions options_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Sequencer> sequencer_;
  Watch watches_[2];
  std::unique_ptr<RawTerminal> raw_;
  std::unique_ptr<Timer> inputTimer_;
  KeyDecoder keys_;
  std::mt19937 random_{std::random_device{}()};

  bool fellBack_ = false;
  bool fatal_ = false;
  bool anyLoadFailed_ = false;
  bool done_ = false;
  bool finishing_ = false;
  bool statusShown_ = false;
  bool told_ = false;                 // TellOutput has run
  bool positionLinePending_ = false;  // a plain position line is to be printed
  int exitSignal_ = 0;                // the signal (or Ctrl-C) that ended the run
};

}  // namespace songvane::cli
