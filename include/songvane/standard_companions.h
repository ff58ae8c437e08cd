// The companions a program without windows gives its Players, registered in one call.
//
// RegisterStandardCompanions puts a factory under each class name a Player asks for:
//   - the Helper: the standard one, which keeps the playback settings, the last load
//     folder and the folder history in the settings file, and (given a site) watches
//     the file so that a change made by another program reaches the Player as
//     ConfigChanged; its settings page, help and about box print on stdout;
//   - the MessageService: each message is one line on stderr;
//   - the file dialog and the folder browser: stand-ins without windows that answer as
//     a user who cancels (a program without windows chooses its files itself);
//   - the shell functions: a deleted file goes to the desktop trash, from where the
//     user can restore it.
// Every Player created from the registry gets its own Helper; they share the file.
//
// Threading: call on the user-interface thread before creating Players; the registry
// must outlive them. Every companion works on the thread of its Player.
// Failures: registering throws nothing. Reading the settings file never fails: what
// is missing or wrong in it takes its default and is reported once through `warn`.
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

struct StandardCompanionOptions {
  // The settings file; empty: $XDG_CONFIG_HOME/songvane/songvane.conf (or
  // ~/.config/songvane/songvane.conf).
  std::string settingsPath;
  // Runs the watch of the settings file on its timers; none without a site.
  std::shared_ptr<Site> site;
  // An output mode for this run only, never written to the file (OutputMode::kSilent
  // for a run without a sound device). Unset: the file's value.
  std::optional<OutputMode> outputMode;
  // Receives the Helper's warnings (a malformed settings file, a folder that could
  // not be saved); "songvane: warning: ..." on stderr when empty.
  std::function<void(const std::string& warning)> warn;
  // Starts every line of the MessageService.
  std::string messagePrefix = "songvane: ";
};

// Registers the standard companions in `registry`, replacing what was registered
// under those class names.
SONGVANE_API void RegisterStandardCompanions(ComponentRegistry& registry,
                                             StandardCompanionOptions options = {});

// The standard MessageService alone: each message one line on stderr, its placeholders
// filled, starting with `prefix` (in bold red when `colour`, for a terminal).
[[nodiscard]] SONGVANE_API std::shared_ptr<MessageService> MakeStderrMessageService(
    std::string prefix = "songvane: ", bool colour = false);

// The standard shell functions alone: ShellDelete moves the file to the user's trash
// (the freedesktop.org layout: the home trash, or the trash of the file's own volume),
// from where it can be restored; nothing in the trash is overwritten. A file that
// cannot be trashed stays where it is.
// Threading: any thread; each call works on its own. Throws nothing.
[[nodiscard]] SONGVANE_API std::shared_ptr<ShellFunc> MakeTrashShellFunc();

}  // namespace songvane
