// End to end through a Player on the fake engine: choose modules in the load dialog,
// walk the play list, then copy, move, rename and delete the loaded file with the
// windows answered by script. The module stays loaded and playing throughout.
#include <gmock/gmock.h>

#include "fileops_fixture.h"
#include "songvane/headless_site.h"
#include "songvane/player.h"
#include "support/fake_engine.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

class PlayerFileCommandsTest : public FileOpsTest {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    registry_.Register<Helper>(class_names::kHelper, [this] { return helper_; });
    player_ = std::make_unique<Player>(site_, registry_);
    player_->SetAllowMultiOpen(true);
  }
  void TearDown() override {
    player_.reset();
    FileOpsTest::TearDown();
  }

  // The Player keeps its Helper: this one is shared with the test.
  std::shared_ptr<MemoryHelper> helper_ = std::make_shared<MemoryHelper>();
  fake::ScopedFakeEngine engine_;
  std::shared_ptr<HeadlessSite> site_ =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  std::unique_ptr<Player> player_;
};

TEST_F(PlayerFileCommandsTest, ShowLoadThenCopyMoveRenameAndDelete) {
  const std::string a = Write("music/a.xm", "A"), b = Write("music/b it.it", "B");
  const std::string c = Write("music/c.s3m", "C");
  queue_->Push({"open", {a, b, c}, {}, {}, {}, ""});
  ASSERT_TRUE(player_->ShowLoad());
  EXPECT_EQ(player_->FileName(), a);
  EXPECT_EQ(player_->FileList()->Count(), 3);
  EXPECT_EQ(helper_->LoadPath(), Path("music/"));
  EXPECT_EQ(player_->FileList()->CurrentIndex(), 1);  // AutoPlay moved onto the first
  ASSERT_TRUE(player_->Load(player_->FileList()->Item(player_->FileList()->GetNext())));
  EXPECT_EQ(player_->FileName(), b);
  EXPECT_TRUE(player_->IsPlaying());

  const std::string keep = Folder("keep"), moved = Folder("moved");
  queue_->Push(FileOp(keep));
  EXPECT_TRUE(player_->Copy());
  EXPECT_EQ(player_->FileName(), b);
  EXPECT_EQ(Read(keep + "/b it.it"), "B");

  queue_->Push(FileOp(moved));
  EXPECT_TRUE(player_->Move());
  EXPECT_EQ(player_->FileName(), moved + "/b it.it");
  EXPECT_THAT(helper_->Folders(), ElementsAre(moved, keep));

  queue_->Push(RenameTo("renamed.it"));
  EXPECT_TRUE(player_->Rename());
  EXPECT_EQ(player_->FileName(), moved + "/renamed.it");

  EXPECT_TRUE(player_->Delete());
  EXPECT_EQ(player_->FileName(), "");
  EXPECT_TRUE(player_->IsLoaded());
  EXPECT_TRUE(player_->IsPlaying());
  EXPECT_EQ(Read(Path("data/Trash/files/renamed.it")), "B");
  EXPECT_THAT(helper_->FileChanges(), ElementsAre(Pair(b, moved + "/b it.it"),
                                                  Pair(moved + "/b it.it", moved + "/renamed.it"),
                                                  Pair(moved + "/renamed.it", "")));

  // Nothing left to act on: no window opens.
  const auto windows = factory_->Windows().size();
  queue_->Push(FileOp(keep));
  EXPECT_FALSE(player_->Copy());
  EXPECT_FALSE(player_->Delete());
  EXPECT_EQ(factory_->Windows().size(), windows);
  EXPECT_THAT(MessageTexts(), IsEmpty());
  EXPECT_THAT(FilesUnder("music"), ElementsAre("a.xm", "c.s3m"));
}

TEST_F(PlayerFileCommandsTest, CommandsRefuseWithoutALoadedModule) {
  Write("music/a.xm", "A");
  queue_->Push(FileOp(Folder("keep")));
  queue_->Push(RenameTo("b.xm"));
  EXPECT_FALSE(player_->Copy());
  EXPECT_FALSE(player_->Move());
  EXPECT_FALSE(player_->Rename());
  EXPECT_FALSE(player_->Delete());
  EXPECT_THAT(factory_->Windows(), IsEmpty());
  EXPECT_EQ(queue_->Size(), 2u);
}

TEST_F(PlayerFileCommandsTest, LoadDialogIsOwnedByTheGivenWindowOrNone) {
  std::shared_ptr<scripted::ScriptedFileDialog> dialog;
  registry_.Register<FileDialog>(class_names::kFileDialog, [&]() -> std::shared_ptr<FileDialog> {
    dialog = std::make_shared<scripted::ScriptedFileDialog>(queue_);
    return dialog;
  });
  Player player(site_, registry_);
  ASSERT_TRUE(dialog);
  player.ShowLoad();
  EXPECT_EQ(dialog->owner, 0);
  player.ShowLoad(0x2A0);
  EXPECT_EQ(dialog->owner, 0x2A0);
  EXPECT_EQ(dialog->shown, 2);
}

TEST_F(PlayerFileCommandsTest, CancelledLoadDialogEmptiesThePlayListAndLoadsNothing) {
  queue_->Push({"open", {Write("music/a.xm", "A")}, {}, {}, {}, ""});
  ASSERT_TRUE(player_->ShowLoad());
  EXPECT_FALSE(player_->ShowLoad());  // no answer: cancelled
  EXPECT_EQ(player_->FileList()->Count(), 0);
  EXPECT_EQ(player_->FileName(), Path("music/a.xm"));  // the loaded module stays
}

// Two Players on two sites copy through their own sites' windows: the answers meant for
// one never reach the other, and the process's window factory opens nothing.
TEST_F(PlayerFileCommandsTest, EachSiteOpensItsOwnWindows) {
  const std::string a = Write("music/a.xm", "A"), b = Write("music/b.xm", "B");
  const auto queueOne = std::make_shared<scripted::AnswerQueue>();
  const auto queueTwo = std::make_shared<scripted::AnswerQueue>();
  const auto windowsOne = std::make_shared<scripted::ScriptedWindowFactory>(queueOne);
  const auto windowsTwo = std::make_shared<scripted::ScriptedWindowFactory>(queueTwo);
  // One virtual clock per thread: the first Player gets a site on the real clock.
  const auto siteOne = std::make_shared<HeadlessSite>(HeadlessSite::Clock::kReal);
  siteOne->SetWindows(windowsOne);
  site_->SetWindows(windowsTwo);
  Player one(siteOne, registry_), two(site_, registry_);
  ASSERT_TRUE(one.Load(a));
  ASSERT_TRUE(two.Load(b));

  const std::string keepOne = Folder("one"), keepTwo = Folder("two");
  queueOne->Push(FileOp(keepOne));
  queueTwo->Push(FileOp(keepTwo));
  EXPECT_TRUE(two.Copy());
  EXPECT_TRUE(one.Copy());
  EXPECT_EQ(Read(keepOne + "/a.xm"), "A");
  EXPECT_EQ(Read(keepTwo + "/b.xm"), "B");
  EXPECT_EQ(windowsOne->Windows().size(), 1u);
  EXPECT_EQ(windowsTwo->Windows().size(), 1u);
  EXPECT_THAT(factory_->Windows(), IsEmpty());  // the process's own stayed closed
}

}  // namespace
}  // namespace songvane::testing
