// The Player hosted as the command line hosts it: a headless site on the real clock,
// the standard Helper (settings file, change watch) with this run's settings in front
// of it, messages on stderr, the open dialog that answers with the command line's
// files, and stand-ins for the shell and the folder browser, which the command line
// never opens. A second Player (for gapless play and crossfades) has the same, with a
// Helper of its own; this run's settings change for both.
//
// Threading: the thread that creates the Host is the Player's user-interface thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "args_file_dialog.h"
#include "console.h"
#include "run_settings.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "songvane/standard_helper.h"

namespace songvane::cli {

class Host {
 public:
  // Throws songvane::Error when the Player cannot be created.
  Host(const Console& console, const RunSettings& run = {});
  ~Host();

  HeadlessSite& Site() { return *site_; }
  StandardHelper& Helper() { return *helper_; }
  // What the Player asks: this run's values, else the file's.
  RunHelper& Run() { return *runs_.front(); }
  ArgsFileDialog& Dialog() { return *dialog_; }
  songvane::Player& Player() { return *player_; }
  // The second Player, made on the first call. Throws as the constructor does.
  songvane::Player& SecondPlayer();

  // This run's music volume and output mode, for every Player's Helper.
  void SetRunVolume(int32_t volume);
  void SetRunOutputMode(songvane::OutputMode mode);

 private:
  std::shared_ptr<HeadlessSite> site_;
  std::shared_ptr<StandardHelper> helper_;
  RunSettings run_;
  std::vector<std::shared_ptr<RunHelper>> runs_;  // one a Player, the first Player's first
  std::shared_ptr<ArgsFileDialog> dialog_;
  ComponentRegistry registry_;
  std::unique_ptr<songvane::Player> player_;
  std::unique_ptr<songvane::Player> second_;
};

}  // namespace songvane::cli
