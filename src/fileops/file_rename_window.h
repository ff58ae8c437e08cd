// The rename window: the user edits the file's name and OK renames the file in its
// folder. A refused name (empty, taken, or a rename that fails) keeps the window open
// so the user can correct it; it closes on success, Cancel or its close box.
//
// Threading: user-interface thread only; ShowYourself runs the window's modal loop.
#pragma once

#include <memory>
#include <string>

#include "songvane/companions.h"
#include "songvane/windows.h"

#include "fileops/window_support.h"

namespace songvane::fileops {

class FileRenameWindow : private WindowEvents {
 public:
  // The MessageService comes from the registry; the window from the current
  // WindowFactory.
  explicit FileRenameWindow(const WindowParts& parts);
  // With the process's own window factory, toolkit and file system.
  explicit FileRenameWindow(const ComponentRegistry& registry)
      : FileRenameWindow(WindowParts::Defaults(registry)) {}
  ~FileRenameWindow() override;
  FileRenameWindow(const FileRenameWindow&) = delete;
  FileRenameWindow& operator=(const FileRenameWindow&) = delete;

  // Shows the window modally and returns, once it has closed, true when the file has
  // its new name. Throws what the MessageService or the toolkit throw (also when the
  // window cannot be shown modally).
  bool ShowYourself(const std::string& FileName);
  // The new full path after a successful rename; "" otherwise.
  const std::string& NewFileName() const noexcept { return newFileName_; }
  // Closes the window when it is still open.
  void Close();

  // The window's layout: items, captions and geometry.
  static WindowSpec Spec();

 private:
  // WindowEvents
  void Activated() override;
  void ButtonClicked(const std::string& itemName) override;
  void CloseBoxClicked() override {}

  void Load();
  void btnOK_Click();
  void btnCancel_Click();

  WindowParts parts_;
  const ComponentRegistry& registry_;
  std::string sourcePath_;
  std::string sourceName_;
  bool result_ = false;
  std::string newFileName_;
  std::unique_ptr<ModalWindow> window_;
  HandlerFailure failure_;
};

}  // namespace songvane::fileops
