// The Qt implementations of the companions, registered under their class names:
// the message box service, the open dialog, the folder browser, the desktop trash as
// the shell's delete, and the standard Helper with Qt dialogs.
#pragma once

#include "songvane/companions.h"

namespace songvane::qt {

// Registers the Qt companions into `registry`. With `replace` false a class that is
// registered already keeps its factory, so a host's own choices stand.
// Also installs the Qt toolkit (busy pointer, foreground, repaint) and the Qt window
// factory for the copy, move and rename windows.
void RegisterQtComponents(ComponentRegistry& registry, bool replace = false);

}  // namespace songvane::qt
