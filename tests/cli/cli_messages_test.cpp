// What `songvane` says to a command line it cannot take: the word not understood and
// the nearest subcommand or option, the values an option takes, readable ranges; and
// what --version and the examples' --help answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// A test starts with a new temporary folder holding one short XM song. The settings folder passed
// to the program lies there too, so a run neither reads nor changes the user's own settings.
class CliMessagesTest : public ::testing::Test {
 protected:
  CliMessagesTest() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-messages-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the buffer itself, so it needs a writable
    // string.
    folder_ = ::mkdtemp(pattern.data());
    song_ = (folder_ / "song.xm").string();
    EXPECT_TRUE(fixtures::WriteShortSong(song_, 2, 16, 3, 125, fixtures::Format::kXm));
  }
  ~CliMessagesTest() override { fs::remove_all(folder_); }

  // The program is an argument because the examples are run through here as well as songvane.
  // NO_COLOR asks for plain text, since colour codes could split the strings the tests search for.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
    return testing::RunProgram(
        program, args, {{"XDG_CONFIG_HOME", (folder_ / "config").string()}, {"NO_COLOR", "1"}});
  }

  fs::path folder_;
  std::string song_;
};

TEST_F(CliMessagesTest, AWrongWordIsNamedWithTheNearestOneOrTheChoices) {
  const std::string out = (folder_ / "out.wav").string();
  struct Row {
    std::vector<std::string> args;
    std::string says;
  };
  // "frobnicate" is near no subcommand, so the known ones are listed, while "rendr" has a near one
  // and gets only that. "gte" is compared with config's own words. The "-1" after --repeat has to
  // be taken as its value although it begins with a dash.
  const std::vector<Row> rows = {
      {{"frobnicate"},
       "unknown subcommand \"frobnicate\" (known: play, info, render, config, "
       "automation)"},
      {{"rendr", song_}, "unknown subcommand \"rendr\"; did you mean \"render\"?"},
      {{"--verison"}, "unknown option \"--verison\"; did you mean \"--version\"?"},
      {{"play", "--silnt", song_},
       "unknown option \"--silnt\" for play; did you mean \"--silent\"?"},
      {{"info", "--jsno", song_}, "unknown option \"--jsno\" for info; did you mean \"--json\"?"},
      {{"config", "gte", "Volume"}, "unknown subcommand \"gte\" for config; did you mean \"get\"?"},
      {{"config", "get", "Volume", "more"}, "unexpected argument \"more\" for config get"},
      {{"render", song_, "-o", out, "--interpolation", "bicubic"},
       "one of default, none, linear, cubic or sinc is needed, not \"bicubic\""},
      {{"render", song_, "-o", out, "--subsong", "0"},
       "a subsong number from 1 or \"all\" is needed, not \"0\""},
      {{"render", song_, "-o", out, "--repeat", "-1"},
       "a number of passes from 0 is needed, not \"-1\""},
      {{"play", "--silent", "--repeat", "x", song_},
       "a number of passes from 0 is needed, not \"x\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    ProgramResult result = Run(SONGVANE_CLI, row.args);
    // 2 is the code for a wrong command line; a file that cannot be loaded gives 1, as the next
    // test expects.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(row.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("A subcommand is required"), std::string::npos) << result.err;
    // The largest double written out in full has 309 digits, so a message quoting it as a bound
    // would exceed this limit.
    EXPECT_LT(result.err.size(), 200u) << "no 309-digit bound";
    // The rows share this path, so a file left behind by one of them would fail the later ones
    // too.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliMessagesTest, ALoadFailureSaysWhyTheFileDidNotLoad) {
  auto write = [&](const std::string& name, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream((folder_ / name).string(), std::ios::binary) << bytes;
    return (folder_ / name).string();
  };
  std::ifstream song(song_, std::ios::binary);
  const std::string xm((std::istreambuf_iterator<char>(song)), {});
  fs::create_directories(folder_ / "folder.xm");
  const std::string big = write("big.xm", "");
  // 300 << 20 is 314,572,800 bytes, above the limit of 256 MB (268,435,456 bytes).
  fs::resize_file(big, 300u << 20);  // sparse: nothing is written
  struct Row {
    std::string file;
    std::string reason;
  };
  // The first 40 bytes of an XM file include its identifying text but not the whole header, so
  // cut.xm is recognised and still fails, unlike text.xm. The write calls make their files while
  // this list is built.
  const std::vector<Row> rows = {
      {(folder_ / "missing.xm").string(), "(no such file)"},
      {(folder_ / "folder.xm").string(), "(it is a folder)"},
      {"/dev/null", "(it is not a regular file)"},
      {write("empty.xm", ""), "(the file is empty)"},
      {big, "(the file is larger than the 256 MB a module may have)"},
      {write("text.xm", "just some text\n"), "(it is not a module the player can read)"},
      {write("cut.xm", xm.substr(0, 40)),
       "(it looks like an XM module but is damaged or cut short)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    for (std::vector<std::string> args : {std::vector<std::string>{"info", row.file},
                                          {"render", row.file, "-o", (folder_ / "o.wav").string()},
                                          {"play", "--silent", row.file}}) {
      SCOPED_TRACE(args.front());
      ProgramResult result = Run(SONGVANE_CLI, args);
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(testing::CountOf(result.err, "\n"), 1u) << result.err;
      EXPECT_NE(result.err.find("Unable to load module '" + row.file + "'. "), std::string::npos)
          << result.err;
      // The newline ties the reason to the end of the line, so nothing may follow it.
      EXPECT_NE(result.err.find(row.reason + "\n"), std::string::npos) << result.err;
    }
  }
}

TEST_F(CliMessagesTest, APlaySaysWhereTheSoundGoesWhenNotToTheSoundServer) {
  struct Row {
    const char* outputMode;
    std::vector<std::string> options;
    std::string notice;  // "" for none
  };
  const std::vector<Row> rows = {
      {"0", {}, "songvane: no sound server answered: playing on SDL2's default audio device\n"},
      {"2",
       {},
       "songvane: playing on SDL2's default audio device (OutputMode 2 in the settings)\n"},
      {"1", {}, "songvane: playing on silent output (OutputMode 1 in the settings)\n"},
      {"0", {"--silent"}, ""},
  };
  // Run has no way to pass these variables, so the test calls RunProgram with its own set, the
  // same for setting and playing.
  const std::map<std::string, std::string> env = {
      {"XDG_CONFIG_HOME", (folder_ / "config").string()},
      {"PULSE_SERVER", (folder_ / "no-server").string()},  // nothing answers there
      {"SDL_AUDIODRIVER", "dummy"}};                       // a device that needs no sound card
  ASSERT_EQ(testing::RunProgram(SONGVANE_CLI, {"config", "set", "FadeoutTime", "0"}, env).exitCode,
            0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.outputMode + ::testing::PrintToString(row.options));
    // Settings stay in the config folder from one row to the next. The last row needs mode 0 again
    // after mode 1, so that only --silent can account for the missing notice.
    ASSERT_EQ(
        testing::RunProgram(SONGVANE_CLI, {"config", "set", "OutputMode", row.outputMode}, env)
            .exitCode,
        0);
    std::vector<std::string> args = {"play", "--duration", "0.3"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(song_);
    ProgramResult result = testing::RunProgram(SONGVANE_CLI, args, env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The whole error output is compared, so a stray warning fails the row, and "" demands
    // complete silence.
    EXPECT_EQ(result.err, row.notice);
  }
}

TEST_F(CliMessagesTest, VersionNamesEveryLibraryItUses) {
  ProgramResult result = Run(SONGVANE_CLI, {"--version"});
  EXPECT_EQ(result.exitCode, 0);
  // Where a major version is given, a later minor release still matches; inih and libpulse may
  // have any version.
  for (const char* library : {"libopenmpt 0.", "SDL2 2.", "inih ", "libsndfile 1.", "libpulse ",
                              "CLI11 2.", "nlohmann-json 3."})
    EXPECT_NE(result.out.find(library), std::string::npos) << library << "\n" << result.out;
}

TEST_F(CliMessagesTest, TheExamplesAnswerHelpWithTheirUsage) {
  for (const char* example :
       {"songvane-meters-example", "songvane-render-example", "songvane-c-play"}) {
    SCOPED_TRACE(example);
    const std::string program = std::string(SONGVANE_BIN_DIR) + "/" + example;
    // The skip leaves the whole test, so examples after the first missing one are not tried.
    if (!fs::exists(program)) GTEST_SKIP() << "the examples are not built";
    ProgramResult result = Run(program, {"--help"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A search with rfind from position 0 can match only at the very start, so nothing may come
    // before the usage.
    EXPECT_EQ(result.out.rfind("usage: ", 0), 0u) << result.out;
    ProgramResult bare = Run(program, {});
    EXPECT_EQ(bare.exitCode, 2);
    EXPECT_NE(bare.err.find("usage: "), std::string::npos) << bare.err;
  }
}

}  // namespace
}  // namespace songvane
