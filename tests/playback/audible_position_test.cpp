// What the play status reports against what is heard, on a private PulseAudio null
// sink: a click on every row, the sink's monitor recorded, each reported row change
// matched to its click. Asserted loosely (the exact figures are in bench/playback);
// skipped where pulseaudio or parec cannot run.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "playback/click_track.h"
#include "playback/engine_session.h"

namespace songvane::playback::testing {
namespace {

TEST(AudiblePosition, ReportedRowsFollowTheClicksHeardOnTheSink) {
  NullSinkServer server;
  std::string whyNot;
  if (!server.Start(whyNot)) GTEST_SKIP() << whyNot;
  MonitorRecorder monitor;
  if (!monitor.Start(server)) GTEST_SKIP() << "parec does not record the sink's monitor";
  TempDir dir;
  const std::string path = dir.File("clicks.mod");
  ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kMod, fixtures::ClickTrack(8)));

  // A busy machine can hold up the poll, parec or the sound server for tens of ms and
  // throw one measurement off; a wrong latency shows in every measurement. So each
  // buffer length is measured up to three times and must come out close once.
  constexpr int kAttempts = 3;
  for (const int32_t bufferMs : {40, 500}) {
    SCOPED_TRACE(::testing::Message() << bufferMs << " ms buffer");
    std::vector<double> medians;
    while (medians.size() < kAttempts && (medians.empty() || std::fabs(medians.back()) > 25.0)) {
      MIDASstartup();
      MIDASsetOption(engine_options::kOutputMode, 0);
      MIDASsetOption(engine_options::kMixRate, 48000);
      MIDASsetOption(engine_options::kMixBufLen, bufferMs);
      ASSERT_EQ(MIDASinit(), 1) << "the sound server's sink did not open";
      ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
      const int32_t module = MIDASloadModule(path.c_str());
      const int32_t play = MIDASplayModule(module, 1);
      ASSERT_GT(play, 0);
      const std::vector<RowChange> changes = PollRowChanges(play, 2.5);
      MIDASstopModule(play);
      MIDASclose();
      // Rows last 120 ms; a wrong latency of a whole buffer would show as tens of ms.
      const std::vector<double> errors = RowErrorsMs(changes, monitor.Clicks());
      ASSERT_GE(errors.size(), 10u) << "too few rows reported or heard";
      medians.push_back(Percentile(errors, 0.5));
    }
    ::testing::Message all;
    for (const double m : medians) all << m << " ms ";
    EXPECT_LE(std::fabs(medians.back()), 25.0) << "median errors of each measurement: " << all;
  }
}

// A sound server whose sink is idle (nothing plays or records on it) starts a new
// stream only when the sink wakes, up to two seconds later, while libpulse's clock
// runs on as if it played. No row may be reported before it is heard meanwhile.
TEST(AudiblePosition, APlayOnAnIdleSinkIsNotReportedBeforeItIsHeard) {
  NullSinkServer server;  // fresh: its sink has never played
  std::string whyNot;
  if (!server.Start(whyNot)) GTEST_SKIP() << whyNot;
  TempDir dir;
  const std::string path = dir.File("clicks.mod");
  ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kMod, fixtures::ClickTrack(8)));
  MIDASstartup();
  MIDASsetOption(engine_options::kOutputMode, 0);
  MIDASsetOption(engine_options::kMixRate, 48000);
  MIDASsetOption(engine_options::kMixBufLen, 500);
  ASSERT_EQ(MIDASinit(), 1) << "the sound server's sink did not open";
  ASSERT_EQ(MIDASstartBackgroundPlay(0), 1);
  const int32_t play = MIDASplayModule(MIDASloadModule(path.c_str()), 1);
  ASSERT_GT(play, 0);
  // The recording starts once the play has: it wakes the sink itself.
  MonitorRecorder monitor;
  std::thread recorder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    monitor.Start(server);
  });
  const std::vector<RowChange> changes = PollRowChanges(play, 3.0);
  recorder.join();
  MIDASstopModule(play);
  MIDASclose();
  const std::vector<double> errors = RowErrorsMs(changes, monitor.Clicks());
  if (errors.empty()) GTEST_SKIP() << "parec does not record the sink's monitor";
  ASSERT_GE(errors.size(), 10u) << "too few rows reported or heard";
  // Rows last 120 ms; a report before the sink started would be hundreds of ms early.
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_GE(errors[i], -25.0) << "row change " << i + 1 << " reported before it was heard";
  }
}

}  // namespace
}  // namespace songvane::playback::testing
