// A Player on the fake engine and a virtual-clock site, wrapped in its dispatch
// object, with every observable effect written into one trace: engine calls (without
// the poll's status reads), events as a connected sink receives them, and what the
// Helper, the file dialog and the shell were asked to do.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/player_dispatch.h"
#include "automation/table_dispatch.h"
#include "companions/recording_message_service.h"
#include "scripted/scripted_dialogs.h"
#include "scripted/scripted_windows.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/scripted.h"
#include "support/fake_engine.h"

namespace songvane::automation::testing {

class RecordingShellFunc : public ShellFunc {
 public:
  std::vector<std::string> deleted;
  void ShellDelete(const std::string& path) override { deleted.push_back(path); }
};

// Writes "Name" or "Name(value)" for every event; `writeBack` (when set) is stored into
// the by-reference argument of the change events.
inline std::shared_ptr<CallbackSink> EventRecorder(std::vector<std::string>& log,
                                                   std::optional<int32_t> writeBack = {}) {
  return std::make_shared<CallbackSink>(
      PlayerEventsType(), [&log, writeBack](const MemberInfo& e, Call& c) {
        if (e.params.empty()) {
          log.push_back(e.name);
          return;
        }
        log.push_back(e.name + "(" + std::to_string(c.Int(0)) + ")");
        if (writeBack) c.Int(0) = *writeBack;
      });
}

class AutomationTest : public ::testing::Test {
 protected:
  AutomationTest() {
    scripted::RegisterScriptedCompanions(registry, answers);  // the folder browser
    previousWindows = SetCurrentWindowFactory(windows);
    registry.Register<Helper>(class_names::kHelper, [this] { return helper; });
    registry.Register<MessageService>(class_names::kMessageService, [this] { return messages; });
    registry.Register<FileDialog>(class_names::kFileDialog, [this] { return dialog; });
    registry.Register<ShellFunc>(class_names::kShellFunc, [this] { return shell; });
  }
  ~AutomationTest() override {
    player.reset();
    SetCurrentWindowFactory(previousWindows);
  }

  // A new Player (the previous one gone first) with a sink for __Player; records
  // cleared. With `loaded`, a module is loaded and playing first.
  PlayerDispatch& NewPlayer(bool loaded = true) {
    player.reset();
    fake::Reset();  // handles count from 1 again, so runs compare alike
    helper = std::make_shared<MemoryHelper>();
    messages = std::make_shared<companions::RecordingMessageService>();
    dialog = std::make_shared<scripted::ScriptedFileDialog>(answers);
    shell = std::make_shared<RecordingShellFunc>();
    player = std::make_shared<PlayerDispatch>(std::make_shared<Player>(site, registry));
    uint32_t cookie = 0;
    EXPECT_EQ(player->Advise(ids::kPlayerEvents, EventRecorder(events), cookie), status::kOk);
    if (loaded) {
      EXPECT_TRUE(player->GetPlayer().Load("/m/song.xm"));
      fake::SetPlayStatus(1, 1, 4, 0);
    }
    fake::ClearCalls();
    events.clear();
    site->ClearPropertyChanges();
    windowsBefore = windows->Windows().size();
    return *player;
  }

  // Everything the call did, in one list.
  std::vector<std::string> Trace() const {
    std::vector<std::string> trace = fake::CallsExceptPlayStatus();
    for (const auto& e : events) trace.push_back("event " + e);
    trace.push_back("about " + std::to_string(helper->AboutCount()));
    for (int32_t c : helper->ConfigDialogCalls()) trace.push_back("config " + std::to_string(c));
    for (int32_t h : helper->HelpTopicCalls()) trace.push_back("help " + std::to_string(h));
    trace.push_back("dialog owner " + std::to_string(dialog->owner));
    for (const auto& d : shell->deleted) trace.push_back("deleted " + d);
    for (const auto& m : messages->Texts()) trace.push_back("message " + m);
    for (const auto& name : site->PropertyChanges()) trace.push_back("changed " + name);
    for (size_t i = windowsBefore; i < windows->Windows().size(); ++i) {
      const auto& window = *windows->Windows()[i];
      const auto* description = window.Find("staDesc");
      trace.push_back("window " + window.spec.title +
                      (description ? ": " + description->text : ""));
    }
    return trace;
  }

  fake::ScopedFakeEngine engine;
  std::shared_ptr<HeadlessSite> site =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  std::shared_ptr<scripted::AnswerQueue> answers = std::make_shared<scripted::AnswerQueue>();
  std::shared_ptr<scripted::ScriptedWindowFactory> windows =
      std::make_shared<scripted::ScriptedWindowFactory>(answers);
  std::shared_ptr<WindowFactory> previousWindows;
  size_t windowsBefore = 0;
  std::shared_ptr<MemoryHelper> helper;
  std::shared_ptr<companions::RecordingMessageService> messages;
  std::shared_ptr<scripted::ScriptedFileDialog> dialog;
  std::shared_ptr<RecordingShellFunc> shell;
  ComponentRegistry registry;
  std::vector<std::string> events;
  std::shared_ptr<PlayerDispatch> player;
};

}  // namespace songvane::automation::testing
