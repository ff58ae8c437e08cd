#include "fileops/file_commands.h"

#include <sys/stat.h>

#include "fileops/file_op_window.h"
#include "fileops/file_rename_window.h"
#include "tools/paths.h"

namespace songvane::fileops {

namespace {

bool GuardsPass(const FileCommandContext& context) {
  return !context.fileName.empty() && !context.engineFailed && context.isLoaded;
}

// Whether anything (a file, a folder, a link) is at `path`.
bool PathIsTaken(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void TakeNewPath(FileCommandContext& context, const std::string& newFileName) {
  const std::string oldPath = context.fileName;
  context.fileName = newFileName;
  context.helper.NotifyFileChanged(oldPath, context.fileName);
}

}  // namespace

bool Delete(FileCommandContext& context) {
  if (!GuardsPass(context)) return false;
  // What is at the path now must be the file: a folder or anything else that has taken
  // its place (or nothing at all) is not trashed, and counts as a failure.
  if (!tools::FileExists(context.fileName)) return false;
  context.shellFunc.ShellDelete(context.fileName);
  if (PathIsTaken(context.fileName)) return false;
  const std::string oldPath = context.fileName;
  context.fileName.clear();
  context.helper.NotifyFileChanged(oldPath, "");
  return true;
}

bool DoFileOperation(int16_t operation, FileCommandContext& context) {
  if (!GuardsPass(context)) return false;
  if (operation != kCopy && operation != kMove && operation != kRename) return false;

  bool result = false;
  std::string newFileName;
  if (operation == kRename) {
    FileRenameWindow window(context.windows);
    result = window.ShowYourself(context.fileName);
    newFileName = window.NewFileName();
    window.Close();
  } else {
    FileOpWindow window(context.windows);
    try {
      result = window.ShowYourself(context.helper, context.fileName, operation == kCopy);
    } catch (...) {
      // A failure after a move was done (the folder history could not be saved) still
      // reaches the caller, but FileName must not go on naming where the file was.
      const std::string moved = operation == kMove ? window.NewFileName() : std::string();
      window.Close();
      if (!moved.empty()) TakeNewPath(context, moved);
      throw;
    }
    newFileName = window.NewFileName();
    window.Close();
  }

  if ((operation == kMove || operation == kRename) && result) TakeNewPath(context, newFileName);
  return result;
}

}  // namespace songvane::fileops
