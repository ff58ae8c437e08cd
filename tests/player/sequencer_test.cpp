// The Sequencer on the recording fake engine with a virtual clock: every move through
// the list as tables of steps (next, previous, jump, a song's end with and without a
// primed next song, repeat off, one and all, passes, a file that fails in the middle,
// the last song's end), and the shuffle's order.
#include "songvane/sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "player/player_fixture.h"
#include "sequencer/play_order.h"
#include "songvane/error.h"

namespace songvane::testing {
namespace {

// Writes what the Sequencer tells its host as "changed 1", "skipped 2 (no such file)",
// "finished".
struct SequencerLog : SequencerEvents {
  std::vector<std::string> lines;
  void SongChanged(int32_t index) override { lines.push_back("changed " + std::to_string(index)); }
  // The second argument stays out of the text, so a table row names a skipped entry by its index
  // and reason alone.
  void SongSkipped(int32_t index, const std::string&, const std::string& reason) override {
    lines.push_back("skipped " + std::to_string(index) + " (" + reason + ")");
  }
  void Finished() override { lines.push_back("finished"); }
  // Joins the lines with ", " in the order they came and empties the log, so a caller reads only
  // what was heard since the last call. Nothing heard gives "", which is what a step that moves
  // nothing expects.
  std::string Take() {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : ", ") + line;
    lines.clear();
    return text;
  }
};

class SequencerSteps : public ::testing::Test {
 protected:
  // Runs before the test calls Make, so the load result for this path is in place before a Player
  // first tries it.
  void SetUp() override { fake::SetLoadResult("/m/bad.xm", 0); }
  // The Sequencer over one Player, or two with `second`.
  void Make(bool second, SequencerOptions options, std::vector<std::string> entries) {
    // Each Player gets its own registry, and so its own helper and messages, but both share one
    // site and hence one virtual clock.
    first_ = std::make_unique<Player>(site_, a_.registry);
    if (second) second_ = std::make_unique<Player>(site_, b_.registry);
    // With one Player the second pointer is null, hence the check below.
    for (Player* p : {first_.get(), second_.get()}) {
      if (p != nullptr) p->SetDisplayLoadFailure(false);
    }
    // A null second Player leaves the Sequencer nothing to prime a song on; the one-Player table
    // expects a queued index of -1 throughout.
    sequencer_ = std::make_unique<Sequencer>(*first_, second_.get(), options);
    sequencer_->SetEvents(&log_);
    sequencer_->SetEntries(std::move(entries));
  }

  // The song of the current entry ends (for the engine), and the polls and the
  // Sequencer's deferred work run.
  void EndSong() {
    // The play handle is looked up at each call, because the current Player and its play change
    // from step to step.
    fake::EndSong(BindingOf(sequencer_->Current()).hPlay);
    // 250 ms covers at least two of the Player's 100 ms polls.
    site_->AdvanceBy(250);
  }

  // One row of a table. An index of -1 means no current entry, or nothing primed.
  struct Step {
    const char* what;
    std::function<void(Sequencer&)> act;
    int32_t current;     // CurrentIndex afterwards
    int32_t queued;      // QueuedIndex afterwards
    std::string events;  // what the host heard
  };
  // Steps build on each other: each starts from the state the one before left, and a second Run in
  // the same test goes on from the first. Adding or removing a row can therefore change what later
  // rows must expect.
  void Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      s.act(*sequencer_);
      site_->AdvanceBy(10);
      EXPECT_EQ(sequencer_->CurrentIndex(), s.current);
      EXPECT_EQ(sequencer_->QueuedIndex(), s.queued);
      EXPECT_EQ(log_.Take(), s.events);
      // A current entry only rules out Stopped, so a paused list passes too; a test that cares
      // which it is checks State itself.
      if (s.current >= 0) {
        EXPECT_NE(sequencer_->State(), PlayState::Stopped);
        EXPECT_EQ(sequencer_->Current().FileName(), sequencer_->Entries()[size_t(s.current)]);
        // The spare is whichever Player is not current, as the two swap roles at each takeover. A
        // row that expects a queued entry needs Make with `second` true, because second_ is
        // dereferenced here.
        if (s.queued >= 0) {
          // The primed song waits for the current one's play.
          Player& spare = &sequencer_->Current() == first_.get() ? *second_ : *first_;
          EXPECT_EQ(spare.FileName(), sequencer_->Entries()[size_t(s.queued)]);
          EXPECT_EQ(fake::WaitingFor(BindingOf(spare).hPlay),
                    BindingOf(sequencer_->Current()).hPlay);
        }
      } else {
        EXPECT_EQ(sequencer_->State(), PlayState::Stopped);
      }
    }
  }

  // Members are destroyed in reverse order: the Sequencer before the Players it refers to, and
  // those before the site and the fake engine they run on.
  fake::ScopedFakeEngine engine_;
  std::shared_ptr<HeadlessSite> site_ =
      std::make_shared<HeadlessSite>(HeadlessSite::Clock::kVirtual);
  TestCompanions a_, b_;
  std::unique_ptr<Player> first_, second_;
  std::unique_ptr<Sequencer> sequencer_;
  SequencerLog log_;
};

// Also expects Start to succeed, so a list in which nothing plays has to call Start directly.
const auto kSequencerStart = [](Sequencer& s) { EXPECT_TRUE(s.Start()); };
const auto kSequencerNext = [](Sequencer& s) { s.Next(); };
const auto kSequencerPrevious = [](Sequencer& s) { s.Previous(); };

TEST_F(SequencerSteps, GaplessWithRepeatOffPrimesEachNextSongAndEndsAfterTheLast) {
  Make(true, {}, {"/m/a.xm", "/m/b.xm", "/m/c.xm"});
  auto end = [this](Sequencer&) { EndSong(); };
  Run({
      {"start: the first plays, the second is primed", kSequencerStart, 0, 1, "changed 0"},
      {"its end: the primed one takes over", end, 1, 2, "changed 1"},
      {"next: the third, nothing after it", kSequencerNext, 2, -1, "changed 2"},
      {"previous: back to the second", kSequencerPrevious, 1, 2, "changed 1"},
      {"previous: the first", kSequencerPrevious, 0, 1, "changed 0"},
      {"previous at the top: nothing moves", kSequencerPrevious, 0, 1, ""},
      {"jump to the last", [](Sequencer& s) { EXPECT_TRUE(s.Jump(2)); }, 2, -1, "changed 2"},
      {"next at the bottom: nothing moves", kSequencerNext, 2, -1, ""},
      {"the last song's end: the list ends", end, -1, -1, "finished"},
  });
  // The last song was told to end at its end, so that its start is not heard again.
  const auto calls = fake::Calls();
  // The handle is left open, since it depends on how many plays came before; only the entry
  // point's name and a last argument of 1 are matched.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("SONGVANEsetPlayEnd(", 0) == 0 &&
                                  c.find(",1)") != std::string::npos;
                         }),
            calls.end());
  EXPECT_FALSE(first_->IsPlaying());
  EXPECT_FALSE(second_->IsPlaying());
}

TEST_F(SequencerSteps, RepeatAllWrapsAndRepeatOnePlaysTheSongAgain) {
  Make(true, {RepeatMode::kAll}, {"/m/a.xm", "/m/b.xm"});
  auto end = [this](Sequencer&) { EndSong(); };
  Run({
      {"start", kSequencerStart, 0, 1, "changed 0"},
      {"end of the first", end, 1, 0, "changed 1"},
      {"end of the last: round to the first", end, 0, 1, "changed 0"},
      {"previous at the top wraps to the last", kSequencerPrevious, 1, 0, "changed 1"},
      {"repeat one: nothing primed", [](Sequencer& s) { s.SetRepeat(RepeatMode::kOne); }, 1, -1,
       ""},
      {"its end: it plays on", end, 1, -1, ""},
      {"and again", end, 1, -1, ""},
      {"next at the bottom: repeat one wraps no list", kSequencerNext, 1, -1, ""},
      {"previous still moves", kSequencerPrevious, 0, -1, "changed 0"},
      {"repeat off again: the next is primed", [](Sequencer& s) { s.SetRepeat(RepeatMode::kOff); },
       0, 1, ""},
  });
  // No song has ended since Previous moved to entry 0, so the replays of entry 1 under repeat one
  // must not show in the count.
  EXPECT_EQ(sequencer_->PassesPlayed(), 0);
}

// The failure is told once, when priming first meets it. Later moves pass over entry 1 silently,
// which is why the jump onto it logs "changed 2" alone.
TEST_F(SequencerSteps, AFileThatFailsInTheMiddleIsSkippedWithItsReason) {
  Make(true, {}, {"/m/a.xm", "/m/bad.xm", "/m/c.xm"});
  auto end = [this](Sequencer&) { EndSong(); };
  Run({
      {"start: the second fails as it is primed, the third is primed instead", kSequencerStart, 0,
       2, "changed 0, skipped 1 (no such file)"},
      {"the end of the first: the third", end, 2, -1, "changed 2"},
      {"previous passes over the failed one", kSequencerPrevious, 0, 2, "changed 0"},
      {"a jump onto it goes on to the next that plays",
       [](Sequencer& s) { EXPECT_TRUE(s.Jump(1)); }, 2, -1, "changed 2"},
  });
}

// The failing file is met only when the first song ends, so its skip comes before "changed 2";
// with two Players it came right after "changed 0".
TEST_F(SequencerSteps, OnePlayerLoadsTheNextSongAtTheEnd) {
  Make(false, {}, {"/m/a.xm", "/m/bad.xm", "/m/c.xm"});
  auto end = [this](Sequencer&) { EndSong(); };
  Run({
      {"start", kSequencerStart, 0, -1, "changed 0"},
      {"the end: the failing one skipped, the third loaded", end, 2, -1,
       "skipped 1 (no such file), changed 2"},
      {"the last one's end", end, -1, -1, "finished"},
  });
  EXPECT_EQ(fake::CountCalls("SONGVANEplayModuleAfter"), 0);
}

// With 3 passes the first two ends replay entry 0 without an event. Priming any earlier would let
// entry 1 come in at the end of the first pass.
TEST_F(SequencerSteps, PassesPrimeTheNextSongOnTheLastPassOnly) {
  SequencerOptions options;
  options.passes = 3;
  Make(true, options, {"/m/a.xm", "/m/b.xm"});
  auto end = [this](Sequencer&) { EndSong(); };
  Run({
      {"start: three passes to go", kSequencerStart, 0, -1, "changed 0"},
      {"one pass", end, 0, -1, ""},
      {"the last pass begins: the next is primed", end, 0, 1, ""},
      {"the third end: the next one", end, 1, -1, "changed 1"},
  });
}

TEST_F(SequencerSteps, AHostEndsAPassOrTheSongItself) {
  SequencerOptions options;
  options.passes = 2;
  Make(true, options, {"/m/a.xm", "/m/b.xm"});
  auto endPass = [](Sequencer& s) { s.EndPass(); };
  Run({
      {"start", kSequencerStart, 0, -1, "changed 0"},
      {"a pass ended by the host: the last pass, the next primed", endPass, 0, 1, ""},
      {"the whole song ended by the host: the next one, loaded anew",
       [](Sequencer& s) { s.EndPass(true); }, 1, -1, "changed 1"},
      {"its first pass", endPass, 1, -1, ""},
      {"its last pass: the list ends", endPass, -1, -1, "finished"},
  });
  // Two passes start over in the table: the second of entry 0 and the second of entry 1. Other
  // moves may set a position as well, hence "at least".
  EXPECT_GE(fake::CountCalls("MIDASsetPosition"), 2) << "each new pass from the start";
}

TEST_F(SequencerSteps, CrossfadeAsksTheEngineForItsLength) {
  SequencerOptions options;
  options.crossfadeMs = 3000;
  Make(true, options, {"/m/a.xm", "/m/b.xm"});
  ASSERT_TRUE(sequencer_->Start());
  // The calls are read without advancing the clock, so the next song has to be primed within Start
  // itself.
  const auto calls = fake::Calls();
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& c) {
                           return c.rfind("SONGVANEplayModuleAfter(", 0) == 0 &&
                                  c.find(",3000)") != std::string::npos;
                         }),
            calls.end());
  // A refused length must leave the earlier 3000 in place.
  EXPECT_THROW(sequencer_->SetCrossfadeMs(-1), Error);
  EXPECT_THROW(sequencer_->SetCrossfadeMs(30001), Error);
  EXPECT_EQ(sequencer_->CrossfadeMs(), 3000);
}

TEST_F(SequencerSteps, PauseLetsTheCurrentSongWaitWithoutItsFollowerComingIn) {
  Make(true, {}, {"/m/a.xm", "/m/b.xm"});
  Run({
      {"start", kSequencerStart, 0, 1, "changed 0"},
      {"pause: nothing primed any more", [](Sequencer& s) { s.Pause(); }, 0, -1, ""},
  });
  // Checked between the two runs because Run would accept Playing here as well. The stop below
  // expects no "finished": that event is for a list that ran out.
  EXPECT_EQ(sequencer_->State(), PlayState::Paused);
  Run({
      {"resume: primed again", [](Sequencer& s) { s.Resume(); }, 0, 1, ""},
      {"stop", [](Sequencer& s) { s.Stop(); }, -1, -1, ""},
  });
}

// Both entries name the same file, yet each is tried and reported under its own index.
TEST_F(SequencerSteps, NothingThatPlaysEndsTheList) {
  Make(true, {}, {"/m/bad.xm", "/m/bad.xm"});
  EXPECT_FALSE(sequencer_->Start());
  EXPECT_EQ(log_.Take(), "skipped 0 (no such file), skipped 1 (no such file), finished");
  EXPECT_EQ(sequencer_->CurrentIndex(), -1);
  EXPECT_FALSE(sequencer_->HasNext());
}

// --- The shuffle ---------------------------------------------------------------------------

// Every round of a shuffled list plays each entry once, whatever the seed; a round
// never starts with the entry the last one ended on.
TEST(PlayOrderShuffle, EachRoundPlaysEveryEntryOnce) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    sequencer::PlayOrder order(seed);
    order.Reset(7, -1);
    order.SetShuffle(true);
    order.SetRepeatAll(true);
    int32_t last = -1;
    for (int round = 0; round < 4; ++round) {
      std::set<int32_t> seen;
      for (int k = 0; k < 7; ++k) {
        const int32_t next = order.PeekNext();
        ASSERT_GE(next, 0);
        // The set below starts empty each round, so it cannot see a repeat across the boundary,
        // such as a round ending on 4 and the next beginning with 4.
        if (k == 0) {
          EXPECT_NE(next, last) << "a new round starts with what just played";
        }
        EXPECT_TRUE(seen.insert(next).second) << next << " twice in a round";
        order.MoveNext();
        last = next;
      }
    }
  }
}

// Random sequences of moves against a plain model of the rules: never a failed
// entry, no entry twice in a round, Previous retraces what was played and Next after
// it comes back; without repeat all the list ends once every entry played.
TEST(PlayOrderShuffle, RandomMovesKeepTheRules) {
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The standard fixes mt19937's output, and plain remainders are used instead of a
    // distribution, so a seed named in a failure replays the same moves.
    std::mt19937 random(seed);
    const int32_t count = 1 + static_cast<int32_t>(random() % 9);
    const bool repeatAll = random() % 2 == 0;
    sequencer::PlayOrder order(seed);
    order.Reset(count, -1);
    order.SetShuffle(true);
    order.SetRepeatAll(repeatAll);
    // `round` holds what was played since the current round began, while `history` runs across
    // rounds.
    std::set<int32_t> failed, round;
    std::vector<int32_t> history;  // what was played, in order
    // With history {3, 0, 5} and at = 2, entry 0 is current, Previous gives 3 and Next retraces to
    // 5. When `at` equals the size, Next has to pick something new.
    size_t at = 0;                 // history[at - 1] is the current entry
    for (int step = 0; step < 80; ++step) {
      // Of the eight values, 0 to 4 move on, 5 and 6 move back, and 7 marks an entry failed.
      const int action = static_cast<int>(random() % 8);
      if (action < 5) {
        const int32_t next = order.PeekNext();
        // Entries ahead in what was played that failed since are passed over.
        while (at < history.size() && failed.count(history[at]))
          history.erase(history.begin() + static_cast<std::ptrdiff_t>(at));
        const bool retrace = at < history.size();
        // With repeat all, an end is right only if every entry failed. As the current entry is
        // never marked, that can happen only before anything has played.
        if (next < 0) {
          EXPECT_FALSE(repeatAll && failed.size() < static_cast<size_t>(count));
          EXPECT_FALSE(retrace);
          for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(round.count(i) || failed.count(i));
          continue;
        }
        EXPECT_FALSE(failed.count(next));
        if (retrace) {
          EXPECT_EQ(next, history[at]) << "Next after Previous retraces";
        } else {
          // An entry already in the round can only mean a new one began. Without the clear, each
          // later pick would look like another new round.
          if (round.count(next)) {
            // A new round: only once everything playable was played.
            for (int32_t i = 0; i < count; ++i) EXPECT_TRUE(round.count(i) || failed.count(i));
            EXPECT_TRUE(repeatAll);
            round.clear();
          }
          history.push_back(next);
          round.insert(next);
        }
        order.MoveNext();
        ++at;
      } else if (action < 7) {
        const int32_t previous = order.PeekPrevious();
        // Steps back over failed entries without erasing them. With history {3, 0, 5}, at = 3 and
        // entry 0 failed, back goes from 2 to 1, so Previous must give 3; the next forward move
        // then drops the 0 and retraces to 5.
        size_t back = at >= 1 ? at - 1 : 0;
        while (back > 0 && failed.count(history[back - 1])) --back;
        if (back == 0) {
          EXPECT_EQ(previous, -1);
          continue;
        }
        EXPECT_EQ(previous, history[back - 1]);
        order.MoveBack();
        at = back;
      } else {
        const auto index = static_cast<int32_t>(random() % static_cast<uint32_t>(count));
        if (at >= 1 && history[at - 1] == index) continue;  // the current one never fails here
        // The same index can be drawn again, so MarkFailed is also called for entries that have
        // already failed.
        failed.insert(index);
        order.MarkFailed(index);
      }
    }
  }
}

}  // namespace
}  // namespace songvane::testing
