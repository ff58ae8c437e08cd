// Files named on the command line: a folder stands for the module files below it, in
// every format the engine reads.
#pragma once

#include <string>
#include <vector>

namespace songvane::cli {

// `arguments` with each folder replaced by the module files below it (all depths,
// links to folders not followed, unreadable folders skipped), sorted by path; other
// arguments stay as given, in their place, and so does a folder without modules (its
// load then fails, saying that it is a folder).
std::vector<std::string> ExpandFolders(const std::vector<std::string>& arguments);

}  // namespace songvane::cli
