// Companions for a Player whose file commands are never answered: a file dialog the
// user always cancels and shell functions that do nothing, and their registration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/companions.h"

namespace songvane::support {

class NoFileDialog : public FileDialog {
 public:
  void SetDefaultFile(const std::string&) override {}
  void SetInitialDir(const std::string&) override {}
  void SetMultiSelect(bool) override {}
  void SetFilter(const std::string&) override {}
  void ShowOpen(int32_t) override {}
  std::vector<std::string> SelectedFiles() override { return {}; }
};

class NoShellFunc : public ShellFunc {
 public:
  void ShellDelete(const std::string&) override {}
};

// Registers NoFileDialog and NoShellFunc as the file dialog and the shell functions.
inline void RegisterNoFileCompanions(ComponentRegistry& registry) {
  registry.Register<FileDialog>(class_names::kFileDialog,
                                [] { return std::make_shared<NoFileDialog>(); });
  registry.Register<ShellFunc>(class_names::kShellFunc,
                               [] { return std::make_shared<NoShellFunc>(); });
}

}  // namespace songvane::support
