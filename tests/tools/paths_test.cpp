#include "tools/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "songvane/error.h"
#include "tools/headless_toolkit.h"

namespace songvane::tools {
namespace {

namespace fs = std::filesystem;

// The folder part keeps its slash, so folder and name joined give the path back whenever it
// contains one.
TEST(PathsTest, SplitsAtTheLastSlash) {
  struct Row {
    std::string path;
    std::string folder;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"/a/b/c.it", "/a/b/", "c.it"},
      {"c.it", "", ""},  // a bare name has no folder and so no file-name part
      {"/a/", "/a/", ""},
      {"/c.it", "/", "c.it"},
      {"", "", ""},
      {"C:\\a\\c.it", "", ""},  // a backslash is an ordinary character here
      {"a//b", "a//", "b"},
      {"/a b/%1.xm", "/a b/", "%1.xm"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(ExtractPath(row.path), row.folder);
    EXPECT_EQ(ExtractFileName(row.path), row.name);
  }
}

// The root is the exception and keeps its slash, as it would otherwise be empty. A path without a
// folder gives "." for the working directory.
TEST(PathsTest, ParentFolderHasNoTrailingSlash) {
  EXPECT_EQ(ParentFolder("/a/b/c.it"), "/a/b");
  EXPECT_EQ(ParentFolder("/a/b/"), "/a/b");
  EXPECT_EQ(ParentFolder("/c.it"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(ParentFolder("c.it"), ".");
  EXPECT_EQ(ParentFolder(""), ".");
  EXPECT_EQ(ParentFolder("a/b"), "a");
}

TEST(PathsTest, LeftOfLastKeepsTheFirstCharacterOfTheLastOccurrence) {
  // The last "bc" starts at index 4, and the cut falls after its first character, leaving 5
  // characters. For "aaa" the last "aa" starts at index 1, leaving 2.
  EXPECT_EQ(LeftOfLast("abcabc", "bc"), "abcab");
  EXPECT_EQ(LeftOfLast("aaa", "aa"), "aa");
  EXPECT_EQ(LeftOfLast("abc", "x"), "");
  EXPECT_EQ(LeftOfLast("abc", "B"), "");  // case-sensitive
}

class FileExistsTest : public ::testing::Test {
 protected:
  // The process id keeps test programs that run at the same time out of each other's folder.
  FileExistsTest() : dir(fs::temp_directory_path() / ("sv_files_" + std::to_string(getpid()))) {
    fs::create_directories(dir);
  }
  ~FileExistsTest() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(FileExistsTest, OnlyFilesWhoseLengthCanBeRead) {
  const auto file = dir / "a.xm";
  // The temporary stream closes at the end of the statement, so the byte is on file before the
  // checks.
  std::ofstream(file) << "x";
  const auto empty = dir / "empty.xm";
  std::ofstream{empty};
  // Opening a pipe for reading waits for a writer, so a check that simply opened the path would
  // hang here.
  const auto fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(file, dir / "link.xm");
  // The target is not created, so this link leads nowhere.
  fs::create_symlink(dir / "gone", dir / "dangling");

  struct Row {
    std::string path;
    bool exists;
  };
  const std::vector<Row> rows = {
      {file.string(), true},
      {empty.string(), true},
      {(dir / "link.xm").string(), true},
      {(dir / "dangling").string(), false},
      {dir.string(), false},   // a folder is no file
      {fifo.string(), false},  // answered without blocking
      {(dir / "missing").string(), false},
      {"", false},
      {(file / "below").string(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FileExists(row.path), row.exists);
  }
}

TEST(FontExistsTest, ComparesTheFaceReadBackIgnoringCaseAndRestoresTheFont) {
  HeadlessFontControl control({"DejaVu Sans", "Liberation Serif"});
  // Start from a face that is not among the probed ones, so a missing restore shows after each
  // row, found or not.
  control.SetFontName("Liberation Serif");
  struct Row {
    const char* face;
    bool exists;
  };
  const std::vector<Row> rows = {
      {"DejaVu Sans", true}, {"dejavu SANS", true}, {"Tahoma", false}, {"", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.face);
    EXPECT_EQ(FontExists(row.face, control), row.exists);
    EXPECT_EQ(control.FontName(), "Liberation Serif");
  }
  HeadlessFontControl standard;
  EXPECT_FALSE(FontExists("Tahoma", standard));
  EXPECT_EQ(standard.FontName(), "DejaVu Sans");
}

TEST(FontExistsTest, LetterCaseBeyondAsciiIsIgnoredToo) {
  static const std::string kEcriture = std::string("\xC3\xA9") + "criture";  // écriture
  static const std::string kEcritureUpper = std::string("\xC3\x89") + "CRITURE";
  static const std::string kOther = std::string("\xC3\xA8") + "criture";  // ècriture
  // A platform that reports the installed face in its own spelling.
  struct Reporting : FontControl {
    std::string face = "Sans";
    std::string FontName() const override { return face; }
    void SetFontName(const std::string& f) override {
      // Any other face reads back as "Other", like a platform that substitutes a font. "Sans" must
      // be accepted as it is, because the restore sets it again.
      face = f == kEcriture ? kEcritureUpper : f == "Sans" ? "Sans" : "Other";
    }
  } control;
  EXPECT_TRUE(FontExists(kEcriture, control));  // read back in capitals
  EXPECT_EQ(control.FontName(), "Sans");
  EXPECT_FALSE(FontExists(kOther, control));  // another face
}

TEST(FontExistsTest, PassesTheControlsFailureOn) {
  struct Failing : FontControl {
    std::string FontName() const override { return "x"; }
    void SetFontName(const std::string&) override { throw Error(7, "font", "broken"); }
  } control;
  // The error from setting the face must reach the caller and not be turned into "does not exist".
  EXPECT_THROW(FontExists("x", control), Error);
}

TEST(ClearCollectionTest, RemovesFromTheLastAndRefusesMoreThanSixteenBits) {
  std::vector<int> list = {1, 2, 3};
  std::vector<int> removed;
  // The callback removes one element per call and notes it, so the order of removal can be
  // checked.
  auto removeLast = [&](std::vector<int>& l) {
    removed.push_back(l.back());
    l.pop_back();
  };
  ClearCollection(list, removeLast);
  EXPECT_EQ(removed, (std::vector<int>{3, 2, 1}));
  ClearCollection(list, removeLast);  // empty: nothing happens
  EXPECT_EQ(removed.size(), 3u);

  // 32767 is the largest signed 16-bit number. One element more is refused before the first
  // removal, which the unchanged size at the end proves.
  std::vector<int> big(32767);
  EXPECT_NO_THROW(ClearCollection(big, [](auto& l) { l.pop_back(); }));
  EXPECT_TRUE(big.empty());
  big.resize(32768);
  EXPECT_THROW(ClearCollection(big, [](auto& l) { l.pop_back(); }), Error);
  EXPECT_EQ(big.size(), 32768u);
}

TEST(WaitTest, GoesThroughTheReplaceableWaitOfItsThread) {
  std::vector<int32_t> waits;
  // The function refers to the local vector, so it must be uninstalled before the test ends.
  SetWaitFunction([&](int32_t ms) { waits.push_back(ms); });
  Wait(50);
  Wait(0);
  Wait(-5);  // never an endless wait
  SetWaitFunction(nullptr);
  Wait(1);  // the real sleep again
  // Three entries: -5 arrives as 0, and the last Wait no longer reaches the recorder.
  EXPECT_EQ(waits, (std::vector<int32_t>{50, 0, 0}));
}

// Installs a fresh toolkit for each test and keeps a pointer to it for reading what was recorded.
// The destructor brings back the default.
class PointerTest : public ::testing::Test {
 protected:
  PointerTest() : toolkit(std::make_shared<HeadlessToolkit>()) { SetCurrentToolkit(toolkit); }
  ~PointerTest() override { SetCurrentToolkit(nullptr); }
  std::shared_ptr<HeadlessToolkit> toolkit;
};

TEST_F(PointerTest, SetsThePointerEvenWithoutAWindowToRepaint) {
  CursorWait();
  EXPECT_TRUE(toolkit->BusyPointer());
  // With no active window the pointer changes but nothing is repainted; once there is one, a
  // change adds one repaint.
  EXPECT_EQ(toolkit->Repaints(), 0);
  toolkit->SetHasActiveWindow(true);
  CursorNormal();
  EXPECT_FALSE(toolkit->BusyPointer());
  EXPECT_EQ(toolkit->Repaints(), 1);
}

TEST_F(PointerTest, BringsTheGivenWindowToFront) {
  BringWindowToFront(42);
  BringWindowToFront(7);
  EXPECT_EQ(toolkit->ForegroundRequests(), (std::vector<int32_t>{42, 7}));
}

TEST(ToolkitTest, HeadlessIsInstalledByDefaultAndAfterReset) {
  auto mine = std::make_shared<HeadlessToolkit>();
  SetCurrentToolkit(mine);
  EXPECT_EQ(&CurrentToolkit(), mine.get());
  // Setting a toolkit returns the one it replaces, and null installs a headless one that is not
  // the object just removed.
  EXPECT_EQ(SetCurrentToolkit(nullptr), mine);
  EXPECT_NE(dynamic_cast<HeadlessToolkit*>(&CurrentToolkit()), nullptr);
  EXPECT_NE(&CurrentToolkit(), mine.get());
}

}  // namespace
}  // namespace songvane::tools
