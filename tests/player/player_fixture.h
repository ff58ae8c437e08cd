// What the Player tests share: the recording fake engine, a virtual-clock site, a
// registry of in-memory companions, and a sink that writes every event into one log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "companions/recording_message_service.h"
#include "player/player_internals.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "support/fake_engine.h"

namespace songvane::testing {

// How long (ms) a test on the real engine and clock waits for a step: far beyond what
// any step needs, so that only a real fault runs out of it.
inline constexpr int64_t kPatience = 10000;

// A file dialog whose user always chooses `files`.
// A Player's own engine binding state (its handles and figures).
inline const binding::BindingState& BindingOf(const Player& player) {
  return player::PlayerInternals::BindingState(player);
}

class StubFileDialog : public FileDialog {
 public:
  std::vector<std::string> files;

  void SetDefaultFile(const std::string&) override {}
  void SetInitialDir(const std::string&) override {}
  void SetMultiSelect(bool) override {}
  void SetFilter(const std::string&) override {}
  void ShowOpen(int32_t) override {}
  std::vector<std::string> SelectedFiles() override { return files; }
};

// Shell functions that delete the file outright.
class StubShellFunc : public ShellFunc {
 public:
  void ShellDelete(const std::string& path) override { std::remove(path.c_str()); }
};

// The companions a Player under test is given: a Helper in memory, a MessageService
// that records what it shows, a file dialog whose choice the test sets, and shell
// functions that delete outright. The registry's factories hand out these instances.
struct TestCompanions {
  TestCompanions() {
    registry.Register<Helper>(class_names::kHelper, [this] { return helper; });
    registry.Register<MessageService>(class_names::kMessageService, [this] { return messages; });
    registry.Register<FileDialog>(class_names::kFileDialog, [this] { return dialog; });
    registry.Register<ShellFunc>(class_names::kShellFunc,
                                 [] { return std::make_shared<StubShellFunc>(); });
  }
  TestCompanions(const TestCompanions&) = delete;
  TestCompanions& operator=(const TestCompanions&) = delete;

  std::shared_ptr<MemoryHelper> helper = std::make_shared<MemoryHelper>();
  std::shared_ptr<companions::RecordingMessageService> messages =
      std::make_shared<companions::RecordingMessageService>();
  std::shared_ptr<StubFileDialog> dialog = std::make_shared<StubFileDialog>();
  ComponentRegistry registry;
};

// Writes each event as "Name" or "Name(value)". `onEvent` runs inside the event, after
// it was logged, with the by-reference value (nullptr for events without one).
class EventLog : public PlayerEvents {
 public:
  using Hook = std::function<void(const std::string& event, int32_t* value)>;

  std::vector<std::string> events;
  Hook onEvent;

  void Clear() { events.clear(); }

  void BeforeLoad() override { Note("BeforeLoad"); }
  void AfterLoad() override { Note("AfterLoad"); }
  void BeforePlay() override { Note("BeforePlay"); }
  void AfterPlay() override { Note("AfterPlay"); }
  void BeforeStop() override { Note("BeforeStop"); }
  void AfterStop() override { Note("AfterStop"); }
  void BeforePause() override { Note("BeforePause"); }
  void AfterPause() override { Note("AfterPause"); }
  void BeforeClose() override { Note("BeforeClose"); }
  void AfterClose() override { Note("AfterClose"); }
  void BeforeFadeout() override { Note("BeforeFadeout"); }
  void AfterFadeout() override { Note("AfterFadeout"); }
  void ModuleRestart() override { Note("ModuleRestart"); }
  void InitFailed() override { Note("InitFailed"); }
  void PositionChange(int32_t& v) override { Note("PositionChange", &v); }
  void PatternChange(int32_t& v) override { Note("PatternChange", &v); }
  void RowChange(int32_t& v) override { Note("RowChange", &v); }

 private:
  void Note(const char* name, int32_t* value = nullptr) {
    events.push_back(value ? std::string(name) + "(" + std::to_string(*value) + ")" : name);
    if (onEvent) onEvent(name, value);
  }
};

// A hook for a test that handles one event: runs `action` (given the event's
// by-reference value, or nullptr) the first time `event` comes, never again. `fired`,
// when given, is set then.
inline EventLog::Hook FireOnce(std::string event, std::function<void(int32_t* value)> action,
                               bool* fired = nullptr) {
  auto done = std::make_shared<bool>(false);
  return [event = std::move(event), action = std::move(action), fired, done](const std::string& e,
                                                                             int32_t* value) {
    if (e != event || *done) return;
    *done = true;
    if (fired) *fired = true;
    action(value);
  };
}

class PlayerFixture : public ::testing::Test, public TestCompanions {
 public:
  ~PlayerFixture() override {
    log.onEvent = nullptr;
    player.reset();
  }

  // A new instance (the previous one destroyed first), connected to `log`, with every
  // record cleared.
  Player& NewPlayer() {
    log.onEvent = nullptr;
    player.reset();
    player = std::make_unique<Player>(site, registry);
    player->Connect(&log);
    fake::ClearCalls();
    log.Clear();
    messages->Clear();
    site->ClearPropertyChanges();
    return *player;
  }

  // A new instance with a module loaded (and, with AutoPlay, playing); logs cleared.
  Player& LoadedPlayer(bool autoPlay = true, const std::string& file = "/m/song.xm") {
    NewPlayer();
    player->SetAutoPlay(autoPlay);
    EXPECT_TRUE(player->Load(file));
    fake::ClearCalls();
    log.Clear();
    messages->Clear();
    return *player;
  }

  std::vector<std::string> Calls() const { return fake::CallsExceptPlayStatus(); }

  fake::ScopedFakeEngine engine;
  std::shared_ptr<HeadlessSite> site =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  EventLog log;
  std::unique_ptr<Player> player;
};

inline constexpr const char* kInitFailureText =
    "Unable to initialize the playback engine. Maybe there is already another application that "
    "uses your sound device. Please try again later.";

// The engine calls of opening the engine with the MemoryHelper's defaults.
inline std::vector<std::string> EngineOpenCalls() {
  return {"MIDASsetOption(2,0)",  "MIDASsetOption(11,0)",  "MIDASsetOption(1,44100)",
          "MIDASsetOption(10,0)", "MIDASinit()",           "MIDASstartBackgroundPlay(0)",
          "MIDASsuspend()",       "MIDASsetOption(3,100)", "MIDASsetAmplification(100)",
          "MIDASresume()"};
}

}  // namespace songvane::testing
