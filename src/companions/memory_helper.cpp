/*
 * Keeps in memory what a Helper is asked to do: counts, the load path, the folder list and the
 * values handed to the dialogs. Each operation first passes its own name to Check, which throws
 * the error FailOn planted for that name, so a failing call leaves the recorded state as it was.
 */
#include "songvane/memory_helper.h"

namespace songvane {

void MemoryHelper::Check(const std::string& operation) const {
  // The entry stays in the map, so the operation fails again on its next call.
  if (auto it = failures_.find(operation); it != failures_.end()) throw it->second;
}

void MemoryHelper::FailOn(const std::string& operation, Error error) {
  failures_.insert_or_assign(operation, std::move(error));
}

void MemoryHelper::Attach() {
  Check("Attach");
  ++attachCount_;
}

void MemoryHelper::Detach() {
  Check("Detach");
  ++detachCount_;
}

void MemoryHelper::SetLoadPath(const std::string& path) {
  Check("SetLoadPath");
  loadPath_ = path;
}

int32_t MemoryHelper::FolderCount() {
  Check("FolderCount");
  return static_cast<int32_t>(folders_.size());
}

std::string MemoryHelper::FolderItem(int32_t index) {
  Check("FolderItem");
  // Indexes count from 1: with two folders, 1 and 2 are accepted while 0 and 3 throw.
  if (index < 1 || index > static_cast<int32_t>(folders_.size())) {
    throw OutOfRangeError("FolderItem");
  }
  return folders_[static_cast<std::size_t>(index - 1)];
}

void MemoryHelper::ClearFolders() {
  Check("ClearFolders");
  folders_.clear();
}

void MemoryHelper::AddFolder(const std::string& folder) {
  Check("AddFolder");
  folders_.push_back(folder);
}

void MemoryHelper::ShowAbout() {
  Check("ShowAbout");
  ++aboutCount_;
}

void MemoryHelper::ShowConfigDialog(int32_t& config) {
  Check("ShowConfigDialog");
  configCalls_.push_back(config);
}

void MemoryHelper::ShowHelpTopic(int32_t& help) {
  Check("ShowHelpTopic");
  helpCalls_.push_back(help);
}

void MemoryHelper::NotifyFileChanged(const std::string& oldPath, const std::string& newPath) {
  Check("NotifyFileChanged");
  fileChanges_.emplace_back(oldPath, newPath);
}

}  // namespace songvane
