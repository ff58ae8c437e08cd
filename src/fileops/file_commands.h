// Delete, Copy, Move and Rename of the loaded module's file, behind the Player's
// commands of those names. The windows, the toolkit and the file system come with the
// context (the Player's site and its own file system), never from elsewhere. Copy and Move open the
// copy and move window, Rename the rename window; they do the file work and show their own
// messages.
#pragma once

#include <cstdint>
#include <string>

#include "fileops/window_support.h"
#include "songvane/companions.h"

namespace songvane::fileops {

struct FileCommandContext {
  std::string& fileName;  // the Player's FileName member: updated in place
  bool engineFailed;
  bool isLoaded;
  Helper& helper;
  ShellFunc& shellFunc;
  WindowParts windows;  // what the copy, move and rename windows work with
};

inline constexpr int16_t kCopy = 1;
inline constexpr int16_t kMove = 2;
inline constexpr int16_t kRename = 3;

// False, with nothing done, when FileName is not a regular file at the time (a folder
// has taken its place, or nothing is there); true only once nothing is left at the
// path after ShellDelete. Throws what ShellDelete throws (FileName unchanged then).
bool Delete(FileCommandContext& context);
// Throws what showing a window or NotifyFileChanged throws.
bool DoFileOperation(int16_t operation, FileCommandContext& context);

}  // namespace songvane::fileops
