// Why a module file did not load, told beside the control's own message ("Unable to
// load module '…'. Either this file does not exist or it is corrupt."), which cannot
// say: no such file, a folder, unreadable, empty, too large, not a module, damaged.
//
// Threading: any thread. Failures: none; the reason is found from the file itself.
#pragma once

#include <memory>
#include <string>

#include "songvane/companions.h"

namespace songvane::cli {

// A short reason, such as "no such file", "it is a folder", "cannot read it: Permission
// denied", "it is not a module the player can read" or "it looks like an XM module but
// is damaged or cut short".
std::string WhyNotLoaded(const std::string& path);

// The control's load failure text with the reason appended: "… another module. (no
// such file)". Other texts unchanged.
std::string WithLoadFailureReason(const std::string& message, const std::string& path);

// A MessageService that adds the reason to the control's load failure message and
// hands every message on to `inner`.
std::shared_ptr<MessageService> ExplainingLoadFailures(std::shared_ptr<MessageService> inner);

}  // namespace songvane::cli
