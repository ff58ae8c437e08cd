// Delete, Copy, Move and Rename of the loaded file: their guards, the file's new path
// and what the Helper is told.
#include "fileops/file_commands.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <functional>

#include "fileops_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// Records the path before running act, so a call whose act throws still counts. Without an act the
// file stays where it is, like a shell that declined to delete it.
struct RecordingShell : ShellFunc {
  std::vector<std::string> calls;
  std::function<void(const std::string&)> act;
  void ShellDelete(const std::string& path) override {
    calls.push_back(path);
    if (act) act(path);
  }
};

class FileCommandsTest : public FileOpsTest {
 protected:
  // Ties the commands to the fixture's members: a changed path shows up in fileName_, and calls
  // show up in helper_ and shell_. It is built anew for each run, so a test can change the flags
  // in between.
  fileops::FileCommandContext Context() {
    return fileops::FileCommandContext{fileName_, engineFailed_,
                                       isLoaded_, helper_,
                                       shell_,    fileops::WindowParts::Defaults(registry_)};
  }
  // Operation 0 selects Delete here; the other numbers go to DoFileOperation as they are.
  bool Run(int16_t operation) {
    auto context = Context();
    return operation == 0 ? fileops::Delete(context) : fileops::DoFileOperation(operation, context);
  }

  std::string fileName_;
  bool engineFailed_ = false;
  bool isLoaded_ = true;
  RecordingShell shell_;
};

TEST_F(FileCommandsTest, GuardsRefuseEveryCommandWithoutAWindow) {
  struct Row {
    std::string what;
    bool named, failed, loaded;
  };
  // Each row trips one guard and leaves the other two satisfied, so every guard is shown to be
  // enough by itself.
  const std::vector<Row> rows = {
      {"empty FileName", false, false, true},
      {"engine start failed", true, true, true},
      {"nothing loaded", true, false, false},
  };
  const std::string file = Write("a.xm", "x");
  for (const auto& row : rows) {
    for (int16_t operation : {0, 1, 2, 3}) {
      SCOPED_TRACE(row.what + " / operation " + std::to_string(operation));
      fileName_ = row.named ? file : "";
      engineFailed_ = row.failed;
      isLoaded_ = row.loaded;
      // An accepting answer is ready, so a command that slipped past its guard would go through
      // and show in the checks below. Clear then drops the unused answer before the next run.
      queue_->Push(FileOp(Folder("dest"), "OK"));
      EXPECT_FALSE(Run(operation));
      queue_->Clear();
    }
  }
  // Checked once for all twelve runs, three rows by four operations: no window was created, the
  // shell was not called and no notice was sent.
  EXPECT_THAT(factory_->Windows(), IsEmpty());
  EXPECT_THAT(shell_.calls, IsEmpty());
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(FileCommandsTest, DeleteCountsOnlyWhenTheFileIsGone) {
  fileName_ = Write("a.xm", "x");
  // The shell returns without an error, yet the command fails, because the result depends on
  // whether the file is gone.
  EXPECT_FALSE(Run(0));  // the shell kept it
  EXPECT_EQ(fileName_, Path("a.xm"));
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());

  shell_.act = [](const std::string& path) { fs::remove(path); };
  EXPECT_TRUE(Run(0));
  EXPECT_EQ(fileName_, "");
  EXPECT_THAT(helper_.FileChanges(), ElementsAre(Pair(Path("a.xm"), "")));
  EXPECT_FALSE(Run(0));  // nothing left to act on
  EXPECT_FALSE(Run(fileops::kCopy));
  // Four runs but two shell calls: the one that kept the file and the one that removed it. The
  // last two runs stop at the now empty file name.
  EXPECT_THAT(shell_.calls, ElementsAre(Path("a.xm"), Path("a.xm")));
}

// The path is checked when the command runs: what is there now must be a regular
// file, or Delete fails with nothing done (no shell call, FileName kept, no notice).
TEST_F(FileCommandsTest, DeleteOfAPathThatIsNoLongerAFileFails) {
  struct Row {
    const char* what;
    std::function<void(const std::string&)> replace;
  };
  const std::vector<Row> rows = {
      {"a folder took its place", [](const std::string& p) { fs::create_directory(p); }},
      {"a FIFO took its place", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
      {"nothing is there", [](const std::string&) {}},
  };
  // If the shell were called it would remove whatever is at the path, so the kept file name and
  // the empty call list both show that the check comes first.
  shell_.act = [](const std::string& path) { fs::remove_all(path); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = Write("a.xm", "x");
    fs::remove(path);
    row.replace(path);
    fileName_ = path;
    EXPECT_FALSE(Run(0));
    EXPECT_EQ(fileName_, path);
    fs::remove_all(path);
  }
  EXPECT_THAT(shell_.calls, IsEmpty());
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());
}

// The shell's error passes through Delete to the caller, and the file name is cleared only after a
// successful delete, so it still points at the file.
TEST_F(FileCommandsTest, ShellFailurePassesWithFileNameUnchanged) {
  fileName_ = Write("a.xm", "x");
  shell_.act = [](const std::string&) { throw Error(70, "ShellFunc", "Permission denied"); };
  EXPECT_THROW(Run(0), Error);
  EXPECT_EQ(fileName_, Path("a.xm"));
}

TEST_F(FileCommandsTest, MoveAndRenameTakeTheNewPathCopyDoesNot) {
  struct Row {
    int16_t operation;
    scripted::Answer answer;
    std::string expectedName;  // relative
    bool notified;
  };
  Folder("dest");
  const std::vector<Row> rows = {
      {fileops::kCopy, FileOp(Path("dest")), "src/a.xm", false},
      {fileops::kMove, FileOp(Path("dest")), "dest/a.xm", true},
      {fileops::kRename, RenameTo("b.xm"), "src/b.xm", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.operation);
    // Both folders are rebuilt for each row; otherwise the dest/a.xm left by the copy would block
    // the move as an existing destination.
    fs::remove_all(Path("dest"));
    Folder("dest");
    fs::remove_all(Path("src"));
    // A fresh helper drops the notices of the row before, so the checks below see this row's
    // alone.
    helper_ = MemoryHelper();
    fileName_ = Write("src/a.xm", "module");
    queue_->Push(row.answer);
    EXPECT_TRUE(Run(row.operation));
    // Copy keeps the name on the source, while Move and Rename switch it to the new path. Reading
    // the file through the name also proves that it points at the real content.
    EXPECT_EQ(fileName_, Path(row.expectedName));
    EXPECT_EQ(Read(fileName_), "module");
    if (row.notified)
      EXPECT_THAT(helper_.FileChanges(), ElementsAre(Pair(Path("src/a.xm"), fileName_)));
    else
      EXPECT_THAT(helper_.FileChanges(), IsEmpty());
    EXPECT_FALSE(LastWindow()->open);
  }
}

TEST_F(FileCommandsTest, CancelledWindowsChangeNothing) {
  fileName_ = Write("src/a.xm", "x");
  for (int16_t operation : {fileops::kCopy, fileops::kMove, fileops::kRename}) {
    for (const std::string button : {"Cancel", "Close", ""}) {
      SCOPED_TRACE(std::to_string(operation) + " " + button);
      // For "" nothing is queued, so the window opens without an answer and must be treated like a
      // cancelled one.
      if (!button.empty()) {
        if (operation == fileops::kRename)
          queue_->Push(RenameTo("b.xm", button));
        else
          queue_->Push(FileOp(Folder("dest"), button));
      }
      EXPECT_FALSE(Run(operation));
      EXPECT_EQ(fileName_, Path("src/a.xm"));
      // The queued answer was used up, so the refusal came from the window's button and not from a
      // guard before it.
      EXPECT_TRUE(queue_->Empty());
    }
  }
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());
  EXPECT_THAT(FilesUnder(""), ElementsAre("src/a.xm"));
}

TEST_F(FileCommandsTest, WindowThatCannotBeModalIsClosedAndChangesNothing) {
  factory_->Options().refuseModal = true;
  fileName_ = Write("src/a.xm", "x");
  // Copy and Move fall back to a modeless window when a modal one is refused. Such a window cannot
  // wait for an answer, so it is closed again and the command reports failure.
  for (int16_t operation : {fileops::kCopy, fileops::kMove}) {
    SCOPED_TRACE(operation);
    queue_->Push(FileOp(Folder("dest")));
    EXPECT_FALSE(Run(operation));
    EXPECT_TRUE(LastWindow()->shownModeless);
    EXPECT_FALSE(LastWindow()->open);
    queue_->Clear();
  }
  EXPECT_THROW(Run(fileops::kRename), Error);  // the rename window has no such fallback
  EXPECT_EQ(fileName_, Path("src/a.xm"));
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());
  EXPECT_THAT(FilesUnder(""), ElementsAre("src/a.xm"));
}

TEST_F(FileCommandsTest, NotifyFailureReachesTheCallerAfterFileNameChanged) {
  fileName_ = Write("src/a.xm", "x");
  helper_.FailOn("NotifyFileChanged", Error(5, "Helper", "gone"));
  queue_->Push(RenameTo("b.xm"));
  EXPECT_THROW(Run(fileops::kRename), Error);
  // The new name is stored before the Helper is told, so the caller still knows where the file is
  // although the notice failed.
  EXPECT_EQ(fileName_, Path("src/b.xm"));
}

TEST_F(FileCommandsTest, AHistoryThatCannotBeSavedAfterAMoveStillGivesTheNewPath) {
  // Saving the history clears it and then adds the folders, so a failure is tried at each of the
  // two steps.
  for (const std::string failing : {"ClearFolders", "AddFolder"}) {
    SCOPED_TRACE(failing);
    fs::remove_all(Path("src"));
    fs::remove_all(Path("dest"));
    helper_ = MemoryHelper();
    helper_.FailOn(failing, Error(61, "Helper", "Disk full"));
    fileName_ = Write("src/a.xm", "module");
    queue_->Push(FileOp(Folder("dest")));
    // The error is thrown only after the rest is done: the file has moved, the name is updated,
    // the Helper has its notice and the window is closed.
    EXPECT_THROW(Run(fileops::kMove), Error);
    EXPECT_EQ(fileName_, Path("dest/a.xm"));
    EXPECT_EQ(Read(fileName_), "module");
    EXPECT_THAT(helper_.FileChanges(), ElementsAre(Pair(Path("src/a.xm"), fileName_)));
    EXPECT_FALSE(LastWindow()->open);
  }
}

TEST_F(FileCommandsTest, BareFileNameIsCopiedUnderItsOwnName) {
  // A module loaded by a bare relative name: the windows still work on the file.
  const auto previous = fs::current_path();
  // The bare name resolves against the working directory, which belongs to the whole process, so
  // the old one is kept and put back at the end.
  fs::current_path(Folder("src"));
  Write("src/a.xm", "x");
  fileName_ = "a.xm";
  queue_->Push(FileOp(Folder("dest")));
  EXPECT_TRUE(Run(fileops::kCopy));
  EXPECT_EQ(Read(Path("dest/a.xm")), "x");
  queue_->Push(RenameTo("b.xm"));
  EXPECT_TRUE(Run(fileops::kRename));
  // The name stays relative after the rename; it does not turn into a full path.
  EXPECT_EQ(fileName_, "b.xm");
  EXPECT_EQ(Read(Path("src/b.xm")), "x");
  fs::current_path(previous);
}

}  // namespace
}  // namespace songvane::testing
