// Shell functions that delete a file the way the desktop does: the file is moved to
// the user's trash (the freedesktop.org Trash layout), from where it can be restored.
// A file on the home volume goes to the home trash ($XDG_DATA_HOME/Trash, or
// ~/.local/share/Trash); a file on another volume to that volume's own trash
// ($topdir/.Trash/$uid when the administrator prepared it, else $topdir/.Trash-$uid).
// The trash keeps the file under files/<name> with info/<name>.trashinfo beside it
// (its original path and the deletion time); <name> is made unique, and nothing in the
// trash is ever overwritten.
//
// Threading: any thread; each call works on its own.
#pragma once

#include <string>

#include "songvane/companions.h"

namespace songvane::companions {

struct TrashResult {
  bool trashed = false;
  std::string filesPath;  // where the file now is, when trashed
  std::string infoPath;   // its .trashinfo, when trashed
  std::string error;      // why it could not be trashed, otherwise
};

class TrashShellFunc : public ShellFunc {
 public:
  // Moves the file to the trash. Never throws: a file that cannot be trashed stays
  // where it is (the caller sees that it still exists).
  void ShellDelete(const std::string& path) override;

  // The same, with the outcome.
  static TrashResult MoveToTrash(const std::string& path);
};

// The path as a .trashinfo Path= value: every byte outside the unreserved URI set and
// "/" as %XX.
std::string PercentEncodePath(const std::string& path);

}  // namespace songvane::companions
