/*
 * Shows a modal folder tree and returns the chosen path, or an empty string on Cancel.
 * FolderBrowserDialog holds the tree over a file system model and signals each change of the
 * current folder. QtFolderBrowser keeps the caller's settings between calls, creates a dialog for
 * each BrowseForFolder and passes its signal to the handler; open_ points to the dialog only while
 * it runs, which lets the handler reach the OK button.
 */
#include "qt/folder_browser_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "songvane/qt/window_handles.h"

namespace songvane::qt {

FolderBrowserDialog::FolderBrowserDialog(const QString& prompt, const QString& initialFolder,
                                         QWidget* parent)
    : QDialog(parent),
      prompt_(new QLabel(prompt, this)),
      tree_(new QTreeView(this)),
      model_(new QFileSystemModel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
  setObjectName(QLatin1String(kObjectName));
  setWindowTitle(QStringLiteral("Browse for Folder"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  prompt_->setWordWrap(true);

  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setReadOnly(true);
  model_->setRootPath(QDir::rootPath());
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Column 0 holds the name; the model's other columns, such as size and date, are hidden.
  for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
  tree_->setRootIndex(model_->index(QDir::rootPath()));
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(tree_, 1);
  layout->addWidget(buttons_);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // This must follow setModel, which gives the tree a new selection model.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { emit currentPathChanged(CurrentPath()); });
  resize(400, 440);

  // The empty string needs its own test because QDir takes it as the current directory, which
  // exists.
  const QString start =
      QDir(initialFolder).exists() && !initialFolder.isEmpty() ? initialFolder : QDir::homePath();
  // The signal this raises comes before a caller can connect, so BrowseForFolder reports the first
  // selection itself.
  SelectFolder(start);
}

QString FolderBrowserDialog::CurrentPath() const {
  const QModelIndex current = tree_->currentIndex();
  if (!current.isValid()) return QString();
  return QDir::toNativeSeparators(model_->filePath(current));
}

void FolderBrowserDialog::SetOkEnabled(bool enabled) {
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

bool FolderBrowserDialog::OkEnabled() const {
  return buttons_->button(QDialogButtonBox::Ok)->isEnabled();
}

// A folder the model cannot find leaves the selection as it was. Otherwise its ancestors are
// expanded so that the row can be seen.
void FolderBrowserDialog::SelectFolder(const QString& folder) {
  const QModelIndex index = model_->index(QDir(folder).absolutePath());
  if (!index.isValid()) return;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    tree_->expand(parent);
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index);
}

std::string QtFolderBrowser::BrowseForFolder(int32_t ownerWindow) {
  QWidget* owner = WidgetOfHandle(ownerWindow);
  if (!owner) owner = QApplication::activeWindow();
  FolderBrowserDialog dialog(QString::fromStdString(caption_),
                             QString::fromStdString(initialFolder_), owner);
  // The opening state is set before the first report; a handler that calls SetEnableOK there then
  // has the last word.
  dialog.SetOkEnabled(enableOkSetting_);
  // Set before the handler can run, since SetEnableOK does nothing while open_ is null.
  open_ = &dialog;
  QObject::connect(&dialog, &FolderBrowserDialog::currentPathChanged, [this](const QString& path) {
    if (onSelectionChanged_) onSelectionChanged_(path.toStdString());
  });
  // The first selection is reported as the dialog opens, as every later one is.
  if (onSelectionChanged_) onSelectionChanged_(dialog.CurrentPath().toStdString());
  const bool accepted = dialog.exec() == QDialog::Accepted;
  open_ = nullptr;
  return accepted ? dialog.CurrentPath().toStdString() : std::string();
}

// Acts on the open dialog only and leaves enableOkSetting_ alone, so the next dialog opens with
// the configured state again.
void QtFolderBrowser::SetEnableOK(bool enabled) {
  if (open_) open_->SetOkEnabled(enabled);
}

}  // namespace songvane::qt
