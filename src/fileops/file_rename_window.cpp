/*
 * Runs the rename dialog for one file. ShowYourself creates the window, puts the current name into
 * the text box and stays in the modal loop until the window closes. OK builds the new path in the
 * same folder and tries the rename; only success sets newFileName_ and result_ and closes the
 * window, while a refusal shows a message and leaves it open.
 */
#include "fileops/file_rename_window.h"

#include "fileops/file_work.h"
#include "tools/paths.h"

namespace songvane::fileops {

namespace {

constexpr const char* kNoName = "Please type in the new name of the file.";
constexpr const char* kAlreadyExists = "This file already exist (%1). Please try again.";
constexpr const char* kFailed = "Unable to complete your request (%1). Please try again.";

}  // namespace

FileRenameWindow::FileRenameWindow(const WindowParts& parts)
    : parts_(parts), registry_(parts.registry) {}

FileRenameWindow::~FileRenameWindow() = default;

WindowSpec FileRenameWindow::Spec() {
  return WindowSpec{
      "FileRenameWindow",
      "Rename",
      5640,
      1635,
      {
          {"staDesc",
           ItemKind::kLabel,
           {120, 120, 3855, 855},
           "Please type in the new name and press OK when finished.",
           3,
           ButtonRole::kNone},
          {"ediFileName", ItemKind::kTextBox, {120, 1260, 3915, 315}, "", 0, ButtonRole::kNone},
          OkButtonSpec(),
          CancelButtonSpec(),
      }};
}

// Unlike the copy and move window, this one has no modeless fallback: an error from ShowModal goes
// straight to the caller.
bool FileRenameWindow::ShowYourself(const std::string& FileName) {
  sourcePath_ = FileName;
  sourceName_ = FileNameOf(FileName);

  window_ = parts_.windows.CreateWindow(Spec(), *this);
  Load();
  window_->ShowModal();
  failure_.RethrowIfAny();
  return result_;
}

void FileRenameWindow::Close() {
  if (window_ && window_->IsOpen()) window_->Close();
}

void FileRenameWindow::Load() {
  window_->Item("ediFileName").SetText(sourceName_);
  UseTahomaWhenInstalled(*window_, {"btnOK", "btnCancel", "staDesc", "ediFileName"});
}

void FileRenameWindow::Activated() {
  failure_.Run(window_.get(),
               [this] { tools::BringWindowToFront(parts_.toolkit, window_->Handle()); });
}

void FileRenameWindow::ButtonClicked(const std::string& itemName) {
  failure_.Run(window_.get(), [&] {
    if (itemName == "btnOK")
      btnOK_Click();
    else if (itemName == "btnCancel")
      btnCancel_Click();
  });
}

void FileRenameWindow::btnOK_Click() {
  try {
    const std::string typed = window_->Item("ediFileName").Text();  // as typed, untrimmed
    if (typed.empty()) {
      ShowOneMessage(registry_, kNoName, {});
      return;
    }
    // The typed name is appended without a separator, so the folder part has to end with one:
    // "/music/" and b.xm give "/music/b.xm".
    const std::string newPath = tools::ExtractPath(sourcePath_) + typed;
    // Pressing OK with the name unchanged ends here as well, because the source itself is found.
    if (tools::FileExists(newPath)) {
      ShowOneMessage(registry_, kAlreadyExists, {Value(newPath)});
      return;
    }
    try {
      RenameNoReplace(parts_.fileSystem, sourcePath_, newPath);
    } catch (const Error& error) {
      // The name was taken between the check and the rename: nothing was replaced.
      if (error.Number() != errors::kFileExists) throw;
      ShowOneMessage(registry_, kAlreadyExists, {Value(newPath)});
      return;
    }
    // Both results are set before Close, since closing ends the modal loop and ShowYourself then
    // returns them.
    newFileName_ = newPath;
    result_ = true;
    window_->Close();
  } catch (const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    ShowOneMessage(registry_, kFailed,
                   {Value(error ? error->Description() : std::string(failure.what()))});
  }
}

// newFileName_ needs no clearing: it is set only by a successful rename.
void FileRenameWindow::btnCancel_Click() {
  result_ = false;
  window_->Close();
}

}  // namespace songvane::fileops
