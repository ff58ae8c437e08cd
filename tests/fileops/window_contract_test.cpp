// What the two file windows promise a toolkit and a MessageService: their layout, the
// busy pointer around the work, the foreground request, and messages handed over as a
// text with placeholders plus its values (the service fills them, never the window).
#include <fcntl.h>

#include <functional>

#include <gmock/gmock.h>

#include "fileops/file_op_window.h"
#include "fileops/file_rename_window.h"
#include "fileops_fixture.h"
#include "tools/headless_toolkit.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The two file windows are checked from the side of the services they use. One test compares their
// static specs with literal tables. The others show real windows that take scripted answers from
// the queue, then look at what the headless toolkit, the file system seam and the message list
// recorded. An answer therefore has to be pushed before its window is shown.
TEST(WindowSpecTest, BothWindowsHaveTheirTitlesItemsGeometryTabOrderAndRoles) {
  struct Item {
    std::string name;
    ItemKind kind;
    TwipRect geometry;
    std::string caption;
    int32_t tab;
    ButtonRole role;
  };
  // The spec comes from the window's own code; the other fields are the literal values it must
  // match.
  struct Row {
    WindowSpec spec;
    std::string name, title;
    std::vector<Item> items;
  };
  // The spec holds the label with its placeholders still unfilled, and %2 stands before %1 in the
  // sentence.
  const std::string label =
      "Please select the folder where to %2 the module \"%1\" to and press OK when finished.";
  const std::vector<Row> rows = {
      {fileops::FileOpWindow::Spec(),
       "FileOpWindow",
       "File Operation",
       {{"staDesc", ItemKind::kLabel, {120, 120, 3855, 855}, label, 4, ButtonRole::kNone},
        {"drpFolders", ItemKind::kDropDown, {120, 1260, 3915, 315}, "", 0, ButtonRole::kNone},
        {"btnOK", ItemKind::kPushButton, {4260, 60, 1275, 355}, "&OK", 1, ButtonRole::kDefault},
        {"btnCancel",
         ItemKind::kPushButton,
         {4260, 540, 1275, 355},
         "&Cancel",
         2,
         ButtonRole::kCancel},
        {"btnBrowse",
         ItemKind::kPushButton,
         {4260, 1250, 1275, 355},
         "&Browse...",
         3,
         ButtonRole::kNone}}},
      {fileops::FileRenameWindow::Spec(),
       "FileRenameWindow",
       "Rename",
       {{"staDesc",
         ItemKind::kLabel,
         {120, 120, 3855, 855},
         "Please type in the new name and press OK when finished.",
         3,
         ButtonRole::kNone},
        {"ediFileName", ItemKind::kTextBox, {120, 1260, 3915, 315}, "", 0, ButtonRole::kNone},
        {"btnOK", ItemKind::kPushButton, {4260, 60, 1275, 355}, "&OK", 1, ButtonRole::kDefault},
        {"btnCancel",
         ItemKind::kPushButton,
         {4260, 540, 1275, 355},
         "&Cancel",
         2,
         ButtonRole::kCancel}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.title);
    EXPECT_EQ(row.spec.name, row.name);
    EXPECT_EQ(row.spec.title, row.title);
    EXPECT_EQ(row.spec.clientWidth, 5640);
    EXPECT_EQ(row.spec.clientHeight, 1635);
    // The loop below indexes both lists, so a differing count must end the test here.
    ASSERT_EQ(row.spec.items.size(), row.items.size());
    // Items are compared by position, so their order in the spec is part of the contract. It is
    // not the tab order: staDesc comes first in both lists but has the highest tab index.
    for (size_t i = 0; i < row.items.size(); ++i) {
      const Item& want = row.items[i];
      const WindowItemSpec& got = row.spec.items[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.geometry, want.geometry);
      EXPECT_EQ(got.caption, want.caption);
      EXPECT_EQ(got.tabIndex, want.tab);
      EXPECT_EQ(got.role, want.role);
    }
  }
}

class WindowContractTest : public FileOpsTest {
 protected:
  // The base fixture is set up first. SetCurrentToolkit hands back the toolkit it replaces, which
  // is kept for TearDown.
  void SetUp() override {
    FileOpsTest::SetUp();
    toolkit_ = std::make_shared<tools::HeadlessToolkit>();
    toolkit_->SetHasActiveWindow(true);
    previousToolkit_ = SetCurrentToolkit(toolkit_);
  }
  // Undoes SetUp in reverse, so the earlier toolkit is current again before the base fixture is
  // taken down.
  void TearDown() override {
    SetCurrentToolkit(previousToolkit_);
    FileOpsTest::TearDown();
  }
  // Shows a fresh window per call and returns its result. The caller queues the answer beforehand;
  // without one the window is cancelled.
  bool CopyWindow(const std::string& source, bool copy = true) {
    fileops::FileOpWindow window(registry_);
    return window.ShowYourself(helper_, source, copy);
  }
  bool RenameWindow(const std::string& source) {
    fileops::FileRenameWindow window(registry_);
    return window.ShowYourself(source);
  }

  std::shared_ptr<tools::HeadlessToolkit> toolkit_;
  std::shared_ptr<Toolkit> previousToolkit_;
};

// Notes whether the pointer is busy when the copy creates its destination.
struct PointerAtCopy : fileops::FileSystem {
  // Not owned, and it must be set before the first creating open, which reads it without a check.
  const tools::HeadlessToolkit* toolkit = nullptr;
  std::vector<bool> busyAtCreate;
  int Open(const char* path, int flags, mode_t mode) override {
    // Only opens that may create a file are noted, so reading the source adds no entry. The call
    // is then passed on, so the copy really takes place.
    if (flags & O_CREAT) busyAtCreate.push_back(toolkit->BusyPointer());
    return FileSystem::Open(path, flags, mode);
  }
};

TEST_F(WindowContractTest, PointerIsBusyDuringTheCopyAndNormalAfterEveryOutcome) {
  struct Row {
    std::string what;
    Answer answer;
    bool result;
    size_t copies;  // destinations the copy tried to create
  };
  const std::string source = Write("src/a.xm", "x");
  // Makes the "destination exists" row collide. That row expects 0 creations, since the check must
  // come before any attempt to write.
  Write("taken/a.xm", "old");
  const std::vector<Row> rows = {
      {"copied", FileOp(Folder("dest")), true, 1},
      {"destination exists", FileOp(Path("taken")), false, 0},
      {"copy fails", FileOp(Path("missing")), false, 1},
      {"empty destination", FileOp(""), false, 0},
      {"cancelled", FileOp(Path("dest"), "Cancel"), false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts with an empty dest, so the file copied by the first row cannot influence a
    // later one.
    fs::remove_all(Path("dest"));
    Folder("dest");
    // A new seam per row starts with an empty list, so counts do not add up across rows.
    auto seam = std::make_shared<PointerAtCopy>();
    seam->toolkit = toolkit_.get();
    fileops::SetCurrentFileSystem(seam);
    queue_->Push(row.answer);
    EXPECT_EQ(CopyWindow(source), row.result);
    // Checks the number of attempts and the pointer at once: 1 expects {true}, 0 expects an empty
    // list. A missing folder still counts 1, because the creating open is tried and fails.
    EXPECT_EQ(seam->busyAtCreate, std::vector<bool>(row.copies, true));
    EXPECT_FALSE(toolkit_->BusyPointer());
  }
}

TEST_F(WindowContractTest, EachWindowAsksOnceToComeToTheFront) {
  const std::string source = Write("src/a.xm", "x");
  // No answer is queued, so both windows end cancelled; the request to come to the front is
  // expected all the same.
  CopyWindow(source);
  RenameWindow(source);
  ASSERT_EQ(factory_->Windows().size(), 2u);
  // The match is exact, so a second request from either window, or a changed order, fails.
  EXPECT_THAT(toolkit_->ForegroundRequests(),
              ElementsAre(factory_->Windows()[0]->handle, factory_->Windows()[1]->handle));
}

TEST_F(WindowContractTest, MessagesGoToTheServiceAsTextAndValues) {
  // A name with placeholders of its own: only the service fills, and only once.
  const std::string source = Write("src/%1 %2.xm", "x");
  // These two files cause the "exists" rows: this one blocks the copy into taken, the next one the
  // rename within src.
  Write("taken/%1 %2.xm", "old");
  Write("src/%1 taken.xm", "old");
  struct Row {
    std::string what;
    // A function, so that the answer is queued when the row runs and not while the table is built,
    // where the answers would pile up.
    std::function<void()> run;
    std::string text;
    ValueList params;
  };
  const std::vector<Row> rows = {
      {"copy: destination exists",
       [&] {
         queue_->Push(FileOp(Path("taken")));
         CopyWindow(source);
       },
       "Unable to copy or move the file to the destination (%1), this file already exists. "
       "Please try again.",
       {Path("taken/%1 %2.xm")}},
      {"copy: failed",
       [&] {
         // The folder does not exist, so creating the file fails and the value handed over is the
         // system's error text, not a path.
         queue_->Push(FileOp(Path("missing")));
         CopyWindow(source, false);
       },
       "Unable to complete the requested operation (%1). Please try again.",
       {"No such file or directory"}},
      {"rename: no name",
       [&] {
         queue_->Push(RenameTo(""));
         RenameWindow(source);
       },
       "Please type in the new name of the file.",
       {}},
      {"rename: name exists",
       [&] {
         queue_->Push(RenameTo("%1 taken.xm"));
         RenameWindow(source);
       },
       "This file already exist (%1). Please try again.",
       {Path("src/%1 taken.xm")}},
      {"rename: failed",
       [&] {
         // The new name leads into folders that do not exist, so the rename itself fails with the
         // same system error.
         queue_->Push(RenameTo("no/such/%1.xm"));
         RenameWindow(source);
       },
       "Unable to complete your request (%1). Please try again.",
       {"No such file or directory"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Drops the previous row's message, as exactly one is expected below.
    messages_->Clear();
    row.run();
    ASSERT_EQ(messages_->Messages().size(), 1u);
    EXPECT_EQ(messages_->Messages()[0].text, row.text);
    // The path keeps its own %1 and %2. Had the window filled the text itself, the service's pass
    // would replace those as well.
    EXPECT_EQ(messages_->Messages()[0].params, row.params);
    // None of these outcomes may touch the source, whether the request was a copy, its alternative
    // or a rename.
    EXPECT_EQ(Read(source), "x");
  }
}

}  // namespace
}  // namespace songvane::testing
