// One Player hosted as the command line hosts it: a headless site on the real clock,
// the standard Helper (settings file, change watch) with this run's settings in front
// of it, messages on stderr, the open
// dialog that answers with the command line's files, and stand-ins for the shell and
// the folder browser, which the command line never opens.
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
  RunHelper& Run() { return *run_; }
  ArgsFileDialog& Dialog() { return *dialog_; }
  songvane::Player& Player() { return *player_; }

 private:
  std::shared_ptr<HeadlessSite> site_;
  std::shared_ptr<StandardHelper> helper_;
  std::shared_ptr<RunHelper> run_;
  std::shared_ptr<ArgsFileDialog> dialog_;
  ComponentRegistry registry_;
  std::unique_ptr<songvane::Player> player_;
};

}  // namespace songvane::cli
