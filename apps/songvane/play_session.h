// One run of `songvane play`: the files become the control's play list through
// ShowLoad, the songs follow one another on ModuleRestart (or loop with --loop), the
// keys drive the control, and the status follows the control's events.
//
// Threading: everything on the thread that runs Run(), the Player's UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console.h"
#include "host.h"
#include "key_input.h"
#include "run_settings.h"
#include "song_options.h"
#include "songvane/player.h"
#include "status_line.h"

namespace songvane::cli {

struct PlayOptions {
  std::vector<std::string> files;
  SongRange range;          // subsong, start, end, repeats (--loop: forever)
  RunSettings run;          // this run's settings
  bool shuffle = false;     // the next file is a random pick of the play list
  bool silent = false;      // silent output from the start
  bool noFallback = false;  // no silent output when the device cannot be opened
  std::optional<double> durationSeconds;
};

class PlaySession : public PlayerEvents {
 public:
  PlaySession(const Console& console, PlayOptions options);
  ~PlaySession() override;

  // Plays until the last song ends, q, --duration or a signal; returns the exit code
  // (128 + the signal's number after Ctrl-C or a signal).
  int Run();

 private:
  // Player events.
  void AfterPlay() override { Redraw(); }
  void AfterPause() override { Redraw(); }
  void AfterStop() override { Redraw(); }
  void ModuleRestart() override;
  void InitFailed() override { initFailed_ = true; }
  void PositionChange(int32_t& position) override;
  void PatternChange(int32_t&) override { Redraw(); }
  void RowChange(int32_t&) override { Redraw(); }

  // After a load the audio device failed to start: switches the run to silent output
  // and returns true to load again, or, with --no-fallback or once already fallen
  // back, marks the run fatal and returns false.
  bool FallBackToSilent();
  // One notice when the sound goes elsewhere than the sound server without being asked.
  void TellOutput();
  // Loads entry `index` of the play list (falling back to silent output once when the
  // device cannot be opened) and leaves the list's cursor on it. True when it plays.
  bool LoadEntry(int32_t index);
  // Selects the subsong and the start of --subsong and --start in the song just
  // loaded; false (with one line on stderr) when the song has no such subsong or is
  // shorter than the start.
  bool ApplyRange(const std::string& path);
  // The time played of this song over its repeats (ms).
  int64_t PlayedMs() const;
  void SeekBy(int64_t deltaMs);
  void ShowKeys();
  // Moves through the play list: +1 next, -1 previous, 0 a random pick; files that do
  // not load are skipped. False when nothing more could be loaded.
  bool Advance(int step);
  // A pass of the song has ended (or --end was reached, `atEnd`): plays it again or
  // moves on.
  void SongEnded(bool atEnd = false);
  void OnKey(Key key);
  void ChangeVolume(int32_t delta);
  void CheckInput();
  void Finish();  // stop with the fade-out, then end the run

  PlayStatus CurrentStatus() const;
  void Redraw();
  void ClearStatus();
  void PrintLine(const std::string& line);  // above the status line

  Console console_;
  PlayOptions options_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<RawTerminal> raw_;
  std::unique_ptr<Timer> inputTimer_;
  KeyDecoder keys_;

  bool initFailed_ = false;
  bool fellBack_ = false;
  bool fatal_ = false;
  bool anyLoadFailed_ = false;
  bool done_ = false;
  bool finishing_ = false;
  bool statusShown_ = false;
  bool songEndPending_ = false;
  bool positionLinePending_ = false;  // a plain position line is to be printed
  int exitSignal_ = 0;                // the signal (or Ctrl-C) that ended the run
  std::set<int32_t> failed_;          // play list entries that did not load
  int32_t songsPlayed_ = 0;
  int32_t loops_ = 0;
};

}  // namespace songvane::cli
