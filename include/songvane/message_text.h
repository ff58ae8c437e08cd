// Filling of the placeholders in a text shown through a MessageService. Every service
// fills its texts with this, so that they all treat odd values alike.
#pragma once

#include <string>

#include "songvane/export.h"
#include "songvane/value.h"

namespace songvane {

// Replaces "%1".."%n" (n = params.size(), at most two digits are read) by the texts of
// params[0]..params[n-1] in one left-to-right pass. Inserted text is never scanned
// again, so a value that holds "%1" stays as it is; a placeholder without a value
// ("%0", "%7" with fewer values, "%10" with one value) stays unchanged. Never throws
// beyond allocation failure.
[[nodiscard]] SONGVANE_API std::string FillMessageText(const std::string& text,
                                                       const ValueList& params);

// `text` made safe to write to a terminal or a log: a control character (C0, DEL, or C1
// in UTF-8) becomes a visible escape ("^[" for ESC, "^?" for DEL, "\u009B" for a C1
// character), and a byte that is not part of valid UTF-8 becomes "?". Module titles,
// instrument names, file names and settings files are outside text: whatever shows
// them on a terminal passes them through this first (JSON output escapes them itself).
// Never throws beyond allocation failure.
[[nodiscard]] SONGVANE_API std::string TerminalText(const std::string& text);

}  // namespace songvane
