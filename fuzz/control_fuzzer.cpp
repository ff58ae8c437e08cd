// Fuzzes the control: each input byte is one step on one of two Players hosted by a
// virtual-clock site, with the recording fake engine and an in-memory Helper each. The
// high nibble picks the step, the low nibble its argument (see Step below); one step
// creates or destroys the second Player, another switches which one the steps drive.
// After every step the harness checks what a host relies on, for both Players:
//
//   - only songvane::Error leaves a command, and only the numbers a command may
//     raise (overflow from moves and polls, the failures the harness injected);
//     Load never throws;
//   - IsPlaying implies IsLoaded; nothing loaded means no FileName; a failed engine
//     is not open;
//   - stopped (neither playing nor paused) means positions, patterns and rows of 0;
//   - while playing with the poll running, a tick brings CurrentPosition,
//     CurrentPattern and CurrentRow to the engine's figures (also after a poll
//     that failed);
//   - the engine never gets a handle it freed, stopped or never gave; the modules and
//     plays the engine holds are exactly those the Players hold (none dropped without
//     being freed or stopped, none stopped or freed under the Player holding it);
//   - the play state the host API reads is the engine's: Playing only while the
//     engine plays the Player's play, Paused only while the control is paused and
//     nothing plays; stopped, ElapsedMs is 0 and the levels are silent; paused, the
//     time stands (only a seek moves it); playing in time, ElapsedMs is the engine's
//     time; a resume goes on where the pause left (within a row), a seek while playing
//     moves the music there, and a play from stopped starts at position 1 (no seek
//     made while paused survives a stop).
#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "companions/recording_message_service.h"
#include "platform/memory_property_bag.h"
#include "player/player_internals.h"
#include "scripted/scripted_windows.h"
#include "songvane/error.h"
#include "songvane/headless_site.h"
#include "songvane/memory_helper.h"
#include "songvane/player.h"
#include "songvane/scripted.h"
#include "songvane/windows.h"
#include "support/fake_engine.h"
#include "support/handle_audit.h"
#include "support/player_harness.h"

namespace {

using songvane::Error;
using songvane::Player;

[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "control_fuzzer: %s\n", what.c_str());
  abort();
}

constexpr int32_t kAmounts[16] = {1,
                                  -1,
                                  2,
                                  -3,
                                  0,
                                  5,
                                  100,
                                  -100,
                                  3,
                                  -2,
                                  4,
                                  32767,
                                  32768,
                                  -32769,
                                  std::numeric_limits<int32_t>::max(),
                                  std::numeric_limits<int32_t>::min()};
// Module files in a folder of this process's own (set up in LLVMFuzzerInitialize):
// the fake engine loads any name but the bad one; the file commands work on the
// files themselves.
std::string g_folder;
std::string kGood;   // <folder>/a.xm
std::string kOther;  // <folder>/b it.it
std::string kBad;    // <folder>/bad.xm, which the engine refuses
std::string kKeep;   // <folder>/keep, the copy and move destination
const std::string kGoodBytes = "first module";
const std::string kOtherBytes = "second module";

// Puts the two module files back and empties the destination, before each input.
void ResetFiles() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(g_folder, ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  std::filesystem::create_directory(kKeep, ignored);
  std::ofstream(kGood, std::ios::binary) << kGoodBytes;
  std::ofstream(kOther, std::ios::binary) << kOtherBytes;
}

// Every file's contents under the folder; a file command may add copies but must
// never lose a module or leave a partial one.
std::multiset<std::string> FileContents() {
  std::multiset<std::string> contents;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(g_folder, ignored)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    contents.insert(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return contents;
}

// The user's answer to the next open dialog: these files, or none (cancelled).
std::vector<std::string> g_chosenFiles;

class StubFileDialog : public songvane::FileDialog {
 public:
  void SetDefaultFile(const std::string&) override {}
  void SetInitialDir(const std::string&) override {}
  void SetMultiSelect(bool) override {}
  void SetFilter(const std::string&) override {}
  void ShowOpen(int32_t) override {}
  std::vector<std::string> SelectedFiles() override { return g_chosenFiles; }
};

// Event sink that can be armed to call back into the Player once, from one event.
class Reentry : public songvane::PlayerEvents {
 public:
  Player* player = nullptr;
  songvane::HeadlessSite* site = nullptr;
  int armed = -1;  // which reaction fires next (-1: none)
  bool fired = false;

  void BeforeLoad() override { React(0); }
  void AfterLoad() override { React(1); }
  void BeforePlay() override { React(2); }
  void AfterPlay() override { React(3); }
  void BeforeStop() override { React(4); }
  void AfterStop() override { React(5); }
  void BeforePause() override { React(6); }
  void AfterPause() override { React(7); }
  void BeforeClose() override { React(8); }
  void AfterClose() override { React(9); }
  void BeforeFadeout() override { React(10); }
  void AfterFadeout() override { React(11); }
  void ModuleRestart() override { React(12); }
  void InitFailed() override { React(13); }
  void PositionChange(int32_t& value) override {
    if (armed == 14 && player->IsPlaying()) {
      armed = -1;
      fired = true;
      value = 7;  // the handler's value is kept
    }
  }
  void PatternChange(int32_t&) override { React(15); }
  void RowChange(int32_t&) override { React(16); }

 private:
  void React(int event) {
    if (armed != event) return;
    armed = -1;
    fired = true;
    switch (event) {
      case 0:
        player->Load(kOther);
        break;
      case 1:
        player->Play();
        break;
      case 2:
        player->CloseModule();
        break;
      case 3:
        player->Pause();
        break;
      case 4:
        player->StopPlay();
        break;
      case 5:
        player->Play();
        break;
      case 6:
        player->StopPlay();
        break;
      case 7:
        player->CloseModule();
        break;
      case 8:
        player->CloseModule();
        break;
      case 9:
        player->Load(kGood);
        break;
      case 10:
        player->StopPlay();
        break;
      case 11:
        site->DoEvents();
        break;
      case 12:
        player->StopPlay();
        break;
      case 13:
        player->Load(kGood);
        break;
      case 15:
        player->Rewind(1);
        break;
      case 16:
        player->FastForward(1);
        break;
      default:
        break;
    }
  }
};

// Follows the engine calls of every step with the shared handle check (tests/support),
// and reports live handles that no Player holds. The first fault ends the run.
class HandleModel {
 public:
  HandleModel() { audit_.checkLeaks = false; }  // several Players: compared below instead

  // What the fake's MIDASinit answers (the harness scripts it).
  int32_t& InitResult() { return audit_.initResult; }

  // Checks the calls logged since the last time, then empties the log; then compares
  // what the engine holds with what the Players' bindings hold, and the engine's users
  // with the Players whose engine is open (`openPlayers`).
  void Follow(const std::vector<const songvane::binding::BindingState*>& held, int openPlayers) {
    for (const auto& call : songvane::fake::Calls()) audit_.Check(call);
    songvane::fake::ClearCalls();
    if (!audit_.Faults().empty()) Fail("engine handles: " + audit_.Faults().front());
    std::set<int32_t> heldModules, heldPlays;
    for (const auto* state : held) {
      if (state->hModule > 0) heldModules.insert(state->hModule);
      if (state->hPlay > 0) heldPlays.insert(state->hPlay);
    }
    if (held.size() == 2 && ((held[0]->hModule > 0 && held[0]->hModule == held[1]->hModule) ||
                             (held[0]->hPlay > 0 && held[0]->hPlay == held[1]->hPlay)))
      Fail("both Players hold the same handle");
    if (audit_.Users() != openPlayers)
      Fail(std::to_string(audit_.Users()) + " engine users, " + std::to_string(openPlayers) +
           " Players with the engine open");
    const std::set<int32_t>& modules = audit_.Modules();
    const std::set<int32_t> livePlays = audit_.Plays();
    for (int32_t m : modules)
      if (heldModules.count(m) == 0) Fail("module " + std::to_string(m) + " dropped unfreed");
    for (int32_t p : livePlays)
      if (heldPlays.count(p) == 0) Fail("play " + std::to_string(p) + " dropped unstopped");
    for (int32_t m : heldModules)
      if (modules.count(m) == 0) Fail("a Player holds module " + std::to_string(m) + " freed");
    for (int32_t p : heldPlays)
      if (livePlays.count(p) == 0) Fail("a Player holds play " + std::to_string(p) + " stopped");
  }

 private:
  songvane::support::HandleAudit audit_{{kBad}};  // the engine refuses kBad: no module
};

// One Player with its own Helper, its re-entering event handler and the harness's
// knowledge of its poll.
// What the host API said of a Player's transport before a step.
struct Transport {
  enum Kind { kOther, kStart, kResume, kSeek };  // what the step did, when nothing interfered
  bool present = false;
  songvane::PlayState state = songvane::PlayState::Stopped;
  int64_t elapsedMs = 0;
  static Transport Of(const Player* p) {
    if (p == nullptr) return {};
    return {true, p->State(), p->ElapsedMs()};
  }
};

struct Seat {
  Transport before;
  std::shared_ptr<songvane::MemoryHelper> helper = std::make_shared<songvane::MemoryHelper>();
  songvane::ComponentRegistry registry;
  Reentry reentry;
  std::unique_ptr<Player> player;
  bool pollRunning = false;
  // Whether the engine told the time of the Player's last play (the fake engine times
  // only the plays that start while its clock runs); a pause keeps it.
  bool playTimed = false;
};

class Session {
 public:
  Session() {
    g_chosenFiles.clear();
    ResetFiles();
    // A window factory for this input only: the scripted one keeps every window it made.
    songvane::SetCurrentWindowFactory(std::make_shared<songvane::scripted::ScriptedWindowFactory>(
        songvane::scripted::DefaultAnswerQueue()));
    songvane::fake::SetLoadRequiresFile(false);
    songvane::fake::SetLoadResult(kBad, 0);
    for (Seat& seat : seats_) {
      Seat* self = &seat;
      seat.helper->SetOutputMode(1);
      seat.helper->SetFadeoutTime(0);
      seat.registry.Register<songvane::Helper>(songvane::class_names::kHelper,
                                               [self] { return self->helper; });
      seat.registry.Register<songvane::MessageService>(songvane::class_names::kMessageService,
                                                       [this] { return messages_; });
      // The scripted folder browser; the file dialog and the shell stay stubs.
      songvane::scripted::RegisterScriptedCompanions(seat.registry,
                                                     songvane::scripted::DefaultAnswerQueue());
      seat.registry.Register<songvane::FileDialog>(
          songvane::class_names::kFileDialog, [] { return std::make_shared<StubFileDialog>(); });
      seat.registry.Register<songvane::ShellFunc>(songvane::class_names::kShellFunc, [] {
        return std::make_shared<songvane::support::NoShellFunc>();
      });
    }
    NewPlayer();
  }

  ~Session() {
    for (Seat& seat : seats_) seat.reentry.armed = -1;  // no call backs while destroying
    for (Seat& seat : seats_) seat.player.reset();
    songvane::fake::SetClock(nullptr);  // it reads this session's site
    model_.Follow({}, 0);
    songvane::SetCurrentWindowFactory(nullptr);
  }

  void Step(uint8_t byte) {
    const int op = byte >> 4;
    const int arg = byte & 15;
    D().reentry.fired = false;
    for (Seat& seat : seats_) seat.before = Transport::Of(seat.player.get());
    const Transport::Kind kind = op == 1                ? Transport::kStart
                                 : op == 9 && arg == 13 ? Transport::kResume
                                 : op == 9 && arg == 14 ? Transport::kSeek
                                                        : Transport::kOther;
    bool threw = false;
    bool advanced = false;
    const bool wasPlaying = D().player->IsPlaying();
    bool started = false;
    try {
      switch (op) {
        case 0:
          started = Load(arg);
          break;
        case 1:
          D().player->Play();
          started = !wasPlaying && D().player->IsPlaying();
          break;
        case 2:
          D().player->StopPlay();
          break;
        case 3:
          D().player->Pause();
          break;
        case 4:
          D().player->FastForward(kAmounts[arg]);
          break;
        case 5:
          D().player->Rewind(kAmounts[arg]);
          break;
        case 6:
          D().player->SetPosition(kAmounts[arg]);
          break;
        case 7:
          D().player->CloseModule();
          break;
        case 8:
          site_->AdvanceBy((arg + 1) * 37);
          advanced = (arg + 1) * 37 >= 100;
          break;
        case 9:
          Option(arg);
          break;
        case 10:
          HelperChange(arg);
          break;
        case 11:
          EngineScript(arg);
          break;
        case 12:
          D().reentry.armed = arg == 15 ? 14 : arg;
          break;
        case 13:
          Properties(arg);
          break;
        case 14:
          Misc(arg);
          break;
        case 15:
          Players(arg);
          break;
      }
    } catch (const Error& e) {
      threw = true;
      Allowed(e, op);
      // A move or a tick that failed leaves the poll's timer as it was.
      const bool timerKept = op == 4 || op == 5 || op == 6 || op == 8 || op == 14;
      if (!timerKept) D().pollRunning = false;
      advanced = false;
    } catch (const std::exception& e) {
      Fail(std::string("a command threw a non-Error exception: ") + e.what());
    }
    if (started) D().pollRunning = true;
    if (!D().player->IsPlaying()) D().pollRunning = false;
    if (trace_) Trace(byte);
    Check(advanced);
    for (Seat& seat : seats_) {
      if (!seat.player) continue;
      const bool driven = &seat == &D();
      CheckTransport(seat, driven && !threw && !seat.reentry.fired ? kind : Transport::kOther,
                     // a seek, a load or a handler's call may move a paused time
                     driven && ((arg == 14 && op == 9) || op == 0 || seat.reentry.fired));
    }
  }

 private:
  // SONGVANE_FUZZ_TRACE=1 prints each step and the state after it (for reproducers).
  void Trace(uint8_t byte) const {
    const Player& p = *D().player;
    const auto status = songvane::fake::PlayStatus();
    fprintf(stderr,
            "step %02x: loaded %d playing %d paused %d engine open %d failed %d | position %d "
            "pattern %d row %d | engine status %d/%d/%d | poll %d second %d | %s\n",
            byte, p.IsLoaded(), p.IsPlaying(), p.IsPaused(), p.EngineOpen(), p.EngineFailed(),
            p.CurrentPosition(), p.CurrentPattern(), p.CurrentRow(), status.position,
            status.pattern, status.row, D().pollRunning, Other().player != nullptr,
            p.FileName().c_str());
  }

  // The Player the steps drive.
  Seat& D() { return seats_[driven_]; }
  const Seat& D() const { return seats_[driven_]; }
  Seat& Other() { return seats_[1 - driven_]; }
  const Seat& Other() const { return seats_[1 - driven_]; }

  // A new Player in the driven seat.
  void NewPlayer() { NewPlayerIn(D()); }
  void NewPlayerIn(Seat& seat) {
    seat.player = std::make_unique<Player>(site_, seat.registry);
    seat.reentry.player = seat.player.get();
    seat.reentry.site = site_.get();
    seat.player->Connect(&seat.reentry);
    seat.pollRunning = false;
  }

  bool Load(int arg) {
    const std::string names[4] = {kGood, kOther, kBad, "   "};
    const std::string name = arg == 15 ? "" : names[arg % 4];
    const bool wasPlaying = D().player->IsPlaying();
    try {
      const bool loaded = D().player->Load(name);
      return loaded && !wasPlaying && D().player->IsPlaying();
    } catch (const std::exception& e) {
      Fail(std::string("Load threw: ") + e.what());
    }
  }

  void Option(int arg) {
    if (arg >= 13) return TransportStep(arg);
    const bool value = arg < 8;
    switch (arg % 5) {
      case 0:
        D().player->SetDisplayInitFailure(value);
        break;
      case 1:
        D().player->SetDisplayLoadFailure(value);
        break;
      case 2:
        D().player->SetAllowMultiOpen(value);
        break;
      case 3:
        D().player->SetAutoPlay(value);
        break;
      case 4:
        D().player->SetUnloadEngineOnClose(value);
        break;
    }
  }

  // The host API's transport: Resume, seeks by time, and the engine playing in time.
  void TransportStep(int arg) {
    Player& p = *D().player;
    switch (arg) {
      case 13:
        p.Resume();
        break;
      case 14: {
        // In range, at the end, or past it (Error 9 while playing or paused).
        const int64_t targets[] = {0, 130, 777, 1199, 1200, 5000};
        p.SeekMs(targets[seekTurn_++ % 6]);
        break;
      }
      case 15:
        timed_ = !timed_;
        if (timed_)
          songvane::fake::SetClock([site = site_.get()] { return site->NowMs(); });
        else
          songvane::fake::SetClock(nullptr);
        break;
    }
  }

  void HelperChange(int arg) {
    switch (arg) {
      case 0:
        D().helper->SetVolume(0);
        break;
      case 1:
        D().helper->SetVolume(64);
        break;
      case 2:
        D().helper->SetFadeoutTime(0);
        break;
      case 3:
        D().helper->SetFadeoutTime(150);
        break;
      case 4:
        D().helper->SetFadeoutTime(20);
        break;  // fewer than one 50 ms step
      case 5:
        D().helper->SetFadeoutTime(75);
        break;
      case 6:
        D().helper->SetMixBufLen(D().helper->MixBufLen() == 100 ? 40 : 100);
        break;
      case 7:
        D().helper->SetOutputMode(D().helper->OutputMode() == 1 ? 0 : 1);
        break;
      case 8:
        D().helper->SetMixRate(D().helper->MixRate() == 44100 ? 22050 : 44100);
        break;
      case 9:
        D().helper->SetRequestedModule(kOther);
        D().helper->RaiseLoadModuleRequest();
        return;
      case 10:
        D().helper->SetRequestedModule("");
        D().helper->RaiseLoadModuleRequest();
        return;
      case 11:
        D().helper->FailOn("Volume", Error(songvane::errors::kDeviceIO, "Helper", "injected"));
        break;
      case 12:
        D().helper->ClearFailures();
        break;
      case 13:
        site_->SetUserMode(false);
        return;
      case 14:
        site_->SetUserMode(true);
        return;
      case 15:
        break;
    }
    D().helper->RaiseConfigChanged();
  }

  void EngineScript(int arg) {
    namespace fake = songvane::fake;
    if (arg == 0) {
      fake::SetInitResult(0);
      model_.InitResult() = 0;
    } else if (arg == 1) {
      fake::SetInitResult(1);
      model_.InitResult() = 1;
    } else if (arg <= 9) {
      fake::SetPlayStatus(arg % 3, arg % 2, arg * 7, arg / 4);
    } else if (arg == 10) {
      fake::SetPlayStatus(std::numeric_limits<int32_t>::max(), 0, 0, 0);  // +1 overflows
    } else if (arg == 11) {
      fake::SetPlayStatus(-1, -1, -1, -1);
    } else if (arg == 12) {
      fake::SetPlayStatusResult(0);
    } else if (arg == 13) {
      fake::SetPlayStatusResult(1);
    } else {
      fake::Module module;
      module.length = arg == 14 ? 0 : 3;  // a song of no positions cannot play
      moduleLength_ = module.length;
      fake::SetModule(module);
    }
  }

  void Properties(int arg) {
    if (arg < 8) {
      songvane::platform::MemoryPropertyBag bag;
      bag.Set("UnloadEngineOnClose", arg & 1 ? -1 : 0);
      bag.Set("AutoPlay", arg & 2 ? -1 : 0);
      bag.FailReads(arg & 4, arg & 1 ? "AutoPlay" : "");
      site_->Restore(*D().player, bag);
      // A restored control reports a failed start once the container takes events.
      site_->SetEventsFrozen(false);
    } else if (arg < 10) {
      songvane::platform::MemoryPropertyBag bag;
      bag.FailWrites(arg & 1);
      D().player->WriteProperties(bag);
    } else if (arg == 10) {
      D().player->Resize(arg * 100, -arg);
    } else {
      FileCommand(arg);
    }
  }

  // Delete, Copy, Move and Rename with the windows answered by script. The shell's
  // delete does nothing here, so no step may make a module's contents disappear.
  void FileCommand(int arg) {
    namespace scripted = songvane::scripted;
    auto queue = scripted::DefaultAnswerQueue();
    queue->Clear();
    const auto before = FileContents();
    switch (arg) {
      case 11:
        D().player->Delete();
        break;
      case 12:
        queue->Push({scripted::window_kinds::kFileOp, {}, kKeep, {}, {}, scripted::buttons::kOK});
        D().player->Copy();
        break;
      case 13:
        queue->Push({scripted::window_kinds::kFileOp, {}, kKeep, {}, {}, scripted::buttons::kOK});
        D().player->Move();
        break;
      case 14:
        queue->Push(
            {scripted::window_kinds::kRename, {}, {}, {}, "renamed.xm", scripted::buttons::kOK});
        D().player->Rename();
        break;
      case 15:  // into the file's own folder: it exists there already
        queue->Push(
            {scripted::window_kinds::kFileOp, {}, g_folder, {}, {}, scripted::buttons::kOK});
        D().player->Copy();
        break;
    }
    queue->Clear();
    const auto after = FileContents();
    for (const auto& content : after)
      if (content != kGoodBytes && content != kOtherBytes) Fail("a partial or foreign file");
    for (const auto& content : {kGoodBytes, kOtherBytes})
      if (before.count(content) > 0 && after.count(content) == 0) Fail("a module file was lost");
  }

  void Misc(int arg) {
    auto files = D().player->FileList();
    auto instruments = D().player->Instruments();
    switch (arg) {
      case 0:
        D().player->About();
        break;
      case 1: {
        int32_t config = arg;
        D().player->ShowConfig(config);
        break;
      }
      case 2: {
        int32_t help = arg;
        D().player->ShowHelp(help);
        break;
      }
      case 3:
        D().player->Disconnect(&D().reentry);
        D().player->Connect(&D().reentry);
        break;
      case 4:
        site_->DoEvents();
        break;
      case 5:
        site_->SetEventsFrozen(!site_->EventsFrozen());
        break;
      case 6:
        g_chosenFiles = {kGood, kOther, kBad};
        D().player->ShowLoad(0);
        break;
      case 7:
        g_chosenFiles.clear();  // the user cancels
        D().player->ShowLoad(0);
        break;
      case 8:
        CheckListIndex(files->GetNext(), *files);
        break;
      case 9:
        CheckListIndex(files->GetPrevious(), *files);
        break;
      case 10: {
        const int32_t picked = files->GetRandom();
        CheckListIndex(picked, *files);
        if (files->Count() > 0 && picked == 0) Fail("GetRandom gave no entry of a filled list");
        break;
      }
      case 11:
        files->Remove(files->CurrentIndex());  // Error 9 when the cursor is before the first
        break;
      case 12:
        if (files->Count() > 0) files->Item(files->Count());
        files->Item(files->Count() + 1);  // Error 9
        break;
      case 13:
        if (instruments->Count() > 0) instruments->Item(instruments->Count())->Text();
        instruments->Item(0);  // Error 9: the list is 1-based
        break;
      case 14:
        files->Clear();
        break;
      case 15:
        instruments->AllAsText();
        break;
    }
  }

  static void CheckListIndex(int32_t index, const songvane::FileList& files) {
    if (index < 0 || index > files.Count()) Fail("a play list index outside the list");
  }

  void Players(int arg) {
    if (arg < 8) {
      D().reentry.armed = -1;
      D().player.reset();
      NewPlayer();
    } else if (arg < 12) {
      // The other Player comes (loading and playing a module of its own) or goes.
      Seat& other = Other();
      if (other.player) {
        other.reentry.armed = -1;
        other.player.reset();
        other.pollRunning = false;
      } else {
        NewPlayerIn(other);
        const bool loaded = other.player->Load(kOther);
        other.pollRunning = loaded && other.player->IsPlaying();
      }
    } else if (Other().player) {
      driven_ = 1 - driven_;  // the steps drive the other Player from now on
    }
  }

  void Allowed(const Error& e, int op) {
    const int32_t n = e.Number();
    // Overflow comes from a move by an amount beyond the 32-bit or 16-bit range, or
    // from a poll of an engine position whose 1-based form does not fit 32 bits; a
    // poll can run in any step whose handlers let timers tick.
    const bool moves = op == 4 || op == 5 || op == 6 || op == 12;
    const bool pollOverflows =
        songvane::fake::PlayStatus().position == std::numeric_limits<int32_t>::max();
    if (n == songvane::errors::kOverflow && (moves || pollOverflows)) return;
    if (n == songvane::errors::kDeviceIO) return;  // injected into the Helper or the bag
    if (n == songvane::errors::kOutOfRange && op == 14) return;  // a list index outside it
    if (n == songvane::errors::kOutOfRange && op == 9) return;   // a seek outside the song
    Fail("unexpected Error " + std::to_string(n) + " from step " + std::to_string(op) + ": " +
         e.Description());
  }

  void Check(bool ticked) {
    std::vector<const songvane::binding::BindingState*> held;
    int open = 0;
    for (Seat& seat : seats_) {
      if (!seat.player) continue;
      held.push_back(&songvane::player::PlayerInternals::BindingState(*seat.player));
      open += seat.player->EngineOpen() ? 1 : 0;
    }
    model_.Follow(held, open);
    for (Seat& seat : seats_) {
      if (!seat.player) continue;
      if (!seat.player->IsPlaying()) seat.pollRunning = false;
      CheckPlayer(*seat.player, ticked && seat.pollRunning && !seat.reentry.fired);
    }
  }

  void CheckTransport(Seat& seat, Transport::Kind kind, bool timeMayMove) {
    using songvane::PlayState;
    const Player& p = *seat.player;
    const int32_t play = songvane::player::PlayerInternals::BindingState(p).hPlay;
    const PlayState state = p.State();
    if (state == PlayState::Playing && (!p.IsPlaying() || play <= 0))
      Fail("Playing while the engine plays nothing for the Player");
    if (state == PlayState::Paused && (p.IsPlaying() || !p.IsPaused() || !p.IsLoaded()))
      Fail("Paused while the control is not paused");
    if (state == PlayState::Stopped && p.IsPlaying() && play > 0)
      Fail("Stopped while the engine plays the Player's play");
    if (state == PlayState::Stopped && p.ElapsedMs() != 0) Fail("stopped with a time");
    float left = 0, right = 0;
    p.MasterLevels(left, right);
    if (state != PlayState::Playing && (left != 0 || right != 0)) Fail("levels with no play");
    const Transport& before = seat.before;
    if (before.present && before.state == PlayState::Paused && state == PlayState::Paused &&
        !timeMayMove && p.ElapsedMs() != before.elapsedMs)
      Fail("the time of a paused Player moved (" + std::to_string(before.elapsedMs) + " to " +
           std::to_string(p.ElapsedMs()) + ")");
    const int64_t engineTime = songvane::fake::PlayTimeOf(play);
    // A resume goes on from the time heard last only where the engine told it.
    const bool pausedInTime = seat.playTimed;
    if (state == PlayState::Playing) seat.playTimed = engineTime >= 0;
    if (state == PlayState::Stopped) seat.playTimed = false;
    if (state != PlayState::Playing || engineTime < 0) return;  // not playing in time
    if (p.ElapsedMs() != engineTime)
      Fail("ElapsedMs " + std::to_string(p.ElapsedMs()) + " while the engine plays at " +
           std::to_string(engineTime));
    if (!before.present) return;
    const int32_t rowMs = songvane::fake::TimedSongInUse().rowMs;
    // (Only where the paused time lies in the song the engine now says it plays.)
    const int64_t songMs =
        songvane::fake::TimedSongInUse().PositionMs() * std::max(1, moduleLength_);
    if (kind == Transport::kResume && before.state == PlayState::Paused && pausedInTime &&
        before.elapsedMs < songMs && std::llabs(p.ElapsedMs() - before.elapsedMs) > rowMs)
      Fail("a resume jumped from " + std::to_string(before.elapsedMs) + " to " +
           std::to_string(p.ElapsedMs()));
    if ((kind == Transport::kStart || kind == Transport::kResume) &&
        before.state == PlayState::Stopped && p.CurrentPosition() != 1)
      Fail("a play from stopped started at position " + std::to_string(p.CurrentPosition()));
    if (kind == Transport::kSeek && before.state == PlayState::Playing) {
      const int64_t positionMs = songvane::fake::TimedSongInUse().PositionMs();
      if (p.CurrentPosition() != p.ElapsedMs() / positionMs + 1)
        Fail("a seek moved the time to " + std::to_string(p.ElapsedMs()) +
             " but the music to position " + std::to_string(p.CurrentPosition()));
    }
  }

  void CheckPlayer(const Player& p, bool ticked) {
    if (p.IsPlaying() && !p.IsLoaded()) Fail("playing with nothing loaded");
    if (!p.IsLoaded() && !p.FileName().empty()) Fail("a file name with nothing loaded");
    if (p.EngineFailed() && p.EngineOpen()) Fail("the engine is open and failed at once");
    if (!p.IsLoaded() && p.Instruments()->Count() != 0) Fail("instruments with nothing loaded");
    const auto files = p.FileList();
    // A failed GetPrevious leaves the cursor on entry 1, also in an empty list.
    if (files->CurrentIndex() < 0 || files->CurrentIndex() > std::max(files->Count(), 1))
      Fail("the play list cursor is outside the list");
    if (!p.IsPlaying() && !p.IsPaused() &&
        (p.CurrentPosition() != 0 || p.CurrentPattern() != 0 || p.CurrentRow() != 0))
      Fail("stopped with a position other than 0");
    const auto status =
        songvane::fake::StatusOfPlay(songvane::player::PlayerInternals::BindingState(p).hPlay);
    const bool sane =
        status.position >= 0 && status.position < 1000 && status.pattern >= 0 && status.row >= 0;
    // A play in time has moved on since the last tick: CheckTransport follows it.
    const bool inTime =
        songvane::fake::PlayTimeOf(songvane::player::PlayerInternals::BindingState(p).hPlay) >= 0;
    if (ticked && sane && p.IsPlaying() && !inTime) {
      // With no play handle (the binding refused to play, e.g. a song of no
      // positions) the poll reads zeros.
      const int32_t base = songvane::player::PlayerInternals::BindingState(p).hPlay > 0 ? 1 : 0;
      const auto expect = [&](int32_t figure) { return base ? figure + 1 : 0; };
      if (p.CurrentPosition() != expect(status.position) ||
          p.CurrentPattern() != expect(status.pattern) || p.CurrentRow() != expect(status.row))
        Fail("the poll no longer follows the engine (position " +
             std::to_string(p.CurrentPosition()) + ", engine " + std::to_string(status.position) +
             ")");
    }
  }

  songvane::fake::ScopedFakeEngine engine_;
  std::shared_ptr<songvane::HeadlessSite> site_ =
      std::make_shared<songvane::HeadlessSite>(songvane::HeadlessSite::Clock::kVirtual);
  std::shared_ptr<songvane::companions::RecordingMessageService> messages_ =
      std::make_shared<songvane::companions::RecordingMessageService>();
  HandleModel model_;
  Seat seats_[2];  // seat 0 holds a Player throughout; seat 1 while the steps say so
  int driven_ = 0;
  bool timed_ = false;        // the fake engine plays in time (TransportStep 15)
  int32_t moduleLength_ = 3;  // the positions of the fake's songs
  int seekTurn_ = 0;
  const bool trace_ = getenv("SONGVANE_FUZZ_TRACE") != nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/songvane-control-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  g_folder = pattern;
  kGood = g_folder + "/a.xm";
  kOther = g_folder + "/b it.it";
  kBad = g_folder + "/bad.xm";
  kKeep = g_folder + "/keep";
  atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > 512) return -1;  // long programs add little and slow the run down
  Session session;
  for (std::size_t i = 0; i < size; ++i) session.Step(data[i]);
  return 0;
}
