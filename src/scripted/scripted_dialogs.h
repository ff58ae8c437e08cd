// The scripted open dialog and folder browser: they answer from an AnswerQueue
// ("open" and "browse" answers) and keep what they were set to, for tests and the
// automation bridge.
//
// Threading: user-interface thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "songvane/companions.h"

#include "songvane/scripted.h"

namespace songvane::scripted {

class ScriptedFileDialog : public FileDialog {
 public:
  explicit ScriptedFileDialog(std::shared_ptr<AnswerQueue> queue) : queue_(std::move(queue)) {}

  void SetDefaultFile(const std::string& file) override { defaultFile = file; }
  void SetInitialDir(const std::string& dir) override { initialDir = dir; }
  void SetMultiSelect(bool multi) override { multiSelect = multi; }
  void SetFilter(const std::string& value) override { filter = value; }
  // Takes the first "open" answer; none, or one without files, cancels. A single-choice
  // dialog keeps only the first file.
  void ShowOpen(int32_t ownerWindow) override;
  std::vector<std::string> SelectedFiles() override { return selected; }
  std::size_t SelectedFileCount() override { return selected.size(); }
  std::optional<std::string> SelectedFile(std::size_t index) override {
    if (index >= selected.size()) return std::nullopt;
    return selected[index];
  }

  // What the dialog was set to and chose, readable by tests.
  std::string defaultFile;
  std::string initialDir;
  bool multiSelect = false;
  std::string filter;
  int32_t owner = -1;  // the handle of the last ShowOpen; -1 before the first
  int32_t shown = 0;   // how many times ShowOpen ran
  std::vector<std::string> selected;

 private:
  std::shared_ptr<AnswerQueue> queue_;
};

class ScriptedFolderBrowser : public FolderBrowser {
 public:
  explicit ScriptedFolderBrowser(std::shared_ptr<AnswerQueue> queue) : queue_(std::move(queue)) {}

  void SetCaption(const std::string& value) override { caption = value; }
  void SetEnableOkSetting(bool enabled) override { enableOkSetting = enabled; }
  void SetInitialFolder(const std::string& folder) override { initialFolder = folder; }
  // Takes the first "browse" answer (none cancels). While "open" it reports the
  // initial folder and then the chosen one through SelectionChanged, as a user moving
  // the selection would; the chosen folder comes back only when the OK button is
  // enabled at that point, as a user could not confirm otherwise.
  std::string BrowseForFolder(int32_t ownerWindow) override;
  void SetEnableOK(bool enabled) override;
  void SetSelectionChangedHandler(SelectionChangedHandler handler) override {
    onSelectionChanged_ = std::move(handler);
  }

  std::string caption;
  bool enableOkSetting = true;
  std::string initialFolder;
  int32_t owner = -1;
  int32_t shown = 0;
  bool okEnabled = false;                  // the OK button while the dialog is open
  std::vector<bool> enableOkCalls;         // every SetEnableOK, in order
  std::vector<std::string> reportedPaths;  // every SelectionChanged, in order

 private:
  void Report(const std::string& path);

  std::shared_ptr<AnswerQueue> queue_;
  SelectionChangedHandler onSelectionChanged_;
  bool open_ = false;
};

}  // namespace songvane::scripted
