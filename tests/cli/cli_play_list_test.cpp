// `songvane play` over a list: the songs follow one another gaplessly (the default),
// loaded only at the end (--no-gapless) or crossfaded (--crossfade MS), each played
// once and in order, on the silent output; and --crossfade takes only its range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "fixtures/module_writer.h"

#ifndef SONGVANE_CLI
#error "SONGVANE_CLI must name the songvane program"
#endif

namespace songvane {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;

// The three songs are kept in the order they are given to the program, which the tests compare
// with the order reported. Settings live in the same temporary folder.
class CliPlayListTest : public ::testing::Test {
 protected:
  CliPlayListTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-play-list-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    for (const char* name : {"a.xm", "b.xm", "c.xm"}) {
      songs_.push_back((folder_ / name).string());
      // About 0.8 s a pass.
      EXPECT_TRUE(fixtures::WriteShortSong(songs_.back(), 2, 16, 3, 125, fixtures::Format::kXm));
    }
    // Run builds its settings path from folder_, so this call has to come after folder_ is set.
    // The value is saved there and holds for the runs of the test.
    EXPECT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  }
  ~CliPlayListTest() override { fs::remove_all(folder_); }

  ProgramResult Run(std::vector<std::string> args) {
    return testing::RunProgram(
        SONGVANE_CLI, args,
        {{"XDG_CONFIG_HOME", (folder_ / "config").string()}, {"NO_COLOR", "1"}});
  }

  static size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after a match, so overlapping matches count: "aa" is found
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  fs::path folder_;
  std::vector<std::string> songs_;
};

TEST_F(CliPlayListTest, EveryJoinPlaysEachSongOnceInOrderAndEnds) {
  const std::vector<std::vector<std::string>> ways = {
      {}, {"--no-gapless"}, {"--crossfade", "300"}, {"--shuffle"}};
  for (const auto& way : ways) {
    // --duration is only an upper limit here: the run is expected to end by itself after the third
    // song.
    std::vector<std::string> args = {"play", "--silent", "--duration", "60"};
    args.insert(args.end(), way.begin(), way.end());
    args.insert(args.end(), songs_.begin(), songs_.end());
    SCOPED_TRACE(way.empty() ? "gapless" : way.front());
    const auto start = std::chrono::steady_clock::now();
    ProgramResult result = Run(args);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Three lines in all, together with one for each number below, rule out a song started twice
    // or left out.
    EXPECT_EQ(CountOf(result.out, "playing "), 3u) << result.out;
    for (size_t i = 0; i < songs_.size(); ++i) {
      const std::string line = "playing " + std::to_string(i + 1) + "/3: ";
      EXPECT_EQ(CountOf(result.out, line), 1u) << result.out;
      // A shuffled list may come in another order, so for --shuffle only the numbering is checked,
      // not which song has which number.
      if (way.empty() || way.front() != "--shuffle") {
        EXPECT_NE(result.out.find(line + songs_[i]), std::string::npos) << result.out;
      }
    }
    // The limit is half of --duration, so a run that waited for the full 60 s fails even on a slow
    // machine.
    EXPECT_LT(seconds, 30) << "the run ends after the last song, not at --duration";
  }
}

TEST_F(CliPlayListTest, CrossfadeTakesMillisecondsUpToThirtySeconds) {
  // 30001 is one millisecond past the upper end and -1 one below zero; "soon" is no number at all.
  for (const char* wrong : {"-1", "30001", "soon"}) {
    SCOPED_TRACE(wrong);
    ProgramResult result = Run({"play", "--silent", "--crossfade", wrong, songs_[0]});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    // The message has to name the option, so that the user can tell which value was refused.
    EXPECT_NE(result.err.find("--crossfade"), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace songvane
