/*
 * Checks that the in-memory Helper answers preset values until they are set, keeps its folder
 * history in order, passes events to a listener and records the calls made on it. It also checks
 * that calls can be scripted to throw by name, and that clearing the script restores the normal
 * answers. Each test builds its own MemoryHelper, so no state passes from one to the next.
 */
#include "songvane/memory_helper.h"

#include <gtest/gtest.h>

namespace songvane {
namespace {

TEST(MemoryHelperTest, AnswersItsDefaultsAndWhatWasSet) {
  MemoryHelper helper;
  EXPECT_EQ(helper.OutputMode(), 0);
  EXPECT_EQ(helper.MixingMode(), 0);
  EXPECT_EQ(helper.MixRate(), 44100);
  EXPECT_EQ(helper.FilterMode(), 0);
  EXPECT_EQ(helper.MixBufLen(), 100);
  EXPECT_EQ(helper.Amplification(), 100);
  EXPECT_EQ(helper.Volume(), 64);
  EXPECT_EQ(helper.FadeoutTime(), 1000);
  EXPECT_EQ(helper.LoadPath(), "");
  EXPECT_EQ(helper.FolderCount(), 0);

  helper.SetMixRate(22050);
  helper.SetOutputMode(2);
  helper.SetLoadPath("/music/");
  helper.SetRequestedModule("/m/b.it");
  EXPECT_EQ(helper.MixRate(), 22050);
  EXPECT_EQ(helper.OutputMode(), 2);
  EXPECT_EQ(helper.LoadPath(), "/music/");
  EXPECT_EQ(helper.RequestedModule(), "/m/b.it");
}

TEST(MemoryHelperTest, KeepsTheFolderHistoryInOrder) {
  MemoryHelper helper;
  helper.SetFolders({"/old"});
  // "/old" has to go here, or it would be item 1 and the count below would be 4.
  helper.ClearFolders();
  for (const char* f : {"/a", "/b", "/c"}) helper.AddFolder(f);
  ASSERT_EQ(helper.FolderCount(), 3);
  EXPECT_EQ(helper.FolderItem(1), "/a");
  EXPECT_EQ(helper.FolderItem(3), "/c");
  for (int32_t bad : {0, 4, -1}) {
    SCOPED_TRACE(bad);
    try {
      helper.FolderItem(bad);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kOutOfRange);
    }
  }
}

TEST(MemoryHelperTest, RecordsCallsAndRaisesItsEvents) {
  // Counts the events it receives. It is declared before the helper, so it is destroyed after the
  // helper that was given its address.
  struct Listener : HelperEvents {
    int config = 0, load = 0;
    void ConfigChanged() override { ++config; }
    void LoadModuleRequest() override { ++load; }
  } listener;
  MemoryHelper helper;
  helper.RaiseConfigChanged();  // nobody listens: nothing happens
  helper.SetListener(&listener);
  helper.RaiseConfigChanged();
  helper.RaiseLoadModuleRequest();
  helper.RaiseLoadModuleRequest();
  // ConfigChanged was raised twice but counts once, because the raise made before SetListener is
  // not delivered later.
  EXPECT_EQ(listener.config, 1);
  EXPECT_EQ(listener.load, 2);

  helper.Attach();
  helper.ShowAbout();
  int32_t page = 3, topic = 1;
  helper.ShowConfigDialog(page);
  helper.ShowHelpTopic(topic);
  helper.NotifyFileChanged("/a.xm", "");
  helper.Detach();
  EXPECT_EQ(helper.AttachCount(), 1);
  EXPECT_EQ(helper.DetachCount(), 1);
  EXPECT_EQ(helper.AboutCount(), 1);
  EXPECT_EQ(helper.ConfigDialogCalls(), (std::vector<int32_t>{3}));
  EXPECT_EQ(helper.HelpTopicCalls(), (std::vector<int32_t>{1}));
  ASSERT_EQ(helper.FileChanges().size(), 1u);
  // The empty second path is recorded as given; it is the form in which a deleted file is
  // reported.
  EXPECT_EQ(helper.FileChanges()[0], (std::pair<std::string, std::string>{"/a.xm", ""}));
}

TEST(MemoryHelperTest, AnyCallCanBeMadeToFail) {
  MemoryHelper helper;
  // Each error carries the name of its own method as the source, so a catch can tell which script
  // was raised.
  for (const char* name : {"Detach", "MixRate", "ShowAbout", "FolderItem", "RequestedModule"}) {
    helper.FailOn(name, Error(91, name, "scripted"));
  }
  EXPECT_THROW(helper.Detach(), Error);
  EXPECT_THROW(helper.MixRate(), Error);
  EXPECT_THROW(helper.ShowAbout(), Error);
  EXPECT_THROW(helper.RequestedModule(), Error);
  try {
    // The history is empty, so index 1 would be out of range anyway; number 91 and the source show
    // that the scripted error comes first.
    helper.FolderItem(1);
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
    EXPECT_EQ(e.Source(), "FolderItem");
  }
  EXPECT_EQ(helper.DetachCount(), 0);  // a failing call changes nothing
  EXPECT_EQ(helper.Volume(), 64);      // others still answer
  helper.ClearFailures();
  EXPECT_EQ(helper.MixRate(), 44100);
}

}  // namespace
}  // namespace songvane
