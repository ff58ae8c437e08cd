// The open dialog of ShowLoad: a QFileDialog that takes the control's filter text
// ("description|*.A;*.B|..."), opens in the initial folder, allows one or several
// files, and hands back full paths in the order chosen.
#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "songvane/companions.h"

namespace songvane::qt {

// "All Modules|*.XM;*.IT|All Files (*.*)|*.*" -> {"All Modules (*.XM *.IT)",
// "All Files (*)"}. A description's own "(...)" is replaced by the patterns it
// filters by; "*.*" becomes "*" so that files without an extension are listed too.
QStringList ToNameFilters(const QString& filter);

class ModuleFileDialog : public FileDialog {
 public:
  void SetDefaultFile(const std::string& file) override { defaultFile_ = file; }
  void SetInitialDir(const std::string& dir) override { initialDir_ = dir; }
  void SetMultiSelect(bool multi) override { multiSelect_ = multi; }
  void SetFilter(const std::string& filter) override { filter_ = filter; }
  // Modal; owned by the widget with that handle, else by the active window.
  void ShowOpen(int32_t ownerWindow) override;
  std::vector<std::string> SelectedFiles() override { return selected_; }
  std::size_t SelectedFileCount() override { return selected_.size(); }
  std::optional<std::string> SelectedFile(std::size_t index) override {
    if (index >= selected_.size()) return std::nullopt;
    return selected_[index];
  }

  static constexpr const char* kObjectName = "songvaneOpenDialog";

 private:
  std::string defaultFile_;
  std::string initialDir_;
  bool multiSelect_ = false;
  std::string filter_;
  std::vector<std::string> selected_;
};

}  // namespace songvane::qt
