// What the fault tests share: a Player with in-memory companions on a headless site,
// an event log, a temporary folder with generated modules, and a check that a call
// fails, if at all, only with the error numbers a fault may cause.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "companions/recording_message_service.h"
#include "fixtures/module_writer.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "support/player_harness.h"

namespace songvane::robustness {

inline std::string LoadFailureText(const std::string& file) {
  return "Unable to load module '" + file +
         "'. Either this file does not exist or it is corrupt. Please try another module.";
}
inline constexpr const char* kInitFailureText =
    "Unable to initialize the playback engine. Maybe there is already another application that "
    "uses your sound device. Please try again later.";

class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-robust-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class EventCounter : public PlayerEvents {
 public:
  std::vector<std::string> events;
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : events) n += e == name;
    return n;
  }
  void BeforeLoad() override { events.push_back("BeforeLoad"); }
  void AfterLoad() override { events.push_back("AfterLoad"); }
  void BeforePlay() override { events.push_back("BeforePlay"); }
  void AfterPlay() override { events.push_back("AfterPlay"); }
  void BeforeStop() override { events.push_back("BeforeStop"); }
  void AfterStop() override { events.push_back("AfterStop"); }
  void InitFailed() override { events.push_back("InitFailed"); }
  void PositionChange(int32_t&) override { events.push_back("PositionChange"); }
};

// A Player on the silent output with no fade-out, its companions and its events.
class PlayerHarness {
 public:
  explicit PlayerHarness(HeadlessSite::Clock clock = HeadlessSite::Clock::kVirtual)
      : site(std::make_shared<HeadlessSite>(clock)) {
    helper->SetOutputMode(1);
    helper->SetFadeoutTime(0);
    registry.Register<Helper>(class_names::kHelper, [this] { return helper; });
    registry.Register<MessageService>(class_names::kMessageService, [this] { return messages; });
    support::RegisterNoFileCompanions(registry);
  }
  ~PlayerHarness() { player.reset(); }

  Player& NewPlayer() {
    player.reset();
    player = std::make_unique<Player>(site, registry);
    player->Connect(&events);
    return *player;
  }

  std::shared_ptr<HeadlessSite> site;
  std::shared_ptr<MemoryHelper> helper = std::make_shared<MemoryHelper>();
  std::shared_ptr<companions::RecordingMessageService> messages =
      std::make_shared<companions::RecordingMessageService>();
  ComponentRegistry registry;
  EventCounter events;
  std::unique_ptr<Player> player;
};

// Runs `call`; a failure is allowed only as songvane::Error with one of `numbers`.
inline void FailsOnlyWith(const char* what, const std::function<void()>& call,
                          std::initializer_list<int32_t> numbers) {
  SCOPED_TRACE(what);
  try {
    call();
  } catch (const Error& e) {
    bool allowed = false;
    for (int32_t n : numbers) allowed |= e.Number() == n;
    EXPECT_TRUE(allowed) << "Error " << e.Number() << " " << e.Source() << ": " << e.Description();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "a non-Error exception: " << e.what();
  }
}

// Keeps the binding on a chosen engine library for one test.
class ScopedEngineLibrary {
 public:
  explicit ScopedEngineLibrary(const std::string& path) { Use(path); }
  ~ScopedEngineLibrary() {
    binding::ResetEngineState();
    binding::SetEngineLibraryPath("");
  }
  ScopedEngineLibrary(const ScopedEngineLibrary&) = delete;
  ScopedEngineLibrary& operator=(const ScopedEngineLibrary&) = delete;
  void Use(const std::string& path) { binding::SetEngineLibraryPath(path); }
};

}  // namespace songvane::robustness
