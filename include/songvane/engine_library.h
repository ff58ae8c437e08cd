// Where the Players find the engine library (libsongvane-engine.so), for hosts that
// ship it elsewhere or test against another build of it.
//
// By default it is $SONGVANE_ENGINE when that is set, else libsongvane-engine.so in
// the folder of the library that holds the Player (libsongvane.so).
//
// Threading: any thread; both calls are process-wide and thread-safe. Change the path
// while no Player has its engine open: the entry points bound so far are forgotten and
// the next engine call binds them again from the new path.
// Failures: neither call throws beyond allocation failure; a library that cannot be
// opened shows when a Player starts its engine (errors::kLibraryNotLoaded, or
// errors::kEntryPointMissing for an entry point it lacks).
#pragma once

#include <string>

#include "songvane/export.h"

namespace songvane {

// Overrides the default; an empty path goes back to it.
SONGVANE_API void SetEngineLibraryPath(const std::string& path);
// The path the next binding opens.
SONGVANE_API std::string EngineLibraryPath();

}  // namespace songvane
