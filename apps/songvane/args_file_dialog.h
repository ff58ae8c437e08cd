// The open dialog of the command line: it "chooses" the files named on the command
// line, so that `play FILE...` fills the play list through the control's ShowLoad as
// any host's dialog would.
//
// Threading: user-interface thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "songvane/companions.h"

namespace songvane::cli {

class ArgsFileDialog : public FileDialog {
 public:
  void SetAnswer(std::vector<std::string> paths) { answer_ = std::move(paths); }

  void SetDefaultFile(const std::string&) override {}
  void SetInitialDir(const std::string&) override {}
  void SetMultiSelect(bool multi) override { multiSelect_ = multi; }
  void SetFilter(const std::string&) override {}
  // Takes the answer: every path, or only the first when the dialog is single-choice.
  void ShowOpen(int32_t ownerWindow) override;
  std::vector<std::string> SelectedFiles() override { return selected_; }
  std::size_t SelectedFileCount() override { return selected_.size(); }
  std::optional<std::string> SelectedFile(std::size_t index) override {
    if (index >= selected_.size()) return std::nullopt;
    return selected_[index];
  }

 private:
  std::vector<std::string> answer_;
  std::vector<std::string> selected_;
  bool multiSelect_ = false;
};

// The path as an absolute one (the dialog's "full paths"), without resolving links.
std::string FullPath(const std::string& path);

}  // namespace songvane::cli
