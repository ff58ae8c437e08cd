/*
 * Answers an open dialog at once from paths stored beforehand, and makes paths absolute.
 */
#include "args_file_dialog.h"

#include <filesystem>
#include <system_error>

namespace songvane::cli {

void ArgsFileDialog::ShowOpen(int32_t /*ownerWindow*/) {
  // Copied, not moved, so opening the dialog again gives the same answer.
  selected_ = answer_;
  if (!multiSelect_ && selected_.size() > 1) selected_.resize(1);
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  return absolute.string();
}

}  // namespace songvane::cli
