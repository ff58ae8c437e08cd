// The copy and move window: the user chooses a destination folder (typed, picked from
// the remembered folders or browsed for), and OK copies the file there, or for a move
// copies it and then deletes the source. The remembered folders live in the Helper,
// most recently used first, ten at most.
//
// Threading: user-interface thread only; ShowYourself runs the window's modal loop.
#pragma once

#include <memory>
#include <string>

#include "songvane/companions.h"
#include "songvane/windows.h"

#include "fileops/window_support.h"

namespace songvane::fileops {

class FileOpWindow : private WindowEvents {
 public:
  // The MessageService and the folder browser come from the registry; the window
  // from the current WindowFactory.
  explicit FileOpWindow(const WindowParts& parts);
  // With the process's own window factory, toolkit and file system.
  explicit FileOpWindow(const ComponentRegistry& registry)
      : FileOpWindow(WindowParts::Defaults(registry)) {}
  ~FileOpWindow() override;
  FileOpWindow(const FileOpWindow&) = delete;
  FileOpWindow& operator=(const FileOpWindow&) = delete;

  // Shows the window modally and returns, once it has closed, true when the file was
  // copied or moved. When it cannot be shown modally it is shown without modality
  // and false comes back at once. Throws what the Helper, the folder browser, the
  // MessageService or the toolkit throw.
  bool ShowYourself(Helper& HelperToUse, const std::string& FileName, bool CopyFile);
  // The destination's full path after a successful move; "" otherwise.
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
  void LoadFolders();
  void InsertFolder(const std::string& folder);
  void SelectFirstFolder();
  void RemoveFolder(const std::string& folder);
  void SaveFolders();
  void btnBrowse_Click();
  void Browse_SelectionChanged(const std::string& CurrentPath);
  void btnOK_Click();
  bool DoWork();
  void btnCancel_Click();
  void ShowMessage(const std::string& text, const std::string& param);
  DropDownItem& drpFolders();

  WindowParts parts_;
  const ComponentRegistry& registry_;
  Helper* helper_ = nullptr;
  std::string sourcePath_;
  std::string sourceName_;
  bool copyFile_ = true;
  bool result_ = false;
  bool activated_ = false;
  std::string newFileName_;
  std::shared_ptr<FolderBrowser> browse_;
  std::unique_ptr<ModalWindow> window_;
  HandlerFailure failure_;
};

}  // namespace songvane::fileops
