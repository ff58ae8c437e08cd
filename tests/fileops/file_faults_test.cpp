// Faults during copy, move and rename: every case is checked file by file (no file
// lost, no partial file left, nothing replaced) and by the exact message shown.
#include <fcntl.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <gmock/gmock.h>

#include "fileops/file_op_window.h"
#include "fileops/file_rename_window.h"
#include "fileops_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A file system that fails one kind of call, or runs a hook before the real call.
struct FaultyFileSystem : fileops::FileSystem {
  std::function<int(const char*, int)> onOpen;  // return errno to fail, 0 to go on
  // Takes effect only while writeError is set; the limit covers all writes through this object
  // together, not each file.
  size_t writeBudget = SIZE_MAX;                // bytes written before writes fail
  int writeError = 0;
  int fsyncError = 0;
  int unlinkError = 0;
  std::function<int(const char*, const char*)> onRename;  // errno to fail, 0 to go on
  size_t written = 0;

  // Behaves like the system call: a hook result other than 0 becomes errno with -1 returned, and 0
  // lets the real open run.
  int Open(const char* path, int flags, mode_t mode) override {
    if (onOpen) {
      if (int error = onOpen(path, flags)) {
        errno = error;
        return -1;
      }
    }
    return FileSystem::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* buffer, size_t size) override {
    // With a budget of 70000 and writes of 65536 bytes, the first passes whole. The second has
    // room for 4464 and returns that short count, and the retry for the remainder finds no room
    // and fails with writeError.
    if (writeError && written + size > writeBudget) {
      // Part of the data lands first, as on a disk that fills up.
      size_t room = writeBudget - written;
      if (room > 0) {
        ssize_t done = FileSystem::Write(fd, buffer, room);
        if (done > 0) written += static_cast<size_t>(done);
        return done;
      }
      errno = writeError;
      return -1;
    }
    ssize_t done = FileSystem::Write(fd, buffer, size);
    if (done > 0) written += static_cast<size_t>(done);
    return done;
  }
  // Fails after the writes have succeeded, which is how a delayed disk error reaches a program.
  int Fsync(int fd) override {
    if (fsyncError) {
      errno = fsyncError;
      return -1;
    }
    return FileSystem::Fsync(fd);
  }
  int Unlink(const char* path) override {
    if (unlinkError) {
      errno = unlinkError;
      return -1;
    }
    return FileSystem::Unlink(path);
  }
  // The hook runs just before the real rename, so it can also create the target at the last moment
  // and return 0.
  int RenameNoReplace(const char* from, const char* to) override {
    if (onRename) {
      if (int error = onRename(from, to)) {
        errno = error;
        return -1;
      }
    }
    return FileSystem::RenameNoReplace(from, to);
  }
};

// 200 * 1024 = 204800 bytes, more than either write budget used below and more than the 64 KB
// disk, so those copies break off partway.
const std::string kModule(200 * 1024, 'M');  // several copy chunks

class FileFaultsTest : public FileOpsTest {
 protected:
  // The answer has to be queued before the window is shown, because the window takes it from
  // there. With copy set to false the same window performs a move.
  bool Copy(const std::string& source, const std::string& folder, bool copy = true) {
    queue_->Push(FileOp(folder));
    return Show(source, copy);
  }
};

TEST_F(FileFaultsTest, FailedCopiesLeaveTheSourceAndNoPartialDestination) {
  struct Row {
    std::string what;
    // Runs after the source is written and before the window is shown, so it can prepare the fault
    // or change the files themselves.
    std::function<void(FaultyFileSystem&, const std::string& source, const std::string& dest)> set;
    std::string description;
    // When false, dest is only a path and the folder is not created.
    bool destFolderExists = true;
  };
  const std::vector<Row> rows = {
      {"destination folder missing", [](auto&, auto&, auto&) {}, "No such file or directory",
       false},
      {"read-only destination",
       [](FaultyFileSystem& fs, auto&, auto&) {
         // Only opens that may create a file fail, so the source can still be read and the fault
         // hits the destination alone.
         fs.onOpen = [](const char*, int flags) { return (flags & O_CREAT) ? EROFS : 0; };
       },
       "Read-only file system"},
      {"no permission in the destination",
       [](FaultyFileSystem& fs, auto&, auto&) {
         fs.onOpen = [](const char*, int flags) { return (flags & O_CREAT) ? EACCES : 0; };
       },
       "Permission denied"},
      {"disk full halfway",
       [](FaultyFileSystem& fs, auto&, auto&) {
         fs.writeBudget = 100 * 1024;
         fs.writeError = ENOSPC;
       },
       "No space left on device"},
      {"I/O error halfway",
       [](FaultyFileSystem& fs, auto&, auto&) {
         fs.writeBudget = 70000;
         fs.writeError = EIO;
       },
       "Input/output error"},
      {"delayed write error at flush",
       [](FaultyFileSystem& fs, auto&, auto&) { fs.fsyncError = EIO; }, "Input/output error"},
      {"source vanished before OK",
       [](FaultyFileSystem&, const std::string& source, auto&) { fs::remove(source); },
       "No such file or directory"},
  };
  for (const auto& row : rows) {
    // Each fault runs as a copy and as a move, since a move also writes the destination first and
    // must not lose its source when that fails.
    for (bool copy : {true, false}) {
      SCOPED_TRACE(row.what + (copy ? " (copy)" : " (move)"));
      messages_->Clear();
      fs::remove_all(Path("dest"));
      // Written again on every pass, because the last row removes it during its copy pass and the
      // move pass needs it back.
      const std::string source = Write("src/a.xm", kModule);
      const std::string dest = row.destFolderExists ? Folder("dest") : Path("dest");
      auto faulty = std::make_shared<FaultyFileSystem>();
      row.set(*faulty, source, dest);
      fileops::SetCurrentFileSystem(faulty);
      // A known history, so that a failed operation that still added its destination folder would
      // be noticed.
      helper_.SetFolders({"/m/A"});

      EXPECT_FALSE(Copy(source, dest, copy));
      fileops::SetCurrentFileSystem(nullptr);
      EXPECT_THAT(MessageTexts(), ElementsAre(FailedMessage(row.description)));
      EXPECT_FALSE(fs::exists(dest + "/a.xm"));
      // In that row the setup itself removed the source, so there is nothing left to compare.
      if (row.what != "source vanished before OK") {
        EXPECT_EQ(Read(source), kModule);
      }
      EXPECT_EQ(newFileName_, "");
      EXPECT_THAT(helper_.Folders(), ElementsAre("/m/A"));
      EXPECT_FALSE(LastWindow()->open);
    }
  }
}

TEST_F(FileFaultsTest, DestinationAppearingAfterTheCheckIsNeitherReplacedNorCounted) {
  const std::string source = Write("src/a.xm", kModule);
  const std::string dest = Folder("dest") + "/a.xm";
  auto faulty = std::make_shared<FaultyFileSystem>();
  // Puts a file at the destination just before it is opened for creation, after the window's own
  // check found the name free. Returning 0 lets the real open run into it.
  faulty->onOpen = [&](const char* path, int flags) {
    if ((flags & O_CREAT) && path == dest) Write("dest/a.xm", "someone else's");
    return 0;
  };
  fileops::SetCurrentFileSystem(faulty);
  EXPECT_FALSE(Copy(source, Path("dest"), /*copy=*/false));
  EXPECT_THAT(MessageTexts(), ElementsAre(ExistsMessage(dest)));
  EXPECT_EQ(Read(dest), "someone else's");
  // This was a move, so the source must survive: deleting it without a finished copy would lose
  // the module.
  EXPECT_EQ(Read(source), kModule);
  EXPECT_EQ(newFileName_, "");
}

TEST_F(FileFaultsTest, ExistingDestinationOfAnyKindIsReportedAndKept) {
  struct Row {
    std::string what;
    std::function<void(const std::string& dest)> make;
  };
  const std::vector<Row> rows = {
      {"a file", [this](const std::string&) { Write("dest/a.xm", "old"); }},
      {"a folder", [](const std::string& dest) { fs::create_directories(dest); }},
      {"a dangling link",
       [](const std::string& dest) { fs::create_symlink("/nonexistent", dest); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    messages_->Clear();
    fs::remove_all(Path("dest"));
    const std::string source = Write("src/a.xm", kModule);
    const std::string dest = Folder("dest") + "/a.xm";
    row.make(dest);
    EXPECT_FALSE(Copy(source, Path("dest")));
    EXPECT_THAT(MessageTexts(), ElementsAre(ExistsMessage(dest)));
    EXPECT_EQ(Read(source), kModule);
    // symlink_status looks at the link itself; a plain exists() follows the dangling link and
    // would report it as missing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(dest)));
    if (row.what == "a file") {
      EXPECT_EQ(Read(dest), "old");
    }
  }
}

TEST_F(FileFaultsTest, MoveWhoseSourceCannotBeDeletedCountsAndKeepsBoth) {
  const std::string source = Write("src/a.xm", kModule);
  auto faulty = std::make_shared<FaultyFileSystem>();
  // The copy to the new folder succeeds and only the removal of the source fails. The move still
  // counts, with the new path handed back and no message shown, and the content then exists in
  // both places.
  faulty->unlinkError = EACCES;
  fileops::SetCurrentFileSystem(faulty);
  EXPECT_TRUE(Copy(source, Folder("dest"), /*copy=*/false));
  EXPECT_EQ(newFileName_, Path("dest/a.xm"));
  EXPECT_EQ(Read(source), kModule);
  EXPECT_EQ(Read(Path("dest/a.xm")), kModule);
  EXPECT_THAT(MessageTexts(), IsEmpty());
}

TEST_F(FileFaultsTest, CopyKeepsThePermissionBits) {
  const std::string source = Write("src/a.xm", "x");
  // Mode 0440 is unlike the usual mode of a new file, so a match means the bits were carried over
  // from the source.
  fs::permissions(source, fs::perms::owner_read | fs::perms::group_read);
  ASSERT_TRUE(Copy(source, Folder("dest")));
  EXPECT_EQ(fs::status(Path("dest/a.xm")).permissions(),
            fs::perms::owner_read | fs::perms::group_read);
}

// A real small file system that fills up; needs the right to mount (root).
TEST_F(FileFaultsTest, RealFullDiskLeavesNoPartialFile) {
  const std::string mountPoint = Folder("small");
  // Without the right to mount, the test is skipped and does not count as a failure.
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  Unmount unmount{mountPoint};
  const std::string source = Write("src/a.xm", kModule);  // 200 KB into 64 KB
  EXPECT_FALSE(Copy(source, mountPoint));
  EXPECT_THAT(MessageTexts(), ElementsAre(FailedMessage("No space left on device")));
  EXPECT_FALSE(fs::exists(mountPoint + "/a.xm"));
  EXPECT_EQ(Read(source), kModule);
}

using RenameFaultsTest = FileOpsTest;

TEST_F(RenameFaultsTest, TargetAppearingAfterTheCheckIsNotReplaced) {
  const std::string source = Write("src/a.xm", "mine");
  auto faulty = std::make_shared<FaultyFileSystem>();
  // Creates the target after the window's check and returns 0, so the real no-replace rename runs
  // and must refuse the name by itself.
  faulty->onRename = [this](const char*, const char*) {
    Write("src/b.xm", "theirs");
    return 0;
  };
  fileops::SetCurrentFileSystem(faulty);
  queue_->Push(RenameTo("b.xm"));
  EXPECT_FALSE(Rename(source));
  EXPECT_THAT(MessageTexts(), ElementsAre(RenameExistsMessage(Path("src/b.xm"))));
  EXPECT_EQ(Read(source), "mine");
  EXPECT_EQ(Read(Path("src/b.xm")), "theirs");
}

TEST_F(RenameFaultsTest, WithoutANoReplaceRenameALinkDoesTheSameSafely) {
  auto faulty = std::make_shared<FaultyFileSystem>();
  // On Linux, renameat2 answers EINVAL when the file system does not support the no-replace flag,
  // and this sends the rename down the link path.
  faulty->onRename = [](const char*, const char*) { return EINVAL; };
  fileops::SetCurrentFileSystem(faulty);

  const std::string source = Write("src/a.xm", "mine");
  queue_->Push(RenameTo("b.xm"));
  ASSERT_TRUE(Rename(source));
  // A link alone would leave both names, so the old one must have been removed afterwards.
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Read(Path("src/b.xm")), "mine");

  // The target appears in between: link() refuses it, nothing is replaced.
  const std::string again = Write("src/c.xm", "again");
  // The same object is still installed, so changing its hook is enough. It now creates the target
  // first and then reports the missing support, so the link is what meets the existing file.
  faulty->onRename = [this](const char*, const char*) {
    Write("src/d.xm", "theirs");
    return EINVAL;
  };
  queue_->Push(RenameTo("d.xm"));
  EXPECT_FALSE(Rename(again));
  EXPECT_THAT(MessageTexts(), ElementsAre(RenameExistsMessage(Path("src/d.xm"))));
  EXPECT_EQ(Read(again), "again");
  EXPECT_EQ(Read(Path("src/d.xm")), "theirs");
}

TEST_F(RenameFaultsTest, FailedRenamesKeepTheWindowOpenAndTheFileItsName) {
  struct Row {
    std::string what;
    std::string typed;
    int injected;  // 0: a real failure
    std::string description;
  };
  // The first row injects nothing: the typed path leads into a folder that does not exist, so the
  // real call fails. The other two return their error from the hook.
  const std::vector<Row> rows = {
      {"missing target folder", "no/such/folder.xm", 0, "No such file or directory"},
      {"access denied", "b.xm", EACCES, "Permission denied"},
      {"file in use", "b.xm", EBUSY, "Device or resource busy"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    messages_->Clear();
    const std::string source = Write("src/a.xm", "mine");
    auto faulty = std::make_shared<FaultyFileSystem>();
    // Captures row by reference, which holds because the hook is used only within this pass of the
    // loop.
    if (row.injected) faulty->onRename = [&](const char*, const char*) { return row.injected; };
    fileops::SetCurrentFileSystem(faulty);
    queue_->Push(RenameTo(row.typed));
    // The first answer fails and leaves the window open, so a second one is needed to end it. Its
    // nullopt types nothing, which is why the edit field still shows the first text below.
    queue_->Push(RenameTo(std::nullopt, "Cancel"));  // still open: Cancel
    EXPECT_FALSE(Rename(source));
    EXPECT_THAT(MessageTexts(), ElementsAre(RenameFailedMessage(row.description)));
    EXPECT_EQ(ItemText("ediFileName"), row.typed);
    EXPECT_EQ(Read(source), "mine");
    EXPECT_FALSE(fs::exists(Path("src/b.xm")));
    EXPECT_EQ(newFileName_, "");
    // Both answers were taken, which proves that the window asked again after the failure.
    EXPECT_TRUE(queue_->Empty());
  }
}

}  // namespace
}  // namespace songvane::testing
