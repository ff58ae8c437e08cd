// The Player's transport against its reference model (transport_model.h), driven by
// seeded random sequences of commands, time steps, configuration changes and
// re-entrant handlers, compared after every step: the events and their order, the
// state, the figures, the host API's time, the clock, volume and fade-out. Runs on the
// recording fake engine playing in time on the virtual clock. A failure prints its seed
// and the shortest sequence that still fails (each step removed in turn while the
// failure stays).
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "binding/binding.h"
#include "fixtures/module_writer.h"
#include "player_fixture.h"
#include "songvane/error.h"
#include "transport_model.h"

namespace songvane::testing {
namespace {

// Sums the Player's logged events over every compared step, runs made while shrinking included. A
// count near zero in the printed total would mean that the comparisons had nothing to compare.
size_t g_modelEventsSeen = 0;
constexpr ModelSong kModelSong{};  // 4 positions of 8 rows of 50 ms: 1600 ms a pass
// The real engine plays fixtures::ShortSong(4, 16): 4 positions of 16 rows of 60 ms.
constexpr ModelSong kRealSong{4, 2, 16, 60};
// How far the real engine's audible time may be from the model's: the start of a play
// within a command, the output's latency, the mixer's chunks.
constexpr int64_t kRealToleranceMs = 200;

// Chosen once per run. It decides the song, the clock, the ranges the steps are drawn from and how
// strictly Compare judges the result.
enum class ModelEngine { kFake, kReal };

// The kinds are drawn by number from 0 up to kCount - 1, so a new kind goes before kCount and
// needs its case in Text() and Do(), and in RandomModelStep if it takes an argument. Adding or
// moving a kind changes the sequence that a given seed produces.
enum class ModelKind {
  kLoad,
  kPlay,
  kPause,
  kResume,
  kStopPlay,
  kSetPosition,
  kFastForward,
  kRewind,
  kSeekMs,
  kCloseModule,
  kTime,
  kHostFadeout,
  kHostVolume,
  kConfigVolume,
  kConfigFadeout,
  kEngineRestart,
  kAutoPlay,
  kHandler,
  kCount
};

// A handler armed by kHandler: on the next `event`, it calls `action` once.
const char* const kHandlerEvents[] = {
    "BeforePlay",   "AfterPlay",      "BeforePause",   "AfterPause", "BeforeStop",
    "AfterStop",    "AfterLoad",      "BeforeClose",   "AfterClose", "BeforeFadeout",
    "AfterFadeout", "PositionChange", "PatternChange", "RowChange",  "ModuleRestart"};
// Stored as a number in ModelStep::b. The order must match the names in ActionText(), and kActions
// must equal the number of entries, since it bounds both the random draw and that array.
enum class ModelAction { kPause, kResume, kPlay, kStopPlay, kSeek, kSetPosition, kForward, kClose };
constexpr int kActions = 8;

// Plain values with no reference to a run, so the same steps can be replayed on a fresh Player and
// model as often as shrinking needs. Unused arguments stay 0.
struct ModelStep {
  ModelKind kind;
  int32_t a = 0;  // the argument (a handler: its event)
  int32_t b = 0;  // a handler: its action; its argument in c
  int32_t c = 0;

  // The words for one step in a failure report. For example {kHandler, 3, 1} reads "on AfterPause:
  // Resume", from entry 3 of kHandlerEvents and action 1.
  std::string Text() const {
    auto with = [](const char* name, int64_t v) { return name + ("(" + std::to_string(v) + ")"); };
    switch (kind) {
      case ModelKind::kLoad:
        return "Load";
      case ModelKind::kPlay:
        return "Play";
      case ModelKind::kPause:
        return "Pause";
      case ModelKind::kResume:
        return "Resume";
      case ModelKind::kStopPlay:
        return "StopPlay";
      case ModelKind::kSetPosition:
        return with("SetPosition", a);
      case ModelKind::kFastForward:
        return with("FastForward", a);
      case ModelKind::kRewind:
        return with("Rewind", a);
      case ModelKind::kSeekMs:
        return with("SeekMs", a);
      case ModelKind::kCloseModule:
        return "CloseModule";
      case ModelKind::kTime:
        return with("time passes", a);
      case ModelKind::kHostFadeout:
        return with("SetFadeoutTimeMs", a);
      case ModelKind::kHostVolume:
        return with("SetMusicVolume", a);
      case ModelKind::kConfigVolume:
        return with("the configuration's volume", a);
      case ModelKind::kConfigFadeout:
        return with("the configuration's fade-out", a);
      case ModelKind::kEngineRestart:
        return "the configuration restarts the engine";
      case ModelKind::kAutoPlay:
        return with("AutoPlay", a);
      case ModelKind::kHandler:
        return std::string("on ") + kHandlerEvents[a] + ": " + ActionText();
      case ModelKind::kCount:
        break;
    }
    return "?";
  }
  std::string ActionText() const {
    // Indexed by b, in the order of ModelAction. FastForward shows no argument because a handler's
    // call goes forward by 1, whatever c holds.
    const char* names[kActions] = {"Pause",  "Resume",      "Play",        "StopPlay",
                                   "SeekMs", "SetPosition", "FastForward", "CloseModule"};
    std::string text = names[b];
    if (static_cast<ModelAction>(b) == ModelAction::kSeek ||
        static_cast<ModelAction>(b) == ModelAction::kSetPosition)
      text += "(" + std::to_string(c) + ")";
    return text;
  }
};

// The handlers the real engine's run may arm: on events whose moment does not depend
// on the clock (the change events come from the poll's ticks).
constexpr int32_t kHandlerEventsOnCommands = 11;

// Draws the kind first and then its arguments, all from `rng`, so a seed fixes the whole sequence.
// The standard does not fix how uniform_int_distribution maps the generator's numbers, so a seed
// may give other steps with another standard library.
ModelStep RandomModelStep(std::mt19937& rng, ModelEngine engine = ModelEngine::kFake) {
  const bool real = engine == ModelEngine::kReal;
  const ModelSong& song = real ? kRealSong : kModelSong;
  auto pick = [&rng](int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
  };
  const auto duration = static_cast<int32_t>(song.DurationMs());
  // All 18 kinds are equally likely, and no state is looked at: a Resume without a Pause or a seek
  // with nothing loaded is meant to come up, and the model has to answer it too.
  ModelStep s{static_cast<ModelKind>(pick(0, static_cast<int32_t>(ModelKind::kCount) - 1))};
  switch (s.kind) {
    case ModelKind::kSetPosition:
      // For a song of 4 positions this draws 0 to 5, six values, so positions outside the song are
      // tried as well.
      s.a = pick(0, song.length + 1);
      break;
    case ModelKind::kFastForward:
    case ModelKind::kRewind:
      // Zero and negative counts are included, so both directions are also tried with steps that
      // do not go forward or back in the usual sense.
      s.a = pick(-2, 3);
      break;
    case ModelKind::kSeekMs:
      // Goes 20 ms past both ends: -20 to 1620 for the fake engine's song of 1600 ms. This reaches
      // the targets for which SeekMs may report an error.
      s.a = pick(-20, duration + 20);
      break;
    case ModelKind::kTime: {
      // From a single millisecond to a whole pass of the song. Spans such as 37 and 130 are no
      // multiple of the 50 ms row, so later steps start in the middle of a row.
      const int32_t spans[] = {1, 37, 100, 130, 250, 999, duration};
      const int32_t realSpans[] = {20, 150, 400};
      // The upper bounds are the last indices of the two arrays and must change with them.
      s.a = real ? realSpans[pick(0, 2)] : spans[pick(0, 6)];
      break;
    }
    case ModelKind::kHostFadeout:
    case ModelKind::kConfigFadeout: {
      const int32_t times[] = {0, 20, 75, 125, 300};
      // The real engine gets only the first three times, up to 75 ms, because its fades take real
      // time.
      s.a = times[pick(0, real ? 2 : 4)];
      break;
    }
    case ModelKind::kHostVolume:
    case ModelKind::kConfigVolume: {
      const int32_t volumes[] = {0, 30, 64};
      s.a = volumes[pick(0, 2)];
      break;
    }
    case ModelKind::kAutoPlay:
      // On in three draws of four, so that most loads in a sequence are made with it on.
      s.a = pick(0, 3) != 0 ? 1 : 0;
      break;
    case ModelKind::kHandler:
      // The real engine's draw stops at entry 10, AfterFadeout. This relies on kHandlerEvents
      // keeping the four events of the poll at its end.
      s.a = pick(0, real ? kHandlerEventsOnCommands - 1
                         : static_cast<int32_t>(std::size(kHandlerEvents)) - 1);
      s.b = pick(0, kActions - 1);
      // Drawn for all actions, though just SeekMs and SetPosition use it. A seek from a handler
      // stays within 0 and the song's duration, unlike a seek made as a step of its own.
      s.c = static_cast<ModelAction>(s.b) == ModelAction::kSeek ? pick(0, duration)
                                                                : pick(0, song.length + 1);
      break;
    default:
      break;
  }
  return s;
}

std::string DescribeEvents(const std::vector<std::string>& events) {
  std::string text;
  for (const std::string& e : events) text += (text.empty() ? "" : " ") + e;
  return "[" + text + "]";
}

const char* ModelStateName(PlayState state) {
  switch (state) {
    case PlayState::Stopped:
      return "Stopped";
    case PlayState::Playing:
      return "Playing";
    case PlayState::Paused:
      return "Paused";
  }
  return "?";
}

// One run of a sequence on a fresh Player and site: on the fake engine playing in time
// on the virtual clock, or on the real engine with silent output on the real clock
// (`song`: the module to load there).
class ModelRun : public TestCompanions {
 public:
  // The engine, the clock and the helper's settings are prepared before the Player is created. The
  // model's clock is set last, so that both sides count from the same moment, whatever time the
  // site starts at.
  explicit ModelRun(ModelEngine engine = ModelEngine::kFake, std::string song = "/m/song.xm")
      : real_(engine == ModelEngine::kReal),
        song_(std::move(song)),
        site(std::make_shared<HeadlessSite>(real_ ? HeadlessSite::Clock::kReal
                                                  : HeadlessSite::Clock::kVirtual)),
        model(real_ ? kRealSong : kModelSong) {
    if (real_) {
      binding::SetEngineLibraryPath("");  // the engine beside the core library
      helper->SetOutputMode(1);
      helper->SetFadeoutTime(0);  // the fades of the sequence only: they take real time
      model.helperFadeoutMs = 0;
    } else {
      fakeEngine_.emplace();
      // The clock holds a plain pointer to the site and so does not keep it alive; the destructor
      // has to remove it while the site still exists.
      fake::SetClock([site = site.get()] { return site->NowMs(); },
                     fake::TimedSong{kModelSong.rows, kModelSong.rowMs});
      fake::Module module;
      module.length = kModelSong.length;
      module.patterns = kModelSong.patterns;
      fake::SetModule(module);
      fake::SetLogging(false);
    }
    player = std::make_unique<Player>(site, registry);
    player->Connect(&log);
    model.now = site->NowMs();
  }
  // The order matters. Dropping the handler first keeps an armed action from calling into a Player
  // that is being destroyed, and the Player goes before the clock that its engine reads.
  ~ModelRun() {
    log.onEvent = nullptr;
    player.reset();
    if (!real_) fake::SetClock(nullptr);  // it reads this run's site
  }

  // Runs the steps; returns "" or what differed first, after which step.
  std::string Run(const std::vector<ModelStep>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      // Brings the model up to the present before the command, so that time spent since the last
      // step, in comparing for instance, is not missing when the command acts. The second call
      // adds the time that the command itself took.
      Sync();
      std::string wrong = Do(steps[i]);
      Sync();
      // A difference in the error ends the run at once, and the figures are then not compared. The
      // run stops at the first step that differs, since everything after it would differ as a
      // consequence.
      if (wrong.empty()) wrong = Compare();
      if (!wrong.empty())
        return "after step " + std::to_string(i + 1) + " (" + steps[i].Text() + "): " + wrong;
    }
    return {};
  }

 private:
  // On the real clock the model's time follows the site's (time also passes inside
  // the commands); on the virtual one both move only with the steps.
  void Sync() {
    // Moves the model by the difference alone: with the site at 1250 and the model at 1200 it
    // advances by 50. The model is never moved back.
    if (real_ && site->NowMs() > model.now) model.AdvanceBy(site->NowMs() - model.now);
  }

  // Does the step on the Player first and on the model second, then compares the error numbers,
  // with 0 for no error. The model reports errors for SeekMs alone, so an Error from the Player in
  // any other guarded step counts as a difference.
  std::string Do(const ModelStep& s) {
    Player& p = *player;
    int32_t modelError = 0, playerError = 0;
    // Turns the Player's Error into its number. Other exceptions pass through and fail the test
    // itself instead of being compared.
    auto guarded = [&playerError](const std::function<void()>& call) {
      try {
        call();
      } catch (const Error& e) {
        playerError = e.Number();
      }
    };
    switch (s.kind) {
      case ModelKind::kLoad:
        guarded([&] { p.Load(song_); });
        model.Load();
        break;
      case ModelKind::kPlay:
        guarded([&] { p.Play(); });
        model.Play();
        break;
      case ModelKind::kPause:
        guarded([&] { p.Pause(); });
        model.Pause();
        break;
      case ModelKind::kResume:
        guarded([&] { p.Resume(); });
        model.Resume();
        break;
      case ModelKind::kStopPlay:
        guarded([&] { p.StopPlay(); });
        model.StopPlay();
        break;
      case ModelKind::kSetPosition:
        guarded([&] { p.SetPosition(s.a); });
        model.SetPosition(s.a);
        break;
      case ModelKind::kFastForward:
        guarded([&] { p.FastForward(s.a); });
        model.FastForward(s.a);
        break;
      case ModelKind::kRewind:
        guarded([&] { p.Rewind(s.a); });
        model.Rewind(s.a);
        break;
      case ModelKind::kSeekMs:
        guarded([&] { p.SeekMs(s.a); });
        modelError = model.SeekMs(s.a);
        break;
      case ModelKind::kCloseModule:
        guarded([&] { p.CloseModule(); });
        model.CloseModule();
        break;
      case ModelKind::kTime:
        if (real_) {
          // The model is not advanced here: the Sync after the step moves it by the time that
          // really passed, which can be more than was asked for.
          site->RunFor(s.a);
        } else {
          // The polls run inside this call, and with them the handlers armed on change events, so
          // Player commands may be made here as well.
          guarded([&] { site->AdvanceBy(s.a); });
          model.AdvanceBy(s.a);
        }
        break;
      case ModelKind::kHostFadeout:
        guarded([&] { p.SetFadeoutTimeMs(s.a); });
        model.SetFadeoutTimeMs(s.a);
        break;
      case ModelKind::kHostVolume:
        guarded([&] { p.SetMusicVolume(s.a); });
        model.SetMusicVolume(s.a);
        break;
      case ModelKind::kConfigVolume:
        helper->SetVolume(s.a);
        // Both sides must hold the new value before either is told of the change. The same goes
        // for the fade-out below.
        model.helperVolume = s.a;
        guarded([&] { helper->RaiseConfigChanged(); });
        model.ExtendedConfigChanged();
        break;
      case ModelKind::kConfigFadeout:
        helper->SetFadeoutTime(s.a);
        model.helperFadeoutMs = s.a;
        guarded([&] { helper->RaiseConfigChanged(); });
        model.ExtendedConfigChanged();
        break;
      case ModelKind::kEngineRestart:
        // Switches between two rates, so that repeated restarts in a sequence change the setting
        // each time instead of setting the same rate again.
        helper->SetMixRate(helper->MixRate() == 44100 ? 48000 : 44100);
        guarded([&] { helper->RaiseConfigChanged(); });
        // The condition belongs to the model's rules: with no module loaded, the change is
        // expected to have no visible effect.
        if (model.loaded) model.BasicConfigChanged();
        break;
      case ModelKind::kAutoPlay:
        p.SetAutoPlay(s.a != 0);
        model.autoPlay = s.a != 0;
        break;
      case ModelKind::kHandler:
        Arm(s);
        break;
      case ModelKind::kCount:
        break;
    }
    if (playerError != modelError)
      return "error " + std::to_string(playerError) + ", the model: " + std::to_string(modelError);
    return {};
  }

  // Both get a handler that calls back once, on the same event.
  void Arm(const ModelStep& s) {
    const std::string event = kHandlerEvents[s.a];
    // Shared, so that copies of the handler see one flag. It is set before the action is called:
    // an action that raises the same event again, such as Play on BeforePlay, then does not call
    // itself without end.
    auto fired = std::make_shared<bool>(false);
    // Replaces a handler armed earlier, fired or not, so at most one is waiting on each side.
    // Otherwise it stays armed over the following steps until its event comes.
    log.onEvent = [this, s, event, fired](const std::string& e, int32_t*) {
      if (e != event || *fired) return;
      *fired = true;
      Call(*player, s);
    };
    // A flag of its own, because the Player runs through the whole step before the model does;
    // with a common flag the model's handler would find it already set.
    auto modelFired = std::make_shared<bool>(false);
    model.onEvent = [this, s, event, modelFired](const std::string& e) {
      if (e != event || *modelFired) return;
      *modelFired = true;
      CallModel(s);
    };
  }
  // Must make the same call as CallModel for each action, or the two sides would part for reasons
  // that lie in the test.
  static void Call(Player& p, const ModelStep& s) {
    switch (static_cast<ModelAction>(s.b)) {
      case ModelAction::kPause:
        return p.Pause();
      case ModelAction::kResume:
        return p.Resume();
      case ModelAction::kPlay:
        return p.Play();
      case ModelAction::kStopPlay:
        return p.StopPlay();
      case ModelAction::kSeek:
        return p.SeekMs(s.c);
      case ModelAction::kSetPosition:
        return p.SetPosition(s.c);
      case ModelAction::kForward:
        return p.FastForward(1);
      case ModelAction::kClose:
        return p.CloseModule();
    }
  }
  void CallModel(const ModelStep& s) {
    switch (static_cast<ModelAction>(s.b)) {
      case ModelAction::kPause:
        return model.Pause();
      case ModelAction::kResume:
        return model.Resume();
      case ModelAction::kPlay:
        return model.Play();
      case ModelAction::kStopPlay:
        return model.StopPlay();
      case ModelAction::kSeek:
        // The model returns its error where the Player throws, and the number is dropped here,
        // since Do compares just the error of the step's own command.
        model.SeekMs(s.c);
        return;
      case ModelAction::kSetPosition:
        return model.SetPosition(s.c);
      case ModelAction::kForward:
        return model.FastForward(1);
      case ModelAction::kClose:
        return model.CloseModule();
    }
  }

  // Collects all differences of the step in one text, empty if there are none. It also empties
  // both event lists, so the next step is judged by its own events.
  std::string Compare() {
    const Player& p = *player;
    std::ostringstream wrong;
    auto differs = [&wrong](const char* what, auto player, auto model) {
      if (player == model) return;
      wrong << what << " " << player << ", the model " << model << "; ";
    };
    // On the real clock the poll's ticks fall where the clock puts them: only the events
    // of the commands are compared, and the time within a tolerance.
    const auto commandEvents = [this](std::vector<std::string> events) {
      if (!real_) return events;
      // Drops events with "Change(" in their text as well as ModuleRestart, from both lists alike.
      // The rest must still agree in content and order.
      std::erase_if(events, [](const std::string& e) {
        return e.find("Change(") != std::string::npos || e == "ModuleRestart";
      });
      return events;
    };
    // The comparison uses the filtered lists, but the report shows the full ones. On the real
    // engine, change events that differ in the report are therefore not what failed.
    if (commandEvents(log.events) != commandEvents(model.events))
      wrong << "events " << DescribeEvents(log.events) << ", the model "
            << DescribeEvents(model.events) << "; ";
    // `differs` gets two plain char pointers here and compares the pointers, not the letters. Both
    // texts have to come from ModelStateName, which returns the same literal for the same state.
    differs("State", ModelStateName(p.State()), ModelStateName(model.State()));
    differs("IsLoaded", p.IsLoaded(), model.loaded);
    differs("IsPlaying", p.IsPlaying(), model.playing);
    differs("IsPaused", p.IsPaused(), model.paused);
    if (real_) {
      // The bounds are included: with the model at 1000 ms, 800 to 1200 passes. Position, pattern,
      // row and loop are left out for the real engine, as they have no such tolerance.
      const int64_t elapsed = p.ElapsedMs(), expected = model.ElapsedMs();
      if (elapsed < expected - kRealToleranceMs || elapsed > expected + kRealToleranceMs)
        wrong << "ElapsedMs " << elapsed << ", the model " << expected << " (within "
              << kRealToleranceMs << "); ";
    } else {
      differs("CurrentPosition", p.CurrentPosition(), model.position);
      differs("CurrentPattern", p.CurrentPattern(), model.pattern);
      differs("CurrentRow", p.CurrentRow(), model.row);
      differs("CurrentLoop", p.CurrentLoop(), model.loop);
      differs("ElapsedMs", p.ElapsedMs(), model.ElapsedMs());
      // Catches a command that lets more or less virtual time pass than the model expects, even
      // when the song's own figures agree.
      differs("the clock", site->NowMs(), model.now);
    }
    differs("MusicVolume", p.MusicVolume(), model.volume);
    differs("FadeoutTimeMs", p.FadeoutTimeMs(), model.fadeoutMs);
    g_modelEventsSeen += log.events.size();
    log.events.clear();
    model.events.clear();
    return wrong.str();
  }

  // Members are built in this order and destroyed in reverse. `real_` comes first because the
  // initialisers of the site and the model read it; the Player comes last because it uses the site
  // and reports to `log`.
  const bool real_;
  const std::string song_;
  std::optional<fake::ScopedFakeEngine> fakeEngine_;
  std::shared_ptr<HeadlessSite> site;
  EventLog log;
  TransportModel model;
  std::unique_ptr<Player> player;
};

// A new Player, site and model for each call, with the virtual clock, so the result depends on the
// steps alone. Shrinking relies on this.
std::string RunSteps(const std::vector<ModelStep>& steps) { return ModelRun().Run(steps); }

// The shortest sequence that still fails: drops steps while it keeps failing.
std::vector<ModelStep> Shrink(std::vector<ModelStep> steps) {
  // Passes are repeated until one removes nothing, because a step may become removable after
  // another has gone. If steps 2 and 4 of 5 are needed, the first pass drops 5, 3 and 1, and the
  // second finds nothing more.
  for (bool smaller = true; smaller;) {
    smaller = false;
    // Goes from the back, so that removing step i leaves the indices still to be tried unchanged.
    // The test comes before the decrement, which lets the unsigned index reach 0 and stop.
    for (size_t i = steps.size(); i-- > 0;) {
      std::vector<ModelStep> without = steps;
      without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
      // Any failure counts, not just the original one, so the result may show a different fault
      // from the one that started the shrinking. `steps` is replaced by failing sequences alone,
      // so it still fails at the end.
      if (!RunSteps(without).empty()) {
        steps = std::move(without);
        smaller = true;
      }
    }
  }
  return steps;
}

// Numbered from 1, to match the "after step" number that Run reports.
std::string Listing(const std::vector<ModelStep>& steps) {
  std::string text;
  for (size_t i = 0; i < steps.size(); ++i)
    text += "  " + std::to_string(i + 1) + ". " + steps[i].Text() + "\n";
  return text;
}

TEST(TransportModelTest, RandomSequencesOfCommandsFollowTheModel) {
  // Seeds from SONGVANE_MODEL_SEED (to replay one) or a fixed first seed; the count
  // from SONGVANE_MODEL_SEQUENCES (to run longer).
  const char* seedText = std::getenv("SONGVANE_MODEL_SEED");
  const char* countText = std::getenv("SONGVANE_MODEL_SEQUENCES");
  const uint32_t firstSeed =
      seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 1;
  // An explicit count wins; otherwise a given seed runs alone. With seed 5 and a count of 100,
  // seeds 5 to 104 are run.
  const int sequences = countText ? std::atoi(countText) : (seedText ? 1 : 10000);
  constexpr int kSteps = 80;
  const auto started = std::chrono::steady_clock::now();
  // Up to three failures, each shrunk, so that one fault does not hide the others.
  std::set<std::string> shown;
  int ran = 0;
  for (int n = 0; n < sequences && shown.size() < 3; ++n, ++ran) {
    // Each sequence has its own seed and generator, so a failing one can be replayed without those
    // before it.
    const uint32_t seed = firstSeed + static_cast<uint32_t>(n);
    std::mt19937 rng(seed);
    std::vector<ModelStep> steps;
    for (int i = 0; i < kSteps; ++i) steps.push_back(RandomModelStep(rng));
    if (RunSteps(steps).empty()) continue;
    const std::vector<ModelStep> shortest = Shrink(steps);
    const std::string listing = Listing(shortest);
    // Different seeds often shrink to the same steps; a listing already reported is skipped and
    // does not count towards the three.
    if (!shown.insert(listing).second) continue;
    ADD_FAILURE() << "seed " << seed << " (SONGVANE_MODEL_SEED=" << seed
                  << " replays it): the shortest sequence that fails (" << shortest.size() << " of "
                  << steps.size() << " steps): " << RunSteps(shortest) << "\n"
                  << listing;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("%zu events; %d sequences of %d steps in %.2f s (%.0f steps a second)\n",
              g_modelEventsSeen, ran, kSteps, seconds, ran * kSteps / seconds);
}

TEST(TransportModelTest, RandomSequencesOnTheRealEngineFollowTheModel) {
  // Shorter: real time passes. Seeds from SONGVANE_MODEL_SEED as above.
  const char* seedText = std::getenv("SONGVANE_MODEL_SEED");
  const uint32_t firstSeed =
      seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 1;
  // mkdtemp replaces the X's in the string itself, so this has to be a writable string and not a
  // constant.
  std::string pattern = (std::filesystem::temp_directory_path() / "songvane-model-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  const std::string song = (dir / "song.xm").string();
  // The arguments must describe the same song as kRealSong, from which the model computes its
  // times.
  ASSERT_TRUE(fixtures::WriteFile(song, fixtures::Format::kXm, fixtures::ShortSong(4, 16)));
  const auto started = std::chrono::steady_clock::now();
  constexpr int kSequences = 6, kSteps = 50;
  for (int n = 0; n < kSequences; ++n) {
    const uint32_t seed = firstSeed + static_cast<uint32_t>(n);
    std::mt19937 rng(seed);
    std::vector<ModelStep> steps;
    for (int i = 0; i < kSteps; ++i) steps.push_back(RandomModelStep(rng, ModelEngine::kReal));
    // A failing sequence is reported whole: shrinking would replay it many times in real time, and
    // the clock may not let it fail the same way again.
    const std::string wrong = ModelRun(ModelEngine::kReal, song).Run(steps);
    EXPECT_EQ(wrong, "") << "seed " << seed << " on the real engine:\n" << Listing(steps);
    if (!wrong.empty()) break;
  }
  std::filesystem::remove_all(dir);
  std::printf("%d sequences of %d steps on the real engine in %.1f s\n", kSequences, kSteps,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// The sequences of the fault that made the model: each once failed.
TEST(TransportModelTest, TheSequencesThatOnceFailedFollowTheModel) {
  struct Case {
    const char* name;
    std::vector<ModelStep> steps;
  };
  // The steps are written as kind, a, b, c. The last case, {kHandler, 3, 1}, stands for AfterPause
  // and Resume by number, so reordering kHandlerEvents or ModelAction would silently change what
  // it tests.
  const Case cases[] = {
      {"the time after a resume runs",
       {{ModelKind::kLoad},
        {ModelKind::kTime, 500},
        {ModelKind::kPause},
        {ModelKind::kResume},
        {ModelKind::kTime, 700}}},
      {"the time after Play that follows Pause runs from the paused position",
       {{ModelKind::kLoad},
        {ModelKind::kTime, 500},
        {ModelKind::kPause},
        {ModelKind::kPlay},
        {ModelKind::kTime, 300}}},
      {"a seek after a resume moves the music",
       {{ModelKind::kLoad},
        {ModelKind::kPause},
        {ModelKind::kResume},
        {ModelKind::kSeekMs, 1300},
        {ModelKind::kTime, 150}}},
      {"StopPlay drops a seek made while paused",
       {{ModelKind::kLoad},
        {ModelKind::kPause},
        {ModelKind::kSeekMs, 1300},
        {ModelKind::kStopPlay},
        {ModelKind::kPlay}}},
      {"the host's volume and fade-out stay across a load",
       {{ModelKind::kHostVolume, 30},
        {ModelKind::kHostFadeout, 75},
        {ModelKind::kLoad},
        {ModelKind::kLoad},
        {ModelKind::kStopPlay}}},
      {"a resume from a handler of the pause",
       {{ModelKind::kLoad},
        {ModelKind::kTime, 420},
        {ModelKind::kHandler, 3, 1},
        {ModelKind::kPause}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An expectation and not an assertion, so the remaining cases still run after one has failed.
    EXPECT_EQ(RunSteps(c.steps), "") << Listing(c.steps);
  }
}

}  // namespace
}  // namespace songvane::testing
