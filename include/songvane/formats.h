// Which files are modules: the formats the engine reads, for hosts that list, filter or
// scan for module files (file dialogs, folder scans, drops).
//
// Threading: any thread.
// Failures: none; with an engine library that cannot be loaded, or one too old to tell,
// the list holds the four classic formats.
#pragma once

#include <string>
#include <vector>

#include "songvane/export.h"

namespace songvane {

// The file name extensions (lowercase, without the dot) of every module format the
// engine reads: "xm", "it", "s3m", "mod", "mptm", "669", "mtm", "stm", ...
[[nodiscard]] SONGVANE_API std::vector<std::string> ModuleExtensions();

// Whether `path` ends in one of ModuleExtensions() (any case).
[[nodiscard]] SONGVANE_API bool HasModuleExtension(const std::string& path);

}  // namespace songvane
