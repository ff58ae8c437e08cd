// The standard Helper: keeps the playback settings, the last load folder and the folder
// history in the settings file (songvane/settings.h names its keys) and watches the
// file, so that a change another program makes reaches the Player as ConfigChanged.
// RegisterStandardCompanions registers one; a host that also shows or changes the
// settings (a `config` command, a settings dialog) makes its own with
// MakeStandardHelper and registers that. A host with windows gives it its own dialogs
// (a HelperUi); without one they print on stdout.
//
// Threading: user-interface thread only, like every Helper. The change watch runs on a
// timer of the site given, so ConfigChanged is raised on that thread.
// Failures: reading never fails (what is wrong in the file takes its default and is
// reported once through `warn`); Save throws Error 57 when the file cannot be written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "songvane/companions.h"
#include "songvane/export.h"
#include "songvane/settings.h"
#include "songvane/site.h"

namespace songvane {

// The dialogs of a standard Helper: the configuration dialog, the help and the about
// box. The Helper owns the settings and calls one of these from the Player's
// ShowConfig, ShowHelp and About to show them.
//
// Threading: called on the user-interface thread; a dialog may handle window messages
// while it is open.
// Failures: may throw songvane::Error; the Helper passes it on (About ignores it).
class SONGVANE_API HelperUi {
 public:
  virtual ~HelperUi() = default;

  // Shows the configuration dialog opened on `page` (a sovaConfigEnum value;
  // sovaConfigAll shows every page). `settings` holds the current values; the dialog
  // may change them. Returns true when the user applied a change: the Helper then
  // saves `settings` and raises ConfigChanged. Returns false to change nothing.
  virtual bool ShowConfigDialog(int32_t page, Settings& settings) = 0;

  // Shows help on `topic` (a sovaHelpEnum value).
  virtual void ShowHelpTopic(int32_t topic) = 0;

  // Shows the name, the version and the licence notes.
  virtual void ShowAbout() = 0;
};

class SONGVANE_API StandardHelper : public Helper {
 public:
  struct Options {
    // The settings file; DefaultSettingsPath() when empty.
    std::string path;
    // Runs the change watch on its timers; without a site there is none.
    std::shared_ptr<Site> site;
    // Receives the warnings (a malformed file, a folder that could not be saved);
    // "songvane: warning: ..." on stderr when empty.
    std::function<void(const std::string& warning)> warn;
    // Shows the configuration dialog, the help and the about box; when null they
    // print on stdout.
    std::shared_ptr<HelperUi> ui;
  };

  // The settings file this Helper keeps.
  virtual const std::string& Path() const noexcept = 0;
  // The values as the file has them (without the output mode of this run).
  virtual const Settings& Current() const noexcept = 0;
  // Writes all of `settings` to the file and takes them; raises ConfigChanged when a
  // playback value changed. Throws Error 57 when the file cannot be written: the old
  // file and the values in use stay as they were.
  virtual void Save(const Settings& settings) = 0;
  // An output mode for this run only, never saved (1: silent output). nullopt goes
  // back to the file's value.
  virtual void SetSessionOutputMode(std::optional<int32_t> mode) noexcept = 0;
  // Asks the Player to load a file (LoadModuleRequest).
  virtual void RequestLoad(const std::string& path) = 0;
};

// A standard Helper on `options`, its file read at once. Its settings page, help and
// about box are shown by `options.ui` (on stdout when null).
[[nodiscard]] SONGVANE_API std::shared_ptr<StandardHelper> MakeStandardHelper(
    StandardHelper::Options options);

// The about text: name, version, licence notes of Songvane and what it uses.
SONGVANE_API std::string AboutText();

}  // namespace songvane
