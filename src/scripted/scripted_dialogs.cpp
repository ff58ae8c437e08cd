/*
 * Answers file and folder requests from a queue instead of a user, and records what was asked.
 */
#include "scripted/scripted_dialogs.h"

namespace songvane::scripted {

void ScriptedFileDialog::ShowOpen(int32_t ownerWindow) {
  owner = ownerWindow;
  ++shown;
  selected.clear();
  auto answer = queue_->Take(window_kinds::kOpen);
  if (!answer) return;
  selected = answer->files;
  // Without multi-select only the first file is kept.
  if (!multiSelect && selected.size() > 1) selected.resize(1);
}

std::string ScriptedFolderBrowser::BrowseForFolder(int32_t ownerWindow) {
  owner = ownerWindow;
  ++shown;
  auto answer = queue_->Take(window_kinds::kBrowse);
  const std::string chosen = answer && answer->folder ? *answer->folder : std::string();

  // While open_ is set, the selection callback may call SetEnableOK; the state after the last
  // report decides whether the chosen folder is returned.
  open_ = true;
  okEnabled = enableOkSetting;
  Report(initialFolder);
  if (!chosen.empty()) Report(chosen);
  open_ = false;
  if (chosen.empty() || !okEnabled) return "";
  return chosen;
}

void ScriptedFolderBrowser::SetEnableOK(bool enabled) {
  enableOkCalls.push_back(enabled);
  if (open_) okEnabled = enabled;
}

void ScriptedFolderBrowser::Report(const std::string& path) {
  reportedPaths.push_back(path);
  if (onSelectionChanged_) onSelectionChanged_(path);
}

}  // namespace songvane::scripted
