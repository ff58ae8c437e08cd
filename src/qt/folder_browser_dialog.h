// The folder browser: a modal dialog with the caller's prompt above a folder tree and
// OK / Cancel. While it is open every change of the current folder is reported to the
// SelectionChanged handler, which may switch the OK button with SetEnableOK.
#pragma once

#include <QDialog>
#include <QPointer>

#include "songvane/companions.h"

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

namespace songvane::qt {

class FolderBrowserDialog : public QDialog {
  Q_OBJECT

 public:
  FolderBrowserDialog(const QString& prompt, const QString& initialFolder, QWidget* parent);

  // The current folder, "" when nothing is selected.
  QString CurrentPath() const;
  void SetOkEnabled(bool enabled);
  bool OkEnabled() const;
  // Makes the folder the current one (when it exists); tests and hosts use it too.
  void SelectFolder(const QString& folder);

  static constexpr const char* kObjectName = "songvaneFolderBrowser";

 signals:
  void currentPathChanged(const QString& path);

 private:
  QLabel* prompt_;
  QTreeView* tree_;
  QFileSystemModel* model_;
  QDialogButtonBox* buttons_;
};

class QtFolderBrowser : public FolderBrowser {
 public:
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  // The OK button's state when the dialog opens.
  void SetEnableOkSetting(bool enabled) override { enableOkSetting_ = enabled; }
  void SetInitialFolder(const std::string& folder) override { initialFolder_ = folder; }
  std::string BrowseForFolder(int32_t ownerWindow) override;
  void SetEnableOK(bool enabled) override;
  void SetSelectionChangedHandler(SelectionChangedHandler handler) override {
    onSelectionChanged_ = std::move(handler);
  }

 private:
  std::string caption_;
  bool enableOkSetting_ = true;
  std::string initialFolder_;
  SelectionChangedHandler onSelectionChanged_;
  QPointer<FolderBrowserDialog> open_;
};

}  // namespace songvane::qt
