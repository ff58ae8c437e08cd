/*
 * Runs the binding's functions against a recording fake engine and compares the engine calls, the
 * trace lines and the thread's State() with what is expected. The usual path is Load,
 * GetModuleInfo, Play: the first yields the module handle, the second the length that Play insists
 * on, and the third the play handle needed to move, read the status, set the volume or stop.
 * Positions are 1-based in the binding and 0-based in the engine, which explains most off-by-one
 * numbers in the expected calls. Fake settings and binding state outlast a single call, so the
 * order of setup steps matters.
 */
#include "binding/binding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <thread>
#include <utility>
#include <vector>

#include "songvane/error.h"
#include "songvane/version.h"
#include "support/fake_engine.h"

namespace songvane::binding {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using TraceLine = std::pair<std::string, std::string>;

// Collects each trace as a pair of caller and message. The sink is installed in the constructor's
// body, when engine and traces already exist, so it can append from the first call on.
class BindingTest : public ::testing::Test {
 protected:
  BindingTest() {
    SetTraceSink([this](const std::string& c, const std::string& m) { traces.emplace_back(c, m); });
  }

  // Loaded, figures read, playing from the first position; log and traces cleared.
  void StartPlaying(int32_t length = 3) {
    // Forgets earlier canned results and starts the handles again at 1, which is why tests can
    // expect handle 1 after each StartPlaying. Canned results a test needs for itself must
    // therefore be set after this helper, not before.
    fake::Reset();
    fake::Module m;
    m.length = length;
    fake::SetModule(m);
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on.
    ASSERT_TRUE(Load("/m/a.xm"));
    // Has to come between Load and Play: Load leaves the length at 0, and Play refuses to start
    // until it has been read.
    GetModuleInfo();
    Play(1);
    ASSERT_GT(State().hPlay, 0);
    fake::ClearCalls();
    traces.clear();
  }

  fake::ScopedFakeEngine engine;
  std::vector<TraceLine> traces;
};

// Gives the number of the Error that the call throws, or 0 when it returns normally. Exceptions of
// other types pass through and fail the test.
int32_t ThrownNumber(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

TEST_F(BindingTest, OperationsWithoutTheirHandleRefuseWithATraceAndNoEngineCall) {
  struct Row {
    const char* name;
    std::function<void()> call;
    TraceLine trace;
  };
  // Relies on no module being loaded, so both handles are 0. The texts are compared exactly, with
  // their spelling and spacing, so rewording a message in the binding means changing it here too.
  const std::vector<Row> rows = {
      {"Play", [] { Play(1); }, {"Play", "!!NOT STARTED!! hModule<=0!"}},
      {"StopModule", [] { StopModule(); }, {"StopModule", "!!NOT STOPED!! hPlay<=0"}},
      {"FreeModule", [] { FreeModule(); }, {"FreeModule", "!!NOT FREEDED!! hModule<=0!"}},
      {"SetPosition", [] { SetPosition(1); }, {"SetPosition", "!!NOT MOVED!! hPlay<=0!"}},
      {"GetModuleInfo", [] { GetModuleInfo(); }, {"GetModuleInfo", "!!hModule<=0"}},
      {"GetInstrumentInfo", [] { GetInstrumentInfo(0); }, {"GetInstrumentInfo", "!! hModule <= 0"}},
      {"GetPlayStatus", [] { GetPlayStatus(); }, {"GetPlayStatus", "!! hPlay <=0"}},
      {"SetVolume", [] { SetVolume(64); }, {"SetVolume", "!! hPlay <=0"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    traces.clear();
    row.call();
    EXPECT_THAT(traces, ElementsAre(row.trace));
    EXPECT_THAT(fake::Calls(), IsEmpty());
  }
}

TEST_F(BindingTest, SetPositionExWithNothingPlayingDoesNothingAtAll) {
  // SetPosition leaves a trace when it refuses; this variant returns silently.
  SetPositionEx(1);
  EXPECT_THAT(traces, IsEmpty());
  EXPECT_THAT(fake::Calls(), IsEmpty());
}

TEST_F(BindingTest, PlayAfterLoadWithoutModuleInfoIsRefusedForTheLength) {
  // The module handle is valid now, so the first guard lets Play through and the one for the
  // length stops it.
  ASSERT_TRUE(Load("/m/a.xm"));
  traces.clear();
  Play(1);
  EXPECT_THAT(traces, ElementsAre(TraceLine{"Play", "!!NOT STARTED!! g_Length<=0!"}));
  EXPECT_EQ(State().hPlay, 0);
}

TEST_F(BindingTest, LoadThatFailsClearsEverythingAndTracesTheZeroHandle) {
  StartPlaying();
  // A song is already playing, so handles and length are non-zero beforehand and the clearing can
  // be seen.
  fake::SetLoadResult("/m/bad.xm", 0);
  traces.clear();
  EXPECT_FALSE(Load("/m/bad.xm"));
  // The path is traced before the engine is asked and the handle afterwards, so a failed load
  // still shows which file it was.
  EXPECT_THAT(traces,
              ElementsAre(TraceLine{"Load", "/m/bad.xm"}, TraceLine{"Load", "hModule is 0"}));
  const auto& s = State();
  EXPECT_EQ(s.hModule, 0);
  EXPECT_EQ(s.hPlay, 0);
  EXPECT_EQ(s.g_Title, "");
  EXPECT_EQ(s.g_Length, 0);
  EXPECT_EQ(s.g_Position, 0);
}

TEST_F(BindingTest, LoadReadPlayStopAndPlayAgainMakeTheExpectedEngineCalls) {
  // Each figure has a different value, so two fields swapped on the way would be noticed.
  fake::Module m;
  m.songName = fake::Name("Tune");
  m.length = 7;
  m.patterns = 5;
  m.instruments = 2;
  m.channels = 8;
  fake::SetModule(m);

  ASSERT_TRUE(Load("/m/a.xm"));
  GetModuleInfo();
  Play(3);
  StopModule();
  StopModule();  // refused: the module stays loaded
  // Needs no second GetModuleInfo, because stopping keeps the length along with the module.
  Play(1);

  // Play makes two engine calls: it starts the module and then moves to the start position, so
  // Play(3) sends 2. The refused second stop adds nothing to the list, and the second Play gets
  // the new play handle 2.
  EXPECT_THAT(fake::Calls(),
              ElementsAre("MIDASloadModule(/m/a.xm)", "MIDASgetModuleInfo(1)",
                          "MIDASplayModule(1,1)", "MIDASsetPosition(1,2)", "MIDASstopModule(1)",
                          "MIDASplayModule(1,1)", "MIDASsetPosition(2,0)"));
  EXPECT_THAT(traces, ElementsAre(TraceLine{"Load", "/m/a.xm"}, TraceLine{"Load", "hModule is 1"},
                                  TraceLine{"GetModuleInfo", "1"}, TraceLine{"Play", "hPlay is 1"},
                                  TraceLine{"StopModule", "1"},
                                  TraceLine{"StopModule", "!!NOT STOPED!! hPlay<=0"},
                                  TraceLine{"Play", "hPlay is 2"}));
  const auto& s = State();
  EXPECT_EQ(s.g_Title, "Tune");
  EXPECT_EQ(s.g_Length, 7);
  EXPECT_EQ(s.g_Patterns, 5);
  EXPECT_EQ(s.g_InstrumentCount, 2);
  EXPECT_EQ(s.g_Channels, 8);
  EXPECT_EQ(s.hPlay, 2);
}

TEST_F(BindingTest, FreeModuleAndCloseReturnToEmpty) {
  for (const char* which : {"FreeModule", "Close"}) {
    SCOPED_TRACE(which);
    StartPlaying();
    // Fills in the play position, so the check for 0 below has something to clear.
    GetPlayStatus();
    std::string(which) == "Close" ? Close() : FreeModule();
    const auto& s = State();
    EXPECT_EQ(s.hModule, 0);
    EXPECT_EQ(s.hPlay, 0);
    // The engine's answer to the release is not kept: the last result is cleared with everything
    // else.
    EXPECT_EQ(s.g_LastResult, 0);
    EXPECT_EQ(s.g_Length, 0);
    EXPECT_EQ(s.g_Position, 0);
  }
}

TEST_F(BindingTest, MovesAreClampedToTheSong) {
  struct Row {
    int32_t length;
    int32_t position;  // 1-based, as the last GetPlayStatus read it
    bool relative;
    int32_t argument;
    int32_t target;  // 0-based, as the engine receives it
  };
  // The target is clamped to the song and then made 0-based. In a song of 3, moving by 5 from
  // position 1 asks for 6, is held at 3 and sends 2; moving by -10 asks for -9, is held at 1 and
  // sends 0. An absolute 1000 in a song of 10 sends 9.
  const std::vector<Row> rows = {
      {3, 1, true, 5, 2},    {3, 1, true, -10, 0}, {3, 2, true, 1, 2},      {3, 2, true, 0, 1},
      {3, 2, true, -1, 0},   {10, 1, false, 0, 0}, {10, 1, false, 1000, 9}, {10, 1, false, 4, 3},
      {10, 5, false, -7, 0}, {1, 1, true, 1, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "length " << row.length << " at " << row.position
                                    << (row.relative ? " by " : " to ") << row.argument);
    StartPlaying(row.length);
    // The fake takes the engine's 0-based position, and the read adds the 1 back.
    fake::SetPlayStatus(row.position - 1, 0, 0, 0);
    // A relative move starts from the position last read, not from where the engine is now, so the
    // status must be read first.
    GetPlayStatus();
    fake::ClearCalls();
    traces.clear();
    row.relative ? SetPosition(row.argument) : SetPositionEx(row.argument);
    EXPECT_THAT(fake::Calls(),
                ElementsAre("MIDASsetPosition(1," + std::to_string(row.target) + ")"));
    EXPECT_THAT(traces,
                ElementsAre(TraceLine{row.relative ? "SetPosition" : "SetPositionEx", "1"}));
  }
}

TEST_F(BindingTest, TargetsOutsideSixteenBitsOrThirtyTwoBitsRaiseOverflowWithoutAnEngineCall) {
  struct Row {
    const char* name;
    std::function<void()> call;
    bool overflows;
  };
  // One is subtracted before the value is narrowed to 16 bits: 32768 becomes 32767 and just fits,
  // 32769 becomes 32768 and does not. INT32_MIN leaves 32 bits at that subtraction, so it raises
  // an error instead of being clamped to the start as -7 is.
  const std::vector<Row> rows = {
      {"absolute 32768 fits", [] { SetPositionEx(32768); }, false},
      {"absolute 32769", [] { SetPositionEx(32769); }, true},
      {"absolute INT_MIN", [] { SetPositionEx(INT32_MIN); }, true},
      {"relative INT_MIN", [] { SetPosition(INT32_MIN); }, true},
      {"relative past 16 bits", [] { SetPosition(40000); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The song must be longer than 16 bits can count. With a length of 3 the clamp would bring
    // 32769 down to the last position and nothing would overflow.
    StartPlaying(100000);
    const int32_t before = State().g_LastResult;
    // A result no other call returns here, so it is visible whether the move stored it: 77 after a
    // successful move, the former value after an overflow.
    fake::SetResult("MIDASsetPosition", 77);
    const int32_t thrown = ThrownNumber(row.call);
    if (row.overflows) {
      EXPECT_EQ(thrown, errors::kOverflow);
      EXPECT_EQ(fake::CountCalls("MIDASsetPosition"), 0);
      EXPECT_EQ(State().g_LastResult, before);
    } else {
      EXPECT_EQ(thrown, 0);
      EXPECT_EQ(fake::CountCalls("MIDASsetPosition(1,32767)"), 1);
      EXPECT_EQ(State().g_LastResult, 77);
    }
    fake::SetResult("MIDASsetPosition", 1);
  }
}

TEST_F(BindingTest, LoadAndPlayLeaveTheLastResultAsItStood) {
  // Load keeps the 0 of its reset; Play drops the result of its own position call.
  StartPlaying();
  fake::SetLoadResult("/m/b.xm", 5);
  ASSERT_TRUE(Load("/m/b.xm"));
  // The 5 returned by the engine is a module handle and does not count as a result.
  EXPECT_EQ(State().g_LastResult, 0);
  GetModuleInfo();
  ASSERT_EQ(State().g_LastResult, 1);
  fake::SetResult("MIDASsetPosition", 77);
  Play(2);
  // Still the 1 from GetModuleInfo, although the position call inside Play returned 77. The same
  // engine call made by SetPositionEx is recorded, as the next lines show.
  EXPECT_EQ(State().g_LastResult, 1);
  SetPositionEx(1);
  EXPECT_EQ(State().g_LastResult, 77);
}

TEST_F(BindingTest, ARelativeMoveWhoseSumLeavesThirtyTwoBitsOverflows) {
  StartPlaying();
  fake::SetPlayStatus(1, 0, 0, 0);  // position 2: 2 + (INT32_MAX - 1) does not fit
  GetPlayStatus();
  fake::ClearCalls();
  EXPECT_EQ(ThrownNumber([] { SetPosition(INT32_MAX); }), errors::kOverflow);
  EXPECT_THAT(fake::Calls(), IsEmpty());
  // 2 + (INT32_MAX - 1) - 1 is exactly INT32_MAX, the largest sum that fits, so only the clamp to
  // length 3 applies and the engine receives 2.
  SetPosition(INT32_MAX - 1);  // fits, clamped to the last position
  EXPECT_THAT(fake::Calls(), ElementsAre("MIDASsetPosition(1,2)"));
}

TEST_F(BindingTest, PlayNarrowsTheStartAfterStoringThePlayHandle) {
  fake::SetModule(fake::Module{});
  // Less one, these become 32768 and -32769, just outside 16 bits on either side, and a value that
  // leaves even 32 bits.
  for (int32_t start : {32769, -32768, INT32_MIN}) {
    SCOPED_TRACE(start);
    ASSERT_TRUE(Load("/m/a.xm"));
    GetModuleInfo();
    fake::ClearCalls();
    EXPECT_EQ(ThrownNumber([&] { Play(start); }), errors::kOverflow);
    // The engine is already playing when the error is raised, and the handle has been kept so that
    // the StopModule below can end it.
    EXPECT_GT(State().hPlay, 0);
    EXPECT_THAT(fake::Calls(), ElementsAre("MIDASplayModule(1,1)"));
    StopModule();
    FreeModule();
    // Brings the handle numbers back to 1, which the next pass expects in its engine call.
    fake::Reset();
  }
  // The start itself is not clamped: past the song's end still reaches the engine.
  ASSERT_TRUE(Load("/m/a.xm"));
  GetModuleInfo();
  fake::ClearCalls();
  Play(32768);
  EXPECT_THAT(fake::Calls(), ElementsAre("MIDASplayModule(1,1)", "MIDASsetPosition(1,32767)"));
}

TEST_F(BindingTest, PlayStatusIsOneBasedAndReadWhateverTheResult) {
  StartPlaying();
  // Position, pattern and row each gain 1 on the way to the state; the loop count is a plain count
  // and stays 3.
  fake::SetPlayStatus(2, 4, 63, 3);
  // A result of 0 is recorded but does not stop the figures from being taken over.
  fake::SetPlayStatusResult(0);
  GetPlayStatus();
  const auto& s = State();
  EXPECT_EQ(s.g_Position, 3);
  EXPECT_EQ(s.g_Pattern, 5);
  EXPECT_EQ(s.g_Row, 64);
  EXPECT_EQ(s.g_LoopCount, 3);
  EXPECT_EQ(s.g_LastResult, 0);
  EXPECT_THAT(fake::Calls(), ElementsAre("MIDASgetPlayStatus(1)"));
  EXPECT_THAT(traces, IsEmpty());

  StopModule();
  // With nothing playing the read is refused and the old figures are set to 0, so a caller cannot
  // mistake them for current ones.
  GetPlayStatus();
  EXPECT_EQ(s.g_Position, 0);
  EXPECT_EQ(s.g_Pattern, 0);
  EXPECT_EQ(s.g_Row, 0);
  EXPECT_EQ(s.g_LoopCount, 0);
}

TEST_F(BindingTest, PlayStatusAtTheTopOfThirtyTwoBitsOverflows) {
  StartPlaying();
  // Adding 1 to this pattern number no longer fits. The position was converted first and stays
  // stored as 6, so the failing read leaves the state partly updated.
  fake::SetPlayStatus(5, INT32_MAX, 0, 0);
  EXPECT_EQ(ThrownNumber([] { GetPlayStatus(); }), errors::kOverflow);
  EXPECT_EQ(State().g_Position, 6);  // converted before the failing figure
}

TEST_F(BindingTest, NamesFromTheEngineAreConvertedAndTrimmed) {
  struct Row {
    const char* name;
    fake::RawName raw;
    std::string title;       // song name: both ends trimmed
    std::string instrument;  // instrument name: leading spaces only
  };
  // Fills the whole 32-character name, so no room is left for a NUL and the reader has to stop at
  // the field's size.
  const std::string all32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  // "  Pad" is filled up to 32 characters: 2 leading spaces, 3 letters and 27 trailing spaces. The
  // title loses both ends, the instrument name keeps the 27. The text with a NUL inside is given
  // its length, 5, because a string made from the bare literal would end at the NUL.
  const std::vector<Row> rows = {
      {"spaces before the NUL", fake::Name("  Drum  "), "Drum", "Drum  "},
      {"no NUL, 32 characters", fake::NameWithoutNul(all32), all32, all32},
      {"no NUL, space padded", fake::NameWithoutNul("  Pad"), "Pad", "Pad" + std::string(27, ' ')},
      {"text after the NUL is ignored", fake::Name(std::string("Lo\0Hi", 5)), "Lo", "Lo"},
      {"only spaces", fake::Name("    "), "", ""},
      {"CP437 letters", fake::Name("\x82t\x82 \xDB\xB0"), "\u00E9t\u00E9 \u2588\u2591",
       "\u00E9t\u00E9 \u2588\u2591"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake::Module m;
    m.songName = row.raw;
    m.instruments = 1;
    m.instrumentNames = {row.raw};
    fake::SetModule(m);
    ASSERT_TRUE(Load("/m/a.xm"));
    GetModuleInfo();
    GetInstrumentInfo(0);
    EXPECT_EQ(State().g_Title, row.title);
    EXPECT_EQ(State().g_InstrumentName, row.instrument);
  }
}

TEST(EngineTextTest, TakesTheTextUpToItsFirstNulAndConvertsOnlyFromOem) {
  // The z characters after the NUL must not appear in any result.
  const char text[8] = {' ', 'a', '\x9B', ' ', '\0', 'z', 'z', 'z'};
  // Without conversion the bytes come back as they are, leading space included. With it, leading
  // spaces go, the trailing one stays, and 0x9B becomes the cent sign as in code page 437.
  EXPECT_EQ(EngineText(text, sizeof text, false), std::string(" a\x9B "));
  EXPECT_EQ(EngineText(text, sizeof text, true), "a\u00A2 ");
  // The size ends the text before its NUL is reached: of the two characters read, the space is
  // dropped and "a" remains.
  EXPECT_EQ(EngineText(text, 2, true), "a");
  const char high[2] = {'\xFF', '\x7F'};
  EXPECT_EQ(EngineText(high, 2, true), "\u00A0\x7F");  // a non-breaking space is kept
}

TEST_F(BindingTest, RejectedReadsClearFiguresAndMarkTheInstrumentName) {
  fake::Module m;
  // Only 1 counts as success for these reads, so 0 and 5 are both rejections. The rejected value
  // is still recorded as the last result.
  m.infoResult = 0;
  m.instrumentInfoResult = 5;
  fake::SetModule(m);
  ASSERT_TRUE(Load("/m/a.xm"));
  GetModuleInfo();
  EXPECT_EQ(State().g_Title, "");
  EXPECT_EQ(State().g_Length, 0);
  EXPECT_EQ(State().g_LastResult, 0);
  GetInstrumentInfo(0);
  // A rejected instrument read leaves this marker as the name, whereas a rejected module read
  // leaves an empty title.
  EXPECT_EQ(State().g_InstrumentName, "<INTERNAL ERROR>");
  EXPECT_EQ(State().g_LastResult, 5);
}

TEST_F(BindingTest, ASecondModuleInfoReadThatFailsClearsTheFigures) {
  StartPlaying();
  ASSERT_EQ(State().g_Length, 3);
  fake::Module m;
  // Non-zero but not 1, so it is a failure, and the figures of the earlier read must not survive
  // it.
  m.infoResult = 2;
  fake::SetModule(m);
  GetModuleInfo();
  EXPECT_EQ(State().g_Title, "");
  EXPECT_EQ(State().g_Length, 0);
  EXPECT_EQ(State().g_Channels, 0);
}

TEST_F(BindingTest, NegativeHandlesCountAsLoadedButEveryGuardRefusesThem) {
  // Load treats only 0 as failure, while the guards ask for a handle above 0. A negative handle
  // therefore loads successfully and is then refused everywhere.
  fake::SetLoadResult("/m/neg.xm", -4);
  EXPECT_TRUE(Load("/m/neg.xm"));
  fake::ClearCalls();
  traces.clear();
  GetModuleInfo();
  GetInstrumentInfo(0);
  Play(1);
  FreeModule();
  EXPECT_THAT(fake::Calls(), IsEmpty());
  EXPECT_THAT(traces, ElementsAre(TraceLine{"GetModuleInfo", "!!hModule<=0"},
                                  TraceLine{"GetInstrumentInfo", "!! hModule <= 0"},
                                  TraceLine{"Play", "!!NOT STARTED!! hModule<=0!"},
                                  TraceLine{"FreeModule", "!!NOT FREEDED!! hModule<=0!"}));
  // The refused FreeModule leaves the handle in the state.
  EXPECT_EQ(State().hModule, -4);
}

TEST_F(BindingTest, AnEngineThatGivesANonPositivePlayHandleLeavesNothingPlaying) {
  // The module is loaded and its length known, so Play passes its guards and does call the engine;
  // only the returned handle is unusable.
  fake::SetResult("MIDASplayModule", 0);
  ASSERT_TRUE(Load("/m/a.xm"));
  GetModuleInfo();
  Play(1);
  EXPECT_EQ(State().hPlay, 0);
  fake::ClearCalls();
  GetPlayStatus();
  StopModule();
  EXPECT_THAT(fake::Calls(), IsEmpty());
  EXPECT_EQ(State().g_Position, 0);
}

TEST_F(BindingTest, ConfigurationCallsReachTheEngineWithTheirTraces) {
  SetOption(2, 1);
  EXPECT_EQ(GetOption(2), 1);
  EXPECT_EQ(GetOption(11), 0);
  SetAmplification(150);
  // An unusual result shows that the trace carries the engine's own answer and not a fixed 1.
  fake::SetResult("MIDASsuspend", 9);
  Suspend();
  Resume();
  Init();
  Start();
  Stop();
  EXPECT_THAT(
      fake::Calls(),
      ElementsAre("MIDASsetOption(2,1)", "MIDASgetOption(2)", "MIDASgetOption(11)",
                  "MIDASsetAmplification(150)", "MIDASsuspend()", "MIDASresume()", "MIDASinit()",
                  "MIDASstartBackgroundPlay(0)", "MIDASstopBackgroundPlay()"));
  EXPECT_THAT(
      traces,
      ElementsAre(TraceLine{"SetOption (2, 1)", "1"}, TraceLine{"GetOption(2)", "1"},
                  TraceLine{"GetOption(11)", "0"}, TraceLine{"SetAmplification to 150", "1"},
                  TraceLine{"Suspend", "9"}, TraceLine{"Resume", "1"}, TraceLine{"Init", "1"},
                  TraceLine{"Start", "1"}, TraceLine{"Stop", "1"}));
  // Empties the recorded calls and traces, so the lists below hold only the volume call. That call
  // needs a play handle, unlike the ones above.
  StartPlaying();
  SetVolume(48);
  EXPECT_THAT(fake::Calls(), ElementsAre("MIDASsetMusicVolume(1,48)"));
  EXPECT_THAT(traces, ElementsAre(TraceLine{"SetVolume to 48", "1"}));
}

TEST_F(BindingTest, InitJudgesOnlyTheResultOne) {
  // Non-zero is not enough: 2 and -1 are failures too, yet each is stored as the last result.
  for (int32_t result : {1, 0, 2, -1}) {
    SCOPED_TRACE(result);
    fake::SetInitResult(result);
    EXPECT_EQ(Init(), result == 1);
    EXPECT_EQ(State().g_LastResult, result);
  }
}

TEST_F(BindingTest, StartupResetsTheStateHeldByAnyPlayerOnTheThread) {
  StartPlaying();
  // The 3 appears in the trace only; the state, last result included, ends up cleared.
  fake::SetResult("MIDASstartup", 3);
  Startup();
  EXPECT_EQ(State().hModule, 0);
  EXPECT_EQ(State().hPlay, 0);
  EXPECT_EQ(State().g_LastResult, 0);
  EXPECT_THAT(traces, ElementsAre(TraceLine{"Startup", "3"}));
}

TEST_F(BindingTest, StateIsOnePerThread) {
  StartPlaying();
  BindingState other;
  // The lambda copies the state that belongs to the new thread, and join makes sure the copy is
  // complete before it is read here.
  std::thread([&] { other = State(); }).join();
  EXPECT_EQ(other.hModule, 0);
  EXPECT_EQ(other.hPlay, 0);
  EXPECT_EQ(State().hPlay, 1);
}

TEST_F(BindingTest, MissingLibraryOrEntryPointFailsEveryCallUntilItBinds) {
  struct Row {
    const char* path;
    int32_t number;
    const char* named;  // what the description names
  };
  // The first path cannot be loaded at all. The second is a real library that loads but has none
  // of the engine's functions, so the error names the first one missing and not the file.
  const std::vector<Row> rows = {
      {"/nonexistent/libnothing.so", errors::kLibraryNotLoaded, "/nonexistent/libnothing.so"},
      {"libm.so.6", errors::kEntryPointMissing, "MIDASinit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    SetEngineLibraryPath(row.path);
    // Startup swallows the binding error and still clears the state; the error surfaces at the
    // next call.
    EXPECT_NO_THROW(Startup());
    EXPECT_EQ(State().hModule, 0);
    // The second attempt must fail in the same way, so a failed binding may not leave anything
    // behind that looks bound.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        Init();
        ADD_FAILURE() << "Init did not throw";
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), row.number);
        EXPECT_EQ(e.Source(), "Init");
        EXPECT_THAT(e.Description(), HasSubstr(row.named));
      }
    }
    // A usable path is enough to recover: the earlier failure is not remembered.
    SetEngineLibraryPath(fake::LibraryPath());
    EXPECT_TRUE(Init());
  }
}

TEST_F(BindingTest, EngineVersionOfAnEngineWithoutTheCallIsError453NamingIt) {
  // The recording fake stands for an engine library older than the version call; the
  // playback calls keep working with it.
  try {
    EngineVersion();
    ADD_FAILURE() << "EngineVersion did not throw";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), errors::kEntryPointMissing);
    EXPECT_EQ(e.Source(), "EngineVersion");
    EXPECT_THAT(e.Description(), HasSubstr("SONGVANEengineVersion"));
  }
  // The missing version function affects only its own caller and does not undo the binding of the
  // others.
  EXPECT_TRUE(Init());
}

TEST(EngineLibraryPathTest, OverrideThenEnvironmentThenBesideTheCoreLibrary) {
  SetEngineLibraryPath("");
  unsetenv("SONGVANE_ENGINE");
  // Kept for the last check, which must come back to the same path once override and variable are
  // gone.
  const std::string beside = EngineLibraryPath();
  EXPECT_THAT(beside, testing::EndsWith("/lib/libsongvane-engine.so.0"));
  EXPECT_EQ(beside.front(), '/');
  setenv("SONGVANE_ENGINE", "/opt/engine.so", 1);
  // The variable was set after the first query, so the path is worked out anew on each call and
  // not remembered.
  EXPECT_EQ(EngineLibraryPath(), "/opt/engine.so");
  SetEngineLibraryPath("/x/fake.so");
  EXPECT_EQ(EngineLibraryPath(), "/x/fake.so");
  SetEngineLibraryPath("");
  EXPECT_EQ(EngineLibraryPath(), "/opt/engine.so");
  // The environment belongs to the whole process, so the variable must not stay set for tests that
  // run later.
  unsetenv("SONGVANE_ENGINE");
  EXPECT_EQ(EngineLibraryPath(), beside);
}

}  // namespace
}  // namespace songvane::binding
