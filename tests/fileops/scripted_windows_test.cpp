// The scripted toolkit's answer rules that the automation bridge relies on.
#include "scripted/scripted_windows.h"

#include <gmock/gmock.h>

#include "fileops/file_op_window.h"
#include "fileops_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(FileOpsTest, AWindowTakesOnlyAnswersForItsKindAndIsCancelledWithoutOne) {
  queue_->Push(RenameTo("b.xm"));  // meant for a later rename window
  fileops::FileOpWindow window(registry_);
  EXPECT_FALSE(window.ShowYourself(helper_, Write("src/a.xm", "x"), true));
  EXPECT_FALSE(LastWindow()->open);
  ASSERT_EQ(queue_->Size(), 1u);
  EXPECT_EQ(queue_->Take("rename")->text, "b.xm");
}

TEST_F(FileOpsTest, AnswersWithoutAButtonKeepTheWindowOpenForTheNext) {
  const std::string dest = Folder("dest");
  queue_->Push(FileOp("/typed/first", ""));
  queue_->Push(FileOp(std::nullopt, "", dest));  // browse
  queue_->Push(FileOp(std::nullopt, "btnOK"));   // a button by its item name
  fileops::FileOpWindow window(registry_);
  EXPECT_TRUE(window.ShowYourself(helper_, Write("src/a.xm", "x"), true));
  EXPECT_THAT(helper_.Folders(), ElementsAre(dest));
  EXPECT_EQ(Read(dest + "/a.xm"), "x");
  EXPECT_TRUE(queue_->Empty());
}

}  // namespace
}  // namespace songvane::testing
