// Two Players on one thread, driven in interleaved sequences on the recording fake
// engine. After every step each Player's figures, state and events are its own, and
// the engine's call log shows every handle used, stopped and freed only by the Player
// it was handed to, once; the engine is never closed while another Player holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "player/player_fixture.h"

namespace songvane::testing {
namespace {

using ::testing::IsEmpty;

struct Song {
  const char* file;
  const char* title;
  int32_t length, patterns, channels;
  std::vector<const char*> instruments;
};

const Song kSongs[] = {
    {"/m/alpha.xm", "Alpha", 5, 3, 4, {"Bass", "Lead"}},
    {"/m/beta.it", "Beta", 9, 7, 8, {"Kick"}},
    {"/m/gamma.mod", "Gamma", 2, 2, 4, {"Pad", "Bell", "Hat"}},
};

fake::Module ModuleOf(const Song& song) {
  fake::Module m;
  m.songName = fake::Name(song.title);
  m.length = song.length;
  m.patterns = song.patterns;
  m.channels = song.channels;
  m.instruments = static_cast<int32_t>(song.instruments.size());
  m.instrumentNames.clear();
  for (const char* name : song.instruments) m.instrumentNames.push_back(fake::Name(name));
  return m;
}

const Song* SongOf(const std::string& file) {
  for (const Song& s : kSongs) {
    if (file == s.file) return &s;
  }
  return nullptr;
}

// Replays the fake's call log, step by step, knowing which Player made each step's
// calls: the fake hands out module and play handles 1, 2, ... in order, so each handle
// gets the Player that asked for it as its owner.
class OwnershipAudit {
 public:
  static constexpr int kBoth = -1;  // a step in which both Players' timers tick

  void Replay(const std::vector<std::string>& calls, int actor) {
    for (; seen_ < calls.size(); ++seen_) Check(calls[seen_], actor);
  }
  // The faults found since the last call.
  std::vector<std::string> TakeFaults() { return std::exchange(faults_, {}); }
  // The plays and modules still held at the end.
  std::size_t LivePlays() const { return plays_.size(); }
  std::size_t LiveModules() const { return modules_.size(); }
  int Users() const { return users_[0] + users_[1]; }
  // Live play handles and their owners.
  const std::map<int32_t, int>& Plays() const { return plays_; }

 private:
  static int32_t FirstArg(const std::string& call) {
    return std::stoi(call.substr(call.find('(') + 1));
  }
  void Fault(const std::string& what) { faults_.push_back(what); }
  void Own(const std::map<int32_t, int>& held, int32_t h, int actor, const std::string& call) {
    const auto it = held.find(h);
    if (it == held.end()) {
      Fault(call + ": handle not held (stopped or freed before, or never handed out)");
    } else if (actor != kBoth && it->second != actor) {
      Fault(call + ": handle of the other Player");
    }
  }

  void Check(const std::string& call, int actor) {
    const std::string name = call.substr(0, call.find('('));
    if (actor == kBoth && name != "MIDASgetPlayStatus") {
      Fault(call + ": a timer tick made an engine call other than the poll");
      return;
    }
    if (name == "MIDASinit") {
      ++users_[actor];
    } else if (name == "MIDASclose") {
      if (users_[actor] > 0) {
        --users_[actor];
      } else if (users_[1 - actor] > 0) {
        Fault(call + ": closed the engine the other Player holds");
      }
      if (Users() == 0) {  // the engine is closed: it forgets everything
        plays_.clear();
        modules_.clear();
      }
    } else if (name == "MIDASloadModule") {
      const std::string file = call.substr(call.find('(') + 1, call.size() - call.find('(') - 2);
      if (SongOf(file)) modules_[nextModule_++] = actor;
    } else if (name == "MIDASplayModule") {
      Own(modules_, FirstArg(call), actor, call);
      plays_[nextPlay_++] = actor;
    } else if (name == "MIDASstopModule") {
      Own(plays_, FirstArg(call), actor, call);
      plays_.erase(FirstArg(call));
    } else if (name == "MIDASfreeModule") {
      Own(modules_, FirstArg(call), actor, call);
      modules_.erase(FirstArg(call));
    } else if (name == "MIDASgetModuleInfo" || name == "MIDASgetInstrumentInfo") {
      Own(modules_, FirstArg(call), actor, call);
    } else if (name == "MIDASsetPosition" || name == "MIDASsetMusicVolume" ||
               name == "MIDASgetPlayStatus") {
      Own(plays_, FirstArg(call), actor, call);
    }
  }

  std::map<int32_t, int> modules_, plays_;  // handle -> owner
  int users_[2] = {0, 0};
  int32_t nextModule_ = 1, nextPlay_ = 1;
  std::size_t seen_ = 0;
  std::vector<std::string> faults_;
};

// One Player with companions of its own (a Helper has one listener).
struct Seat : TestCompanions {
  EventLog log;
  std::unique_ptr<Player> player;
  std::string loaded;  // the file its last successful Load took
};

class TwoPlayers : public ::testing::Test {
 protected:
  ~TwoPlayers() override {
    for (Seat& seat : seats_) seat.player.reset();
  }

  struct Step {
    const char* what;
    int who;  // 0 or 1, or OwnershipAudit::kBoth for timer ticks
    std::function<void(Seat&)> act;
  };

  Step Create(int who) {
    return {"create", who, [this](Seat& s) {
              s.player = std::make_unique<Player>(site_, s.registry);
              s.player->Connect(&s.log);
            }};
  }
  static Step Destroy(int who) {
    return {"destroy", who, [](Seat& s) { s.player.reset(); }};
  }
  static Step NoAutoPlay(int who) {
    return {"AutoPlay off", who, [](Seat& s) { s.player->SetAutoPlay(false); }};
  }
  static Step Load(int who, const Song& song) {
    return {"load", who, [&song](Seat& s) {
              if (s.player->Load(song.file)) s.loaded = song.file;
            }};
  }
  static Step Command(int who, const char* what, void (Player::*command)()) {
    return {what, who, [command](Seat& s) { (s.player.get()->*command)(); }};
  }
  static Step Ticks() {
    return {"ticks", OwnershipAudit::kBoth, [](Seat&) {}};
  }
  // A basic option changes in the Player's Helper: its engine reopens.
  static Step NewRate(int who) {
    return {"new mixing rate", who, [](Seat& s) {
              s.helper->SetMixRate(22050);
              s.helper->RaiseConfigChanged();
            }};
  }

  // Gives each live play a status of its owner's own (0-based: A at 1, B at 6).
  void ScriptStatus() {
    for (const auto& [play, owner] : audit_.Plays()) {
      fake::SetPlayStatusOf(play, owner == 0 ? 1 : 6, owner == 0 ? 2 : 5, owner == 0 ? 3 : 9, 0);
    }
  }

  void Run(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      SCOPED_TRACE(::testing::Message() << "step " << i << ": " << step.what << " by "
                                        << (step.who == OwnershipAudit::kBoth ? "both"
                                            : step.who                        ? "B"
                                                                              : "A"));
      for (Seat& seat : seats_) seat.log.Clear();
      ScriptStatus();
      if (step.who == OwnershipAudit::kBoth) {
        site_->AdvanceBy(300);  // both Players' polls
      } else {
        step.act(seats_[step.who]);
      }
      audit_.Replay(fake::Calls(), step.who);
      EXPECT_THAT(audit_.TakeFaults(), IsEmpty());
      for (int who = 0; who < 2; ++who) CheckOwn(who, step);
    }
  }

  // Everything the Player shows is its own: its module's figures, its handles, its
  // events, and the status of its own play.
  void CheckOwn(int who, const Step& step) {
    SCOPED_TRACE(who ? "Player B" : "Player A");
    Seat& seat = seats_[who];
    if (!seat.player) return;
    Player& p = *seat.player;
    const binding::BindingState& mine = BindingOf(p);
    const Song* song = p.IsLoaded() ? SongOf(seat.loaded) : nullptr;
    EXPECT_EQ(p.IsLoaded(), mine.hModule > 0);
    EXPECT_EQ(p.IsPlaying(), mine.hPlay > 0);
    EXPECT_EQ(p.Title(), song ? song->title : "");
    EXPECT_EQ(p.Length(), song ? song->length : 0);
    EXPECT_EQ(p.Patterns(), song ? song->patterns : 0);
    EXPECT_EQ(p.Channels(), song ? song->channels : 0);
    std::string names;
    if (song) {
      for (const char* n : song->instruments)
        names += (names.empty() ? "" : "\r\n") + std::string(n);
    }
    EXPECT_EQ(p.Instruments()->AllAsText(), names);
    if (mine.hPlay > 0) {
      const auto owner = audit_.Plays().find(mine.hPlay);
      ASSERT_NE(owner, audit_.Plays().end()) << "its play handle is not live";
      EXPECT_EQ(owner->second, who) << "its play handle is the other's";
    }
    if (step.who == OwnershipAudit::kBoth && p.IsPlaying()) {
      EXPECT_EQ(p.CurrentPosition(), who == 0 ? 2 : 7) << "its own play's position";
      EXPECT_EQ(p.CurrentRow(), who == 0 ? 4 : 10);
    }
    if (step.who != who && step.who != OwnershipAudit::kBoth) {
      EXPECT_THAT(seat.log.events, IsEmpty()) << "an event caused by the other Player";
    }
  }

  // Both Players in one container on one thread.
  fake::ScopedFakeEngine engine_;
  std::shared_ptr<HeadlessSite> site_ =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  Seat seats_[2];
  OwnershipAudit audit_;
};

constexpr int A = 0, B = 1;

TEST_F(TwoPlayers, EachKeepsItsOwnModuleStateAndEventsThroughInterleavedCommands) {
  const Song& alpha = kSongs[0];
  const Song& beta = kSongs[1];
  const Song& gamma = kSongs[2];
  struct Sequence {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Sequence> sequences = {
      {"one plays while the other comes, plays and goes",
       {Create(A), Load(A, alpha), Ticks(), Create(B), Ticks(), Load(B, beta), Ticks(),
        Command(A, "pause", &Player::Pause), Ticks(), Command(B, "stop", &Player::StopPlay),
        Command(A, "play", &Player::Play), Ticks(), Command(B, "close", &Player::CloseModule),
        Destroy(B), Ticks(), Command(A, "stop", &Player::StopPlay), Destroy(A)}},
      {"both play and stop in turn; one is destroyed while both play",
       {Create(A), Create(B), Load(A, alpha), Load(B, beta), Ticks(),
        Command(A, "stop", &Player::StopPlay), Ticks(), Command(A, "play", &Player::Play),
        Command(B, "pause", &Player::Pause), Command(B, "play", &Player::Play), Ticks(),
        Command(A, "close", &Player::CloseModule), Load(A, gamma), Ticks(), Destroy(A), Ticks(),
        Destroy(B)}},
      {"a basic option change reopens one Player's engine while the other plays",
       {Create(A), Create(B), Load(A, alpha), Load(B, beta), Ticks(), NewRate(A), Ticks(),
        NewRate(B), Ticks(), Destroy(B), Ticks(), Destroy(A)}},
      {"a Player that never opened the engine goes while the other plays",
       {Create(A), Load(A, alpha), Create(B), Ticks(), Destroy(B), Ticks(),
        Command(A, "stop", &Player::StopPlay), Destroy(A)}},
      {"the same file loaded by both, loads and closes without playing",
       {Create(A), Create(B), NoAutoPlay(A), NoAutoPlay(B), Load(A, beta), Load(B, beta),
        Command(B, "play", &Player::Play), Ticks(), Command(A, "close", &Player::CloseModule),
        Ticks(), Load(A, alpha), Command(A, "play", &Player::Play), Ticks(), Load(B, gamma),
        Ticks(), Destroy(B), Destroy(A)}},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    fake::Reset();
    for (const Song& s : kSongs) fake::SetModule(s.file, ModuleOf(s));
    audit_ = OwnershipAudit();
    for (Seat& seat : seats_) seat.helper->SetMixRate(44100);
    Run(sequence.steps);
    EXPECT_EQ(audit_.LivePlays(), 0u) << "music left playing";
    EXPECT_EQ(audit_.LiveModules(), 0u) << "a module left loaded";
    EXPECT_EQ(audit_.Users(), 0) << "the engine left open";
  }
}

}  // namespace
}  // namespace songvane::testing
