// The rename window driven through the scripted toolkit: the offered name, the three
// refusals that keep it open, the rename itself, Cancel and the close box.
#include "fileops/file_rename_window.h"

#include <gmock/gmock.h>

#include "fileops_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using FileRenameWindowTest = FileOpsTest;

// Only the last part of the path is offered, with its space kept, and cancelling leaves the file
// under its old name.
TEST_F(FileRenameWindowTest, OffersTheNameWithoutItsFolder) {
  EXPECT_FALSE(Rename(Write("src/a b.xm", "x")));  // no answer: cancelled
  EXPECT_EQ(ItemText("ediFileName"), "a b.xm");
  EXPECT_EQ(ItemText("staDesc"), "Please type in the new name and press OK when finished.");
  EXPECT_EQ(LastWindow()->spec.title, "Rename");
  EXPECT_TRUE(fs::exists(Path("src/a b.xm")));
}

// All four answers go to one window. The first three are refused with one message each and in that
// order, and only the fourth closes it with true.
TEST_F(FileRenameWindowTest, RefusalsKeepTheWindowOpenUntilACorrectedName) {
  const std::string source = Write("src/a.xm", "mine");
  Write("src/taken.xm", "theirs");
  // The unchanged name leads back to the source file itself, which exists, so it is refused like
  // any other taken name.
  queue_->Push(RenameTo(std::nullopt));  // OK on the unchanged name
  queue_->Push(RenameTo(""));
  queue_->Push(RenameTo("taken.xm"));
  queue_->Push(RenameTo("b.xm"));
  EXPECT_TRUE(Rename(source));
  EXPECT_THAT(MessageTexts(), ElementsAre(RenameExistsMessage(source), kNoNameMessage,
                                          RenameExistsMessage(Path("src/taken.xm"))));
  EXPECT_EQ(newFileName_, Path("src/b.xm"));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Read(Path("src/b.xm")), "mine");
  EXPECT_EQ(Read(Path("src/taken.xm")), "theirs");
  EXPECT_FALSE(LastWindow()->open);
}

TEST_F(FileRenameWindowTest, CancelOrCloseBoxAfterARefusalLeavesTheFile) {
  for (const std::string button : {"Cancel", "Close"}) {
    SCOPED_TRACE(button);
    messages_->Clear();
    // Both passes use the same path, and writing it again gives each one a fresh source.
    const std::string source = Write("src/a.xm", "mine");
    queue_->Push(RenameTo(""));
    // A valid name is in the edit field this time, but without OK it must not be used.
    queue_->Push(RenameTo("b.xm", button));
    EXPECT_FALSE(Rename(source));
    EXPECT_THAT(MessageTexts(), ElementsAre(kNoNameMessage));
    EXPECT_EQ(newFileName_, "");
    EXPECT_EQ(Read(source), "mine");
    EXPECT_FALSE(fs::exists(Path("src/b.xm")));
  }
}

// Spaces at either end, quotes, percent signs, leading dashes and non-ASCII letters all have to
// reach the file system unaltered.
TEST_F(FileRenameWindowTest, TypedTextIsTheNameExactlyAsTyped) {
  // One of the names points into this folder, and a rename does not create missing folders by
  // itself.
  Folder("src/sub");
  const std::vector<std::string> names = {
      " spaced name .xm ", "%1 and %2.it",      "quote\"d 'name'.s3m", "-rf",
      "--help.mod",        "mélodie – 旋律.xm", "sub/moved there.xm",  "../up.xm"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    messages_->Clear();
    // The file holds its own future name, so reading it back shows that this pass's file arrived.
    // It is written anew each time because the previous rename took it away.
    const std::string source = Write("src/a.xm", name);
    queue_->Push(RenameTo(name));
    ASSERT_TRUE(Rename(source));
    // The path is reported as joined and not normalised: ../up.xm gives a path that still contains
    // src/../up.xm.
    EXPECT_EQ(newFileName_, Path("src/") + name);
    EXPECT_EQ(Read(Path("src/") + name), name);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_THAT(MessageTexts(), IsEmpty());
  }
}

TEST_F(FileRenameWindowTest, FontsAreTahomaOnlyWhenInstalled) {
  factory_->Options().installedFonts = {"DejaVu Sans", "Tahoma"};
  Rename(Write("src/a.xm", "x"));
  for (const char* item : {"btnOK", "btnCancel", "staDesc", "ediFileName"})
    EXPECT_EQ(LastWindow()->Find(item)->fontName, "Tahoma") << item;
}

// The copy and move window falls back to a modeless window and returns false in this case, whereas
// here the error is thrown to the caller.
TEST_F(FileRenameWindowTest, RefusedModalityReachesTheCaller) {
  factory_->Options().refuseModal = true;
  EXPECT_THROW(Rename(Write("src/a.xm", "x")), Error);
}

TEST_F(FileRenameWindowTest, MessageServiceFailureReachesTheCallerWithTheFileUntouched) {
  messages_->FailWith(Error(5, "MessageService", "no display"));
  // An empty name triggers a refusal, and showing its message is what throws. The refusal comes
  // before any rename, so the file keeps its name and content.
  queue_->Push(RenameTo(""));
  const std::string source = Write("src/a.xm", "x");
  EXPECT_THROW(Rename(source), Error);
  EXPECT_FALSE(LastWindow()->open);
  EXPECT_EQ(Read(source), "x");
}

}  // namespace
}  // namespace songvane::testing
