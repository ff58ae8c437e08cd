// The copy and move window driven through the scripted toolkit: the folder history,
// the label, browsing, the destination path and the outcome of OK and Cancel.
#include "fileops/file_op_window.h"

#include <fcntl.h>

#include <gmock/gmock.h>

#include "fileops_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FileOpWindowTest = FileOpsTest;

// The folders /m/A, /m/B and /m/C are never created on disk, yet all three are listed, so filling
// the list does not depend on the folders existing. A cancelled window must also leave the stored
// history as it was.
TEST_F(FileOpWindowTest, OpensWithStoredFoldersInOrderAndFirstInTheEditField) {
  helper_.SetFolders({"/m/A", "/m/B", "/m/C"});
  EXPECT_FALSE(Show(Write("src/a.xm", "x")));  // no answer: cancelled
  EXPECT_THAT(Entries(), ElementsAre("/m/A", "/m/B", "/m/C"));
  EXPECT_EQ(ItemText("drpFolders"), "/m/A");
  EXPECT_THAT(helper_.Folders(), ElementsAre("/m/A", "/m/B", "/m/C"));
  EXPECT_THAT(MessageTexts(), IsEmpty());
}

// The second row carries %1 and %2 inside the file name. If the label were built by replacing
// placeholders one after another, text from the name could be replaced too, so the name has to
// come out unaltered.
TEST_F(FileOpWindowTest, LabelNamesTheFileAndTheOperationLiterally) {
  struct Row {
    std::string name;
    bool copy;
    std::string label;
  };
  const std::vector<Row> rows = {
      {"a.xm", true,
       "Please select the folder where to copy the module \"a.xm\" to and press OK when finished."},
      {"%1 %2.it", false,
       "Please select the folder where to move the module \"%1 %2.it\" to and press OK when "
       "finished."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The result is ignored: with no answer queued the window is cancelled, and only the label it
    // showed matters here.
    Show(Write("src/" + row.name, "x"), row.copy);
    EXPECT_EQ(ItemText("staDesc"), row.label);
  }
}

// Each row stores a history, copies one file into the chosen folder and compares the whole history
// afterwards. Matching ignores letter case, but the entry that ends up on top keeps the new
// spelling: A, B, Music with "music" chosen gives music, A, B.
TEST_F(FileOpWindowTest, SuccessfulCopiesReorderTheHistoryCaseInsensitively) {
  struct Row {
    std::string what;
    std::vector<std::string> stored;
    std::string typed;  // relative to the test folder
    std::vector<std::string> expected;
    bool browsed = false;  // chosen in the folder browser instead of typed
  };
  // Two rows mark the limits of the matching. KEEP equals the first entry Keep apart from case, so
  // nothing is rewritten and the old spelling stays. TUNE matches both tune and Tune, but only the
  // first match is dropped, which leaves TUNE, A, Tune.
  const std::vector<Row> rows = {
      {"chosen folder moves to the top", {"A", "B", "C"}, "B", {"B", "A", "C"}},
      {"a differently cased duplicate is replaced by the text as typed",
       {"A", "B", "Music"},
       "music",
       {"music", "A", "B"}},
      {"equal to the first apart from case: list unchanged", {"Keep", "B"}, "KEEP", {"Keep", "B"}},
      {"a new folder joins at the top", {"A"}, "New", {"New", "A"}},
      {"the first folder of an empty history", {}, "Fresh", {"Fresh"}},
      {"only the first duplicate goes", {"A", "tune", "Tune"}, "TUNE", {"TUNE", "A", "Tune"}},
      {"letter case beyond ASCII", {"A", "\xC3\x84rger"}, "\xC3\xA4rger", {"\xC3\xA4rger", "A"}},
      {"a browsed duplicate replaces the entry", {"A", "Songs"}, "songs", {"songs", "A"}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> stored;
    for (const auto& folder : row.stored) stored.push_back(Folder(folder));
    // The destination is created in the typed spelling as well. On a case-sensitive file system
    // Music and music are two folders, and the copy has to land in the one that was typed.
    Folder(row.typed);
    // The rows share one test folder, so the file is named after the typed folder. Each row then
    // has its own source and target, and no row meets a file left by an earlier one.
    const std::string source = Write("src/" + row.typed + ".xm", "module");
    helper_.SetFolders(stored);
    if (row.browsed)
      queue_->Push(FileOp(std::nullopt, "OK", Path(row.typed)));
    else
      queue_->Push(FileOp(Path(row.typed)));
    // An ASSERT, because the history and file checks below mean nothing if the copy did not
    // happen.
    ASSERT_TRUE(Show(source));
    std::vector<std::string> expected;
    for (const auto& folder : row.expected) expected.push_back(Path(folder));
    EXPECT_EQ(helper_.Folders(), expected);
    EXPECT_EQ(Read(Path(row.typed) + "/" + row.typed + ".xm"), "module");
    EXPECT_EQ(Read(source), "module");
    // A copy reports no new name, since the source stays where it was. Only the move test expects
    // a path here.
    EXPECT_EQ(newFileName_, "");
  }
  EXPECT_THAT(MessageTexts(), IsEmpty());
}

// Choosing f12 moves it to the top, and f1 to f9 fill the remaining nine places, so f10 and f11
// drop out of the saved history. The list in the window still holds all twelve, so the limit
// applies to saving and not to display.
TEST_F(FileOpWindowTest, TwelveStoredFoldersAreAllShownButOnlyTenAreSaved) {
  std::vector<std::string> stored;
  for (int i = 1; i <= 12; ++i) stored.push_back(Folder("f" + std::to_string(i)));
  helper_.SetFolders(stored);
  queue_->Push(FileOp(stored[11]));
  ASSERT_TRUE(Show(Write("src/a.xm", "x")));
  EXPECT_EQ(Entries().size(), 12u);
  std::vector<std::string> expected{stored[11]};
  expected.insert(expected.end(), stored.begin(), stored.begin() + 9);
  EXPECT_EQ(helper_.Folders(), expected);
}

// In every row the window returns false, the history keeps its single entry, and both the source
// and the destination folder stay untouched. Only the row that targets the source's own folder
// produces a message.
TEST_F(FileOpWindowTest, RefusalsAndCancelsStoreNothing) {
  struct Row {
    std::string what;
    Answer answer;
    std::vector<std::string> messages;
  };
  const std::string source = Write("src/a.xm", "x");
  const std::string other = Folder("other");
  // Copying into src makes the target path equal to the source path, which is why that message
  // names the source itself. The empty destination is refused silently.
  const std::vector<Row> rows = {
      {"empty destination", FileOp(""), {}},
      {"own folder", FileOp(Path("src")), {ExistsMessage(source)}},
      {"Cancel after typing", FileOp(other, "Cancel"), {}},
      {"close box after typing", FileOp(other, "Close"), {}},
      {"Cancel after browsing", FileOp(std::nullopt, "Cancel", other), {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // The message recorder lives as long as the test, so without this a row would also see the
    // messages of the rows before it.
    messages_->Clear();
    helper_.SetFolders({Path("A")});
    queue_->Push(row.answer);
    EXPECT_FALSE(Show(source));
    EXPECT_EQ(newFileName_, "");
    EXPECT_THAT(helper_.Folders(), ElementsAre(Path("A")));
    EXPECT_EQ(MessageTexts(), row.messages);
    EXPECT_EQ(Read(source), "x");
    EXPECT_FALSE(fs::exists(other + "/a.xm"));
  }
}

// The answer presses OK without touching the edit field. With no history that field is empty, so
// this ends like the empty destination: false and no message.
TEST_F(FileOpWindowTest, EmptyHistoryAndNoTextClosesWithFalseAndNoMessage) {
  queue_->Push(FileOp(std::nullopt));
  EXPECT_FALSE(Show(Write("src/a.xm", "x")));
  EXPECT_FALSE(LastWindow()->open);
  EXPECT_THAT(helper_.Folders(), IsEmpty());
  EXPECT_THAT(MessageTexts(), IsEmpty());
}

// An answer with an empty button name leaves the window open, so the first three answers all act
// on the same window. The folder that was browsed to goes on top of the visible list even though
// it does not exist on disk.
TEST_F(FileOpWindowTest, BrowsingPutsTheChosenFolderFirstAndACancelledBrowseChangesNothing) {
  helper_.SetFolders({Path("A"), Path("B")});
  const std::string b = Folder("B");
  Folder("A");
  // Cancelled browse (""), then a browse to B, then OK.
  queue_->Push(FileOp(std::nullopt, "", ""));
  queue_->Push(FileOp(std::nullopt, "", "/nowhere/typed-before"));
  queue_->Push(FileOp(std::nullopt, "Cancel"));
  EXPECT_FALSE(Show(Write("src/a.xm", "x")));
  // The cancelled browse left A first; the second one inserted its folder on top.
  EXPECT_THAT(Entries(), ElementsAre("/nowhere/typed-before", Path("A"), Path("B")));
  // The second browse still starts from A, which shows that the cancelled one did not change the
  // edit text.
  EXPECT_EQ(browser_->initialFolder, Path("A"));  // the edit text when Browse was pressed
  EXPECT_EQ(browser_->caption, "Please select a folder");
  EXPECT_FALSE(browser_->enableOkSetting);
  EXPECT_EQ(browser_->owner, LastWindow()->handle);
  // The selection handler enables OK only for a selection with a path.
  queue_->Push(FileOp(std::nullopt, "OK", b));
  helper_.SetFolders({Path("A"), Path("B")});
  EXPECT_TRUE(Show(Write("src/b.xm", "y")));
  // B was already stored in second place, so choosing it in the browser moves it up instead of
  // adding it twice: A, B becomes B, A.
  EXPECT_THAT(helper_.Folders(), ElementsAre(Path("B"), Path("A")));
  EXPECT_EQ(Read(b + "/b.xm"), "y");
}

// The two lists pair up by position. The empty starting selection is reported first and disables
// OK, then the selection of B enables it.
TEST_F(FileOpWindowTest, FolderBrowserOkFollowsTheSelection) {
  queue_->Push(FileOp(std::nullopt, "Cancel", Folder("B")));
  Show(Write("src/a.xm", "x"));  // edit text "" when browsing
  EXPECT_THAT(browser_->reportedPaths, ElementsAre("", Path("B")));
  EXPECT_THAT(browser_->enableOkCalls, ElementsAre(false, true));
}

// Unlike a copy, a move changes where the file lives, so the window reports the target folder
// joined with the old file name.
TEST_F(FileOpWindowTest, MoveTakesTheFileAndReportsTheNewPath) {
  const std::string source = Write("src/a.xm", "module");
  const std::string dest = Folder("dest");
  queue_->Push(FileOp(dest));
  ASSERT_TRUE(Show(source, /*copy=*/false));
  EXPECT_EQ(newFileName_, dest + "/a.xm");
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Read(dest + "/a.xm"), "module");
}

TEST_F(FileOpWindowTest, FolderEndingInASeparatorGetsNoSecondOne) {
  // The root folder: the copy's file system calls see "/a.xm", which this seam places
  // in a writable stand-in for the root.
  struct RootInFolder : fileops::FileSystem {
    std::string fakeRoot;
    std::vector<std::string> created;
    // Only opens that may create a file are redirected, so the source is still read from its real
    // path. The requested path is recorded before the redirect, because the test is about what the
    // copy asked for.
    int Open(const char* path, int flags, mode_t mode) override {
      if (flags & O_CREAT) {
        created.push_back(path);
        return FileSystem::Open((fakeRoot + path).c_str(), flags, mode);
      }
      return FileSystem::Open(path, flags, mode);
    }
  };
  auto seam = std::make_shared<RootInFolder>();
  seam->fakeRoot = Folder("fakeroot");
  fileops::SetCurrentFileSystem(seam);
  // The process id makes it unlikely that the name matches a file in the real root folder.
  const std::string name = "songvane-root-test-" + std::to_string(::getpid()) + ".xm";
  queue_->Push(FileOp("/"));
  ASSERT_TRUE(Show(Write("src/" + name, "x")));
  // Joining the folder "/" and the name with another separator would record two leading slashes
  // here instead of one.
  EXPECT_THAT(seam->created, ElementsAre("/" + name));
  EXPECT_EQ(Read(seam->fakeRoot + "/" + name), "x");
  EXPECT_THAT(helper_.Folders(), ElementsAre("/"));

  // A folder typed with its trailing separator.
  fileops::SetCurrentFileSystem(nullptr);
  const std::string dest = Folder("dest");
  queue_->Push(FileOp(dest + "/"));
  // The source written for the first half is used again, as copying left it in place.
  ASSERT_TRUE(Show(Path("src/" + name)));
  EXPECT_EQ(Read(dest + "/" + name), "x");
}

TEST_F(FileOpWindowTest, FontsAreTahomaOnlyWhenInstalled) {
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    // The installed fonts are set before Show, which creates the window that looks them up.
    factory_->Options().installedFonts = installed
                                             ? std::vector<std::string>{"DejaVu Sans", "Tahoma"}
                                             : std::vector<std::string>{"DejaVu Sans"};
    // Converting the flag to text gives 0 or 1, so the two passes use folders d0 and d1 and files
    // f0 and f1, and the second copy does not run into the first.
    queue_->Push(FileOp(Folder("d" + std::to_string(installed))));
    EXPECT_TRUE(Show(Write("src/f" + std::to_string(installed) + ".xm", "x")));
    for (const char* item : {"btnOK", "btnCancel", "btnBrowse", "staDesc", "drpFolders"})
      EXPECT_EQ(LastWindow()->Find(item)->fontName, installed ? "Tahoma" : "DejaVu Sans") << item;
  }
}

TEST_F(FileOpWindowTest, RepeatedActivationFillsTheListOnce) {
  // A toolkit that reports the window active twice (as after a message box closes).
  struct Twice : WindowEvents {
    WindowEvents* inner = nullptr;
    void Activated() override {
      inner->Activated();
      inner->Activated();
    }
    void ButtonClicked(const std::string& item) override { inner->ButtonClicked(item); }
    void CloseBoxClicked() override { inner->CloseBoxClicked(); }
  };
  struct TwiceFactory : WindowFactory {
    scripted::ScriptedWindowFactory* scripted = nullptr;
    // The factory owns the relays because a window goes on sending events to its relay after
    // CreateWindow has returned. Holding them by pointer keeps their addresses fixed as the vector
    // grows.
    std::vector<std::unique_ptr<Twice>> relays;
    std::unique_ptr<ModalWindow> CreateWindow(const WindowSpec& spec,
                                              WindowEvents& events) override {
      relays.push_back(std::make_unique<Twice>());
      relays.back()->inner = &events;
      return scripted->CreateWindow(spec, *relays.back());
    }
  };
  auto twice = std::make_shared<TwiceFactory>();
  twice->scripted = factory_.get();
  // No reset is needed at the end, because TearDown puts back the factory that was current before
  // the test.
  SetCurrentWindowFactory(twice);
  helper_.SetFolders({"/m/A", "/m/B"});
  Show(Write("src/a.xm", "x"));
  // Filling the list on both activations would give four entries.
  EXPECT_THAT(Entries(), ElementsAre("/m/A", "/m/B"));
}

TEST_F(FileOpWindowTest, RefusedModalityShowsTheWindowModelessAndReturnsFalse) {
  factory_->Options().refuseModal = true;
  queue_->Push(FileOp(Folder("dest")));
  // The window is built here instead of through Show because it must outlive ShowYourself: it
  // stays open without modality until Close is called.
  fileops::FileOpWindow window(registry_);
  EXPECT_FALSE(window.ShowYourself(helper_, Write("src/a.xm", "x"), true));
  EXPECT_TRUE(LastWindow()->shownModeless);
  window.Close();
  EXPECT_FALSE(LastWindow()->open);
  // The queued OK was never acted on, so the destination folder stays without the file.
  EXPECT_FALSE(fs::exists(Path("dest/a.xm")));
}

TEST_F(FileOpWindowTest, HelperFailurePassesToTheCallerAndClosesTheWindow) {
  helper_.SetFolders({"/m/A"});
  // The helper throws when the window asks for a stored folder, so the failure strikes while the
  // list is being filled.
  helper_.FailOn("FolderItem", Error(errors::kOutOfRange, "Helper", "broken"));
  fileops::FileOpWindow window(registry_);
  EXPECT_THROW(window.ShowYourself(helper_, Write("src/a.xm", "x"), true), Error);
  // The window must be closed even though an exception left ShowYourself, or it would stay on
  // screen with nobody handling it.
  EXPECT_FALSE(LastWindow()->open);
}

}  // namespace
}  // namespace songvane::testing
