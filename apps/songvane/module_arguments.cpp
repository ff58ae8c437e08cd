/*
 * Walks each folder on its own and sorts only what that folder gave, so the order of the arguments
 * on the command line is kept.
 */
#include "module_arguments.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "songvane/formats.h"

namespace songvane::cli {

std::vector<std::string> ExpandFolders(const std::vector<std::string>& arguments) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    std::error_code failure;
    // A path that does not exist also ends up here: this overload returns false instead of
    // throwing, and the argument is passed on unchanged.
    if (!fs::is_directory(argument, failure)) {
      files.push_back(argument);
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(argument, fs::directory_options::skip_permission_denied,
                                        failure);
    for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
      std::error_code ignored;
      if (it->is_regular_file(ignored) && HasModuleExtension(it->path().string()))
        found.push_back(it->path().string());
    }
    // Directory iteration has no defined order; sorting makes the list repeatable.
    std::sort(found.begin(), found.end());
    if (found.empty()) {
      files.push_back(argument);  // its load then says that it is a folder
    } else {
      files.insert(files.end(), found.begin(), found.end());
    }
  }
  return files;
}

}  // namespace songvane::cli
