// Shared set-up of the file window tests: a temporary folder, a registry with a
// recording MessageService and the scripted dialogs, the scripted windows answering
// from this test's queue, an in-memory Helper, and helpers to write and read files.
#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "companions/recording_message_service.h"
#include "fileops/file_op_window.h"
#include "fileops/file_rename_window.h"
#include "fileops/file_system.h"
#include "scripted/scripted_dialogs.h"
#include "scripted/scripted_windows.h"
#include "songvane/memory_helper.h"
#include "songvane/scripted.h"
#include "songvane/windows.h"

namespace songvane::testing {

namespace fs = std::filesystem;
using scripted::Answer;

// Builds an answer for the copy and move window. No folder leaves the edit text alone, while an
// empty one clears it. An empty browse result stands for a cancelled browser, and an empty button
// keeps the window open for the next answer. The fields are filled by position, so they must
// follow the order in Answer.
inline Answer FileOp(std::optional<std::string> folder, std::string button = "OK",
                     std::optional<std::string> browse = std::nullopt) {
  return Answer{"fileop",          {},           std::move(folder),
                std::move(browse), std::nullopt, std::move(button)};
}
// No text means the offered name is left as it is, which differs from an empty string, which
// clears it.
inline Answer RenameTo(std::optional<std::string> text, std::string button = "OK") {
  return Answer{"rename", {}, std::nullopt, std::nullopt, std::move(text), std::move(button)};
}

// Unmounts a test's tmpfs however the test ends.
struct Unmount {
  std::string path;
  // The result is ignored: if nothing is mounted at the path, the call merely fails.
  ~Unmount() { ::umount(path.c_str()); }
};

// Fixtures that extend this one must call its SetUp first and its TearDown last, since their own
// objects use the registry, the queue and the folder made here.
class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // folders. Anything left under the same name is removed first.
    root_ = fs::temp_directory_path() /
            ("songvane-fileops-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Deleted files go to a trash inside the test folder.
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. An unset variable
    // is kept apart from an empty one so that TearDown can restore either.
    oldDataHome_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);

    // One queue feeds the windows and the dialogs alike, so a test scripts both in a single place.
    queue_ = std::make_shared<scripted::AnswerQueue>();
    factory_ = std::make_shared<scripted::ScriptedWindowFactory>(queue_);
    previousFactory_ = SetCurrentWindowFactory(factory_);
    messages_ = std::make_shared<companions::RecordingMessageService>();
    // Every request gets the same recorder, so the messages of all windows in a test end up in one
    // list.
    registry_.Register<MessageService>(
        class_names::kMessageService,
        [m = messages_]() -> std::shared_ptr<MessageService> { return m; });
    scripted::RegisterScriptedCompanions(registry_, queue_);
    // Each creation makes a new browser and remembers it, so browser_ is the latest one and stays
    // null until one has been created.
    registry_.Register<FolderBrowser>(
        class_names::kBrowseFolders, [this]() -> std::shared_ptr<FolderBrowser> {
          browser_ = std::make_shared<scripted::ScriptedFolderBrowser>(queue_);
          return browser_;
        });
  }

  // Puts back the process-wide window factory, file system and environment, so that the next test
  // in this process does not inherit them.
  void TearDown() override {
    SetCurrentWindowFactory(previousFactory_);
    fileops::SetCurrentFileSystem(nullptr);
    if (oldDataHome_)
      ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up cannot fail the test.
    fs::remove_all(root_, ignored);
  }

  // Only builds the path and creates nothing. The argument must be relative, because joining an
  // absolute path would discard the test folder.
  std::string Path(const std::string& relative) const { return (root_ / relative).string(); }
  std::string Folder(const std::string& relative) const {
    fs::create_directories(root_ / relative);
    return Path(relative);
  }
  // Creates missing parent folders and overwrites an existing file. The stream is a temporary, so
  // the content is flushed and closed before the path is returned.
  std::string Write(const std::string& relative, const std::string& content) const {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << content;
    return Path(relative);
  }
  // A file that cannot be opened gives no value, which keeps it distinct from an empty file in
  // comparisons.
  static std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file below the folder, relative to it, sorted.
  std::vector<std::string> FilesUnder(const std::string& relative) const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / relative))
      if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root_ / relative));
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<std::string> MessageTexts() const { return messages_->Texts(); }
  std::shared_ptr<const scripted::ScriptedWindowState> LastWindow() const {
    return factory_->Last();
  }
  // Without a window or the item it returns a marker text, so a comparison fails readably instead
  // of crashing.
  std::string ItemText(const std::string& item) const {
    auto window = LastWindow();
    const auto* state = window ? window->Find(item) : nullptr;
    return state ? state->text : "<no such item>";
  }
  // Call it only after a window with the folder list has been created.
  std::vector<std::string> Entries() const {
    auto window = LastWindow();
    return window->Find("drpFolders")->entries;
  }
  // Runs one copy or move window on `source` with the queued answers; returns its
  // result and keeps its NewFileName in newFileName_.
  bool Show(const std::string& source, bool copy = true) {
    fileops::FileOpWindow window(registry_);
    bool result = window.ShowYourself(helper_, source, copy);
    // If ShowYourself throws, this line is skipped and newFileName_ keeps its earlier value.
    newFileName_ = window.NewFileName();
    return result;
  }
  // Likewise one rename window.
  bool Rename(const std::string& source) {
    fileops::FileRenameWindow window(registry_);
    bool result = window.ShowYourself(source);
    newFileName_ = window.NewFileName();
    return result;
  }

  fs::path root_;
  std::optional<std::string> oldDataHome_;
  std::shared_ptr<scripted::AnswerQueue> queue_;
  std::shared_ptr<scripted::ScriptedWindowFactory> factory_;
  std::shared_ptr<WindowFactory> previousFactory_;
  std::shared_ptr<companions::RecordingMessageService> messages_;
  std::shared_ptr<scripted::ScriptedFolderBrowser> browser_;
  ComponentRegistry registry_;
  // Lives for the whole test, so the folder history carries over from one Show to the next unless
  // a test sets it again.
  MemoryHelper helper_;
  std::string newFileName_;
};

// The argument is the full path of the target file, not its folder. The tests compare the text
// exactly, so it must change together with the window's wording.
inline std::string ExistsMessage(const std::string& destination) {
  return "Unable to copy or move the file to the destination (" + destination +
         "), this file already exists. Please try again.";
}
inline std::string FailedMessage(const std::string& description) {
  return "Unable to complete the requested operation (" + description + "). Please try again.";
}
inline std::string RenameExistsMessage(const std::string& path) {
  return "This file already exist (" + path + "). Please try again.";
}
inline std::string RenameFailedMessage(const std::string& description) {
  return "Unable to complete your request (" + description + "). Please try again.";
}
inline const char* const kNoNameMessage = "Please type in the new name of the file.";

}  // namespace songvane::testing
