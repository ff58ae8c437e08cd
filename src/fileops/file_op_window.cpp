/*
 * Runs the copy and move dialog from showing it to the finished file work. ShowYourself creates
 * the window and calls Load, the first activation fills the folder list from the Helper, and from
 * then on the buttons drive everything. OK puts the chosen folder on top of the list, does the
 * file work, stores the list on success and closes the window. Handlers run through failure_,
 * which ShowYourself asks for a kept exception after the modal loop; result_ and newFileName_
 * carry the outcome.
 */
#include "fileops/file_op_window.h"

#include <algorithm>

#include "fileops/file_work.h"
#include "songvane/message_text.h"
#include "tools/paths.h"
#include "tools/text_case.h"

namespace songvane::fileops {

namespace {

// %1 takes the file name and %2 the verb, so moving a.xm reads: where to move the module "a.xm"
// to.
constexpr const char* kDescription =
    "Please select the folder where to %2 the module \"%1\" to and press OK when finished.";
constexpr const char* kAlreadyExists =
    "Unable to copy or move the file to the destination (%1), this file already exists. "
    "Please try again.";
constexpr const char* kFailed =
    "Unable to complete the requested operation (%1). Please try again.";
// Applies only when the list is stored; the drop-down itself may hold more while the window is
// open.
constexpr int32_t kMaxStoredFolders = 10;

// Folders are compared in upper case, letters beyond ASCII included.
std::string Upper(const std::string& text) { return tools::UpperCase(text); }

}  // namespace

// Only a reference to the registry is kept, so it must outlive the window.
FileOpWindow::FileOpWindow(const WindowParts& parts) : parts_(parts), registry_(parts.registry) {}

// The browser is shared and its handler captures this object, so the handler is taken off before
// the object goes. browse_ is still null when Load never got that far.
FileOpWindow::~FileOpWindow() {
  if (browse_) browse_->SetSelectionChangedHandler(nullptr);
}

WindowSpec FileOpWindow::Spec() {
  return WindowSpec{
      "FileOpWindow",
      "File Operation",
      5640,
      1635,
      {
          {"staDesc", ItemKind::kLabel, {120, 120, 3855, 855}, kDescription, 4, ButtonRole::kNone},
          {"drpFolders", ItemKind::kDropDown, {120, 1260, 3915, 315}, "", 0, ButtonRole::kNone},
          OkButtonSpec(),
          CancelButtonSpec(),
          {"btnBrowse",
           ItemKind::kPushButton,
           {4260, 1250, 1275, 355},
           "&Browse...",
           3,
           ButtonRole::kNone},
      }};
}

// Use a new object for each showing: activated_ is never set back, so a second showing would start
// with an unfilled list. The Helper is kept by pointer and must stay alive while the window is in
// use.
bool FileOpWindow::ShowYourself(Helper& HelperToUse, const std::string& FileName, bool CopyFile) {
  helper_ = &HelperToUse;
  sourcePath_ = FileName;
  sourceName_ = FileNameOf(FileName);
  copyFile_ = CopyFile;

  window_ = parts_.windows.CreateWindow(Spec(), *this);
  Load();
  try {
    window_->ShowModal();
  } catch (const Error&) {
    // Modality refused: the window is shown without it and the result so far stands.
    window_->ShowModeless();
    return result_;
  }
  // This can throw although the move is done, for example when SaveFolders fails; newFileName_
  // stays set, and DoFileOperation relies on that.
  failure_.RethrowIfAny();
  return result_;
}

void FileOpWindow::Close() {
  if (window_ && window_->IsOpen()) window_->Close();
}

void FileOpWindow::Load() {
  // The close box has an empty handler, so this starting value is what the caller gets when the
  // window is closed that way.
  result_ = false;
  // Filled in one pass: a file name holding "%2" is shown as it is, not with the
  // operation's name put into it.
  window_->Item("staDesc").SetText(
      FillMessageText(kDescription, {Value(sourceName_), Value(copyFile_ ? "copy" : "move")}));
  UseTahomaWhenInstalled(*window_, {"btnOK", "btnCancel", "btnBrowse", "staDesc", "drpFolders"});

  browse_ = registry_.Create<FolderBrowser>(class_names::kBrowseFolders);
  browse_->SetCaption("Please select a folder");
  browse_->SetEnableOkSetting(false);
  browse_->SetSelectionChangedHandler(
      [this](const std::string& path) { Browse_SelectionChanged(path); });
}

void FileOpWindow::Activated() {
  // Once per showing: a toolkit that reports the window active again (after a message
  // box of the MessageService, say) must not fill the list a second time.
  if (activated_) return;
  // Set before the list is filled, so an activation that arrives during the filling returns at
  // once too.
  activated_ = true;
  failure_.Run(window_.get(), [this] {
    tools::CursorWait(parts_.toolkit);
    LoadFolders();
    SelectFirstFolder();
    tools::CursorNormal(parts_.toolkit);
    tools::BringWindowToFront(parts_.toolkit, window_->Handle());
  });
}

void FileOpWindow::ButtonClicked(const std::string& itemName) {
  failure_.Run(window_.get(), [&] {
    if (itemName == "btnOK")
      btnOK_Click();
    else if (itemName == "btnCancel")
      btnCancel_Click();
    else if (itemName == "btnBrowse")
      btnBrowse_Click();
  });
}

DropDownItem& FileOpWindow::drpFolders() { return window_->DropDown("drpFolders"); }

// The Helper counts from 1. Walking from the last folder to the first while inserting at 0 keeps
// the order: A, B, C go in as C, B, A and end up with A on top.
void FileOpWindow::LoadFolders() {
  int32_t count = helper_->FolderCount();
  for (int32_t i = count; i >= 1; --i) InsertFolder(helper_->FolderItem(i));
}

void FileOpWindow::InsertFolder(const std::string& folder) { drpFolders().InsertEntry(0, folder); }

// With an empty list the text is left alone.
void FileOpWindow::SelectFirstFolder() {
  if (drpFolders().EntryCount() > 0) drpFolders().SetText(drpFolders().Entry(0));
}

// Removes the first match only and returns at once, so the shifted indexes after the removal don't
// matter.
void FileOpWindow::RemoveFolder(const std::string& folder) {
  const std::string wanted = Upper(folder);
  for (int32_t i = 0; i < drpFolders().EntryCount(); ++i) {
    if (Upper(drpFolders().Entry(i)) == wanted) {
      drpFolders().RemoveEntry(i);
      return;
    }
  }
}

void FileOpWindow::SaveFolders() {
  helper_->ClearFolders();
  // With ten remembered folders and a new one on top the list has 11 entries, and the lowest one
  // is dropped here.
  int32_t count = std::min(drpFolders().EntryCount(), kMaxStoredFolders);
  for (int32_t i = 0; i < count; ++i) helper_->AddFolder(drpFolders().Entry(i));
}

void FileOpWindow::btnBrowse_Click() {
  browse_->SetInitialFolder(drpFolders().Text());
  std::string folder = browse_->BrowseForFolder(window_->Handle());
  // An empty answer means no folder was chosen; the list and the text stay as they were.
  if (folder.empty()) return;
  // Removing before inserting moves a known folder to the top instead of listing it twice.
  RemoveFolder(folder);
  InsertFolder(folder);
  SelectFirstFolder();
}

void FileOpWindow::Browse_SelectionChanged(const std::string& CurrentPath) {
  browse_->SetEnableOK(!CurrentPath.empty());
}

// Brings the typed folder to the top unless it is there already: with A, B in the list and B
// typed, it becomes B, A. The window closes whether or not the work succeeded.
void FileOpWindow::btnOK_Click() {
  tools::CursorWait(parts_.toolkit);
  const std::string typed = drpFolders().Text();
  if (drpFolders().EntryCount() == 0) {
    InsertFolder(typed);
  } else if (Upper(typed) != Upper(drpFolders().Entry(0))) {
    RemoveFolder(typed);
    InsertFolder(typed);
    SelectFirstFolder();
  }
  result_ = DoWork();
  if (result_) SaveFolders();
  tools::CursorNormal(parts_.toolkit);
  window_->Close();
}

bool FileOpWindow::DoWork() {
  // Declared outside the try block so that the handler below can return it: false up to the end of
  // the copy, true after it.
  bool value = false;
  try {
    std::string destination = drpFolders().Text();
    if (destination.empty()) return false;
    // Both "/music" and "/music/" lead to "/music/a.xm" for a file named a.xm.
    if (destination.back() != tools::kFolderSeparator) destination += tools::kFolderSeparator;
    destination += sourceName_;

    // This check only gives an early answer; the exclusive copy below is what keeps an existing
    // file from being replaced.
    if (tools::FileExists(destination)) {
      tools::CursorNormal(parts_.toolkit);
      ShowMessage(kAlreadyExists, destination);
      return false;
    }
    try {
      CopyFileExclusive(parts_.fileSystem, sourcePath_, destination);
    } catch (const Error& error) {
      // Something took the name between the check and the copy: nothing was replaced.
      if (error.Number() != errors::kFileExists) throw;
      tools::CursorNormal(parts_.toolkit);
      ShowMessage(kAlreadyExists, destination);
      return false;
    }
    value = true;
    if (!copyFile_) {
      // Recorded after the copy but before the delete, so the new path is known even when the
      // delete throws.
      newFileName_ = destination;
      DeleteFile(parts_.fileSystem,
                 sourcePath_);  // a source that stays is no loss: the move still counts
    }
    return value;
  } catch (const std::exception& failure) {
    // The normal cursor comes back before the message is shown. After a failed delete the user
    // sees the message, yet the result is still true.
    tools::CursorNormal(parts_.toolkit);
    const auto* error = dynamic_cast<const Error*>(&failure);
    ShowMessage(kFailed, error ? error->Description() : std::string(failure.what()));
    return value;
  }
}

void FileOpWindow::btnCancel_Click() {
  result_ = false;
  newFileName_.clear();
  window_->Close();
}

void FileOpWindow::ShowMessage(const std::string& text, const std::string& param) {
  ShowOneMessage(registry_, text, ValueList{Value(param)});
}

}  // namespace songvane::fileops
