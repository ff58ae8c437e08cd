// The dialogs of the standard Helper: the configuration dialog, the help and the about
// box. The standard Helper owns the settings and calls one of these to show them; the
// terminal one (MakeTerminalHelperUi, in standard_helper.h) prints, the Qt front
// supplies real dialogs.
//
// Threading: called on the user-interface thread, from the Player's ShowConfig,
// ShowHelp and About. A dialog may handle window messages while it is open.
// Failures: may throw songvane::Error; the Helper passes it on (About ignores it).
#pragma once

#include <cstdint>

#include "companions/settings_file.h"

namespace songvane::companions {

class HelperUi {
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

}  // namespace songvane::companions
