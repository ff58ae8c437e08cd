// The built `songvane` program, run as a user runs it, on modules from our generator.
// Every run gets its own settings folder (XDG_CONFIG_HOME) and plays silently unless
// the test is about the device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/audio_file.h"
#include "cli/pty_session.h"
#include "cli/run_program.h"
#include "fixtures/module_writer.h"

#ifndef SONGVANE_CLI
#error "SONGVANE_CLI must name the songvane program"
#endif

namespace songvane {
namespace {

namespace fs = std::filesystem;
using fixtures::Format;
using testing::CountOf;
using testing::ProgramResult;

// The full wording the program must print when a module fails to load, with %1 standing for the
// path. The tests search stderr for the whole text, so a change of wording in the program has to
// be made here too.
const std::string kLoadFailure =
    "Unable to load module '%1'. Either this file does not exist or it is corrupt. Please try "
    "another module.";

// Puts the path in place of the two characters "%1" in a copy of the template. The template must
// keep its placeholder: without one, find gives npos and replace throws std::out_of_range. For
// "/tmp/a.xm" the result begins "Unable to load module '/tmp/a.xm'."
std::string LoadFailureFor(const std::string& path) {
  std::string text = kLoadFailure;
  return text.replace(text.find("%1"), 2, path);
}

// GoogleTest builds a new fixture object for each test, so no two tests share a folder. Within one
// test the folder lives on between calls of Run, which is why a "config set" in one call affects a
// "play" in a later one.
class CliTest : public ::testing::Test {
 protected:
  CliTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "songvane-cli-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X characters in the buffer it is given, so the
    // pattern has to be a writable string and not a literal.
    folder_ = ::mkdtemp(pattern.data());
    fs::create_directories(folder_ / "config");
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the links and FIFOs that
  // some tests make go away with the folder.
  ~CliTest() override { fs::remove_all(folder_); }

  // Runs the program to its end with the given arguments and stdin, and hands back its exit code,
  // stdout and stderr. The environment map is taken by value, so the additions below do not reach
  // the caller's map.
  ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "",
                    std::map<std::string, std::string> env = {}) {
    // Assignment overrides whatever the caller passed, so a test cannot reach the user's real
    // settings by accident. NO_COLOR below uses emplace instead, which leaves a value from the
    // caller in place.
    env["XDG_CONFIG_HOME"] = (folder_ / "config").string();
    env.emplace("NO_COLOR", "1");
    return testing::RunProgram(SONGVANE_CLI, args, env, input);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // A song of `positions` positions of 16 rows, about 0.48 s a position.
  std::string WriteSong(const std::string& name, int positions, Format format = Format::kXm) {
    std::string path = Path(name);
    // 16 rows of 3 ticks at tempo 250, where a tick lasts 2.5 / 250 = 0.01 s, give the 0.48 s a
    // position. A failed write is recorded as a test failure, but the path is still returned and
    // the test runs on.
    EXPECT_TRUE(fixtures::WriteShortSong(path, positions, 16, 3, 250, format));
    return path;
  }

  // Where the program is expected to keep its settings, given the XDG_CONFIG_HOME that Run sets.
  // This only builds the path: a test that writes the file itself must first create the parent
  // folder.
  std::string SettingsFile() const { return (folder_ / "config/songvane/songvane.conf").string(); }

  fs::path folder_;
};

// --- info -------------------------------------------------------------------------------

TEST_F(CliTest, InfoListsWhatTheControlReadsForEveryFormat) {
  struct Row {
    Format format;
    const char* name;
    int channels;  // -1: the format does not store it (IT counts the channels in use)
  };
  const std::vector<Row> rows = {{Format::kXm, "song.xm", 4},
                                 {Format::kIt, "song.it", -1},
                                 {Format::kS3m, "song.s3m", 4},
                                 {Format::kMod, "song.mod", 4}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::Song song = fixtures::ShortSong(3, 16);
    song.title = "Fixture Title";
    song.instruments[0].name = "Lead Square";
    // The second instrument starts as a full copy of the first and is then renamed, so the two
    // differ in name alone and the order of the names can be checked.
    song.instruments.push_back(song.instruments[0]);
    song.instruments[1].name = "Second";
    const std::string path = Path(row.name);
    ASSERT_TRUE(fixtures::WriteFile(path, row.format, song));

    ProgramResult text = Run({"info", path});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Title:       Fixture Title"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Length:      3 positions"), std::string::npos) << text.out;

    ProgramResult json = Run({"info", "--json", path});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // This overload of parse throws on malformed JSON, which GoogleTest reports as a failure of
    // the test. The size is asserted next because the checks after it index entry 0.
    auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0]["file"], path);
    EXPECT_EQ(parsed[0]["loaded"], true);
    EXPECT_EQ(parsed[0]["title"], "Fixture Title");
    EXPECT_EQ(parsed[0]["length"], 3);
    if (row.channels > 0) {
      EXPECT_EQ(parsed[0]["channels"], row.channels);
    }
    // The number is taken from the JSON output and looked up in the text output, so the two must
    // agree. For IT, which skips the fixed comparison above, this is the check on the channel
    // count.
    EXPECT_NE(text.out.find("Channels:    " + parsed[0]["channels"].dump()), std::string::npos)
        << text.out;
    EXPECT_GE(parsed[0]["patterns"].get<int>(), 3);
    // The instrument list holds what the engine lists (a MOD: every sample slot); where
    // there are some, the names come through in order, the same in text and JSON.
    auto names = parsed[0]["instruments"];
    EXPECT_NE(text.out.find("Instruments: " + std::to_string(names.size())), std::string::npos);
    if (!names.empty()) {
      ASSERT_GE(names.size(), 2u);
      EXPECT_EQ(names[0], "Lead Square");
      EXPECT_EQ(names[1], "Second");
      // The text listing numbers instruments from 1, while the JSON array counts from 0: names[0]
      // is the line "  1  Lead Square".
      EXPECT_NE(text.out.find("  1  Lead Square\n"), std::string::npos) << text.out;
    }
  }
}

TEST_F(CliTest, InfoReportsAFileThatDoesNotLoadAndStillListsTheOthers) {
  const std::string good = WriteSong("good.xm", 2);
  const std::string missing = Path("missing.xm");
  const std::string junk = Path("junk.xm");
  // The stream is a temporary that is closed at the end of this statement, so the bytes are in the
  // file before the program starts.
  std::ofstream(junk) << "this is not a module";

  // The good file stands between two bad ones, so the run has to carry on after a failure to list
  // it. One failure is enough for exit code 1, and the failed path may appear on stderr but not on
  // stdout.
  ProgramResult text = Run({"info", missing, good, junk});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_NE(text.out.find(good), std::string::npos);
  EXPECT_EQ(text.out.find(missing), std::string::npos);
  EXPECT_NE(text.err.find(LoadFailureFor(missing)), std::string::npos) << text.err;
  EXPECT_NE(text.err.find(LoadFailureFor(junk)), std::string::npos) << text.err;

  ProgramResult json = Run({"info", "--json", missing, good});
  EXPECT_EQ(json.exitCode, 1);
  auto parsed = nlohmann::json::parse(json.out);
  // JSON output keeps an entry for a file that did not load, in the order of the arguments, so a
  // caller can match entries to files by index.
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0]["loaded"], false);
  EXPECT_EQ(parsed[1]["loaded"], true);
}

// --- render -----------------------------------------------------------------------------

TEST_F(CliTest, RenderWritesOnePassOfTheSongAsWavWithTheSettingsRate) {
  const std::string song = WriteSong("song.xm", 4);
  // For 4 positions of 16 rows this comes to about 4 x 0.48 = 1.92 s. It is the expected length
  // that the frame count is compared with below.
  const double seconds = fixtures::ShortSongSeconds(4, 16, 3, 250);
  ASSERT_EQ(Run({"config", "set", "MixRate", "44100"}).exitCode, 0);

  const std::string wav = Path("out.wav");
  ProgramResult result = Run({"render", song, "-o", wav});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testing::WavFile header;
  // ParseWavBytes requires the size in the RIFF header to match the file's real length, so a
  // header whose sizes were not filled in after writing fails here.
  ASSERT_TRUE(testing::ParseWavBytes(bytes, header));
  EXPECT_EQ(header.format, 1);
  EXPECT_EQ(header.channels, 2);
  EXPECT_EQ(header.bits, 16);
  EXPECT_EQ(header.rate, 44100u);
  // A frame is 2 channels of 2 bytes, hence 4. With 1.92 s of song the check below accepts 1.97 to
  // 2.07 s, about 86,900 to 91,300 frames at 44,100 Hz; a second pass would bring it to at least
  // 3.84 s.
  const double frames = header.data.size() / 4.0;
  // One pass and the short fade at its end: not a loop, not cut short.
  EXPECT_NEAR(frames / 44100.0, seconds + 0.1, 0.05);

  size_t nonZero = 0;
  for (size_t at = 0; at + 1 < header.data.size(); at += 2) {
    int16_t sample;
    // The samples sit in a string of bytes, so they are copied out with memcpy instead of being
    // read through an int16_t pointer, which would break the aliasing rules.
    std::memcpy(&sample, header.data.data() + at, 2);
    if (sample != 0) ++nonZero;
  }
  // Bytes / 2 is the number of samples, and / 10 a tenth of them. In about 2.02 s of stereo at
  // 44,100 Hz that is some 17,800 of 178,000 samples, so a few stray clicks in a silent file do
  // not pass.
  EXPECT_GT(nonZero, header.data.size() / 2 / 10) << "the song should be audible";
}

TEST_F(CliTest, RenderOfWhatIsNotAModuleFailsAndWritesNothing) {
  const std::string junk = Path("junk.xm");
  std::ofstream(junk) << "no module here";
  // Both inputs name the same output. The first has to leave no file behind, or the check for the
  // second would fail as well.
  for (const std::string& input : {junk, Path("missing.xm")}) {
    SCOPED_TRACE(input);
    ProgramResult result = Run({"render", input, "-o", Path("out.wav")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("songvane: error:"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("out.wav")));
  }
}

// Reads the file in binary so that comparisons are exact to the byte. A file that cannot be opened
// gives an empty string, not an error. Do not call it on a FIFO: opening one for reading blocks
// until a writer comes.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names directly in the folder, without descending into subfolders. They are sorted because
// directory_iterator promises no order, and two snapshots are compared for equality.
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An existing output is kept: refused in one line naming it, unless --force allows a
// regular file that is not the module itself to be replaced.
TEST_F(CliTest, RenderRefusesToReplaceWhatItMayNot) {
  const std::string song = WriteSong("song.xm", 2);
  const std::string songBytes = Contents(song);
  const std::string readOnly = Path("locked.wav");
  std::ofstream(readOnly) << "an earlier export";
  // Leaves the owner's read permission and nothing else. Replacing a file by rename needs write
  // permission on the folder, not on the file, so read-only mode alone does not rule out the
  // forced replacement in the last row.
  fs::permissions(readOnly, fs::perms::owner_read);
  const std::string fifo = Path("device.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = Path("folder.wav");
  fs::create_directory(folder);
  const std::string victim = Path("victim.txt");
  std::ofstream(victim) << "victim";
  const std::string link = Path("link.wav");
  // If the program wrote through this link, the text in victim.txt would change, which the
  // Contents check in the loop would show.
  fs::create_symlink(victim, link);

  struct Row {
    std::string output;
    bool force;
    int exitCode;
  };
  // The rows share one set of files, so the order counts. The forced replacement of the read-only
  // file comes last because it is the one row that succeeds: run earlier, it would destroy the
  // content that the unforced row is meant to protect.
  const std::vector<Row> rows = {
      {song, false, 1},  {song, true, 1}, {readOnly, false, 1}, {fifo, true, 1},
      {folder, true, 1}, {link, true, 1}, {readOnly, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output + (row.force ? " --force" : ""));
    const auto before = NamesIn(folder_);
    // symlink_status looks at the path itself and not at a link's target. A link replaced by a
    // regular file would therefore change the type and be noticed after the run.
    const fs::file_type type = fs::symlink_status(row.output).type();
    std::vector<std::string> args = {"render", song, "-o", row.output};
    if (row.force) args.push_back("--force");
    ProgramResult result = Run(args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    // The snapshot was taken just before this run, so a leftover temporary file in the folder, or
    // an output that was deleted, makes the lists differ.
    EXPECT_EQ(NamesIn(folder_), before) << "nothing is left behind";
    EXPECT_TRUE(Contents(song) == songBytes) << "the module is kept";
    EXPECT_EQ(Contents(victim), "victim");
    EXPECT_EQ(fs::symlink_status(row.output).type(), type);
    if (row.exitCode == 0) {
      testing::WavFile header;
      EXPECT_TRUE(testing::ParseWavBytes(Contents(row.output), header));
    } else {
      // One line break in stderr means a message of exactly one line, and the next check makes
      // sure it tells the user which output was refused.
      EXPECT_EQ(CountOf(result.err, "\n"), 1u) << result.err;
      EXPECT_NE(result.err.find(row.output), std::string::npos) << result.err;
    }
  }
  // Shows that the last row really wrote to the file and did not merely exit with 0.
  EXPECT_NE(Contents(readOnly), "an earlier export");
}

// The temporary file has a fresh name: a user's OUT.part is neither truncated nor
// renamed, and a link of that name is not followed.
TEST_F(CliTest, RenderLeavesFilesNamedLikeItsTemporaryFileAlone) {
  const std::string song = WriteSong("song.xm", 2);
  const std::string victim = Path("victim.txt");
  std::ofstream(victim) << "victim";
  std::ofstream(Path("out.wav.part")) << "a user's file";
  // A program that opened a fixed OUT.part name for writing would follow this link and truncate
  // victim.txt. The checks after the loop cover both the victim's content and the link itself.
  fs::create_symlink(victim, Path("o2.wav.part"));
  for (const std::string& output : {Path("out.wav"), Path("o2.wav")}) {
    SCOPED_TRACE(output);
    ProgramResult result = Run({"render", song, "-o", output});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    testing::WavFile header;
    EXPECT_TRUE(testing::ParseWavBytes(Contents(output), header));
  }
  EXPECT_EQ(Contents(Path("out.wav.part")), "a user's file");
  EXPECT_EQ(Contents(victim), "victim");
  EXPECT_EQ(fs::symlink_status(Path("o2.wav.part")).type(), fs::file_type::symlink);
}

// --- hosts and signals ------------------------------------------------------------------

// Starts `program` with `args` (stdout on a pipe), waits until it prints `ready` (or a
// few seconds), sends SIGTERM and says how it ended: "SIGTERM", "exit N", or "still
// running" when it had to be killed.
std::string EndWithSigterm(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& ready) {
  int out[2];
  // O_CLOEXEC closes both pipe ends when the child calls execv, while the duplicate that dup2
  // makes as descriptor 1 stays open. The host thus holds the write end as stdout only, and the
  // parent sees end of file once the host is gone.
  if (::pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    // This runs in the child, so the test's own environment does not change. Variables that are
    // not in the map are inherited as they are.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // execv wants an array of char pointers ending in a null pointer, with the program itself as
    // the first entry. If it fails, the child leaves through _exit(127), and the function returns
    // "exit 127".
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The text is collected in one string because the ready word may be split over two reads. A host
  // that does not print it within 10 s is sent the signal all the same.
  while (seen.find(ready) == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd fd{out[0], POLLIN, 0};
    // Waiting at most 100 ms at a time lets the loop look at its deadline even when the host
    // prints nothing. A timeout (0) and an interrupted call (-1) are both simply tried again.
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    // 0 means that the write end is closed, usually because the host has ended. Its status is then
    // picked up by waitpid below.
    if (got <= 0) break;
    seen.append(buffer, static_cast<size_t>(got));
  }
  // The pipe is not read from here on, so what the host still prints has to fit in the pipe's
  // buffer, or the host would block on its output.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the song
  ::kill(pid, SIGTERM);
  int status = 0;
  std::string ended = "still running";
  for (int i = 0; i < 100; ++i) {  // up to 10 s
    // With WNOHANG, waitpid returns 0 while the child is still running, and the pid once it has
    // ended. That one success also reaps the child, so the loop must stop there.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // Separates a process that the signal killed from one that caught it and left by itself. A
      // handler that ends in a normal exit gives "exit 0", the default action gives "SIGTERM".
      ended = WIFSIGNALED(status) ? (WTERMSIG(status) == SIGTERM ? "SIGTERM" : "another signal")
                                  : "exit " + std::to_string(WEXITSTATUS(status));
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // SIGKILL cannot be caught, so the blocking waitpid after it returns and no child process is
  // left behind.
  if (ended == "still running") {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return ended;
}

// The engine must leave the host's signals alone: a host that embeds the Player (and
// does not read SDL's events) ends on SIGTERM while a song plays on the device. The CLI
// takes the signal's default action; the desktop player catches it, saves its play
// list and exits with 0.
TEST_F(CliTest, HostsThatEmbedThePlayerEndOnSigtermWhileASongPlaysOnADevice) {
  // 200 positions last about 96 s, far longer than the roughly 20 s that EndWithSigterm may wait
  // in total. The song therefore cannot end by itself and be taken for an answer to the signal.
  const std::string song = WriteSong("long.xm", 200);
  // SDL's dummy driver gives the host a device to open on a machine without sound hardware, and
  // Qt's offscreen platform does the same for the display. The XDG folders keep what the hosts
  // save inside the test's folder.
  std::map<std::string, std::string> env = {{"SDL_AUDIODRIVER", "dummy"},
                                            {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                            {"QT_QPA_PLATFORM", "offscreen"},
                                            {"XDG_RUNTIME_DIR", folder_.string()},
                                            {"XDG_STATE_HOME", (folder_ / "state").string()}};
  struct Host {
    std::string program;
    std::vector<std::string> args;
    std::string ready;
    std::string ending;
  };
  std::vector<Host> hosts = {{SONGVANE_DEVICE_HOST, {song}, "playing", "SIGTERM"}};
  const std::string qt = std::string(SONGVANE_BIN_DIR) + "/songvane-qt";
  // The desktop player is tested only where it was built. It catches the signal, so its expected
  // ending differs from that of the plain host.
  if (fs::exists(qt)) hosts.push_back({qt, {"--print-events", song}, "PositionChange", "exit 0"});
  for (const Host& host : hosts) {
    SCOPED_TRACE(host.program);
    EXPECT_EQ(EndWithSigterm(host.program, host.args, env, host.ready), host.ending);
  }
  if (fs::exists(qt)) {  // the play list it saved on the way out
    EXPECT_TRUE(fs::exists(folder_ / "state" / "songvane-qt" / "state.json"));
  }
}

// --- play -------------------------------------------------------------------------------

TEST_F(CliTest, PlaySilentForADurationPrintsALinePerPosition) {
  const std::string song = WriteSong("long.xm", 40);  // about 10 s: the duration ends it
  // The value is saved in this test's settings file, where the next run finds it. Without this
  // step the default of 1000 would apply.
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  ProgramResult result = Run({"play", "--silent", "--duration", "2", song});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("playing 1/1: " + song), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("position 1/40"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("position 2/40"), std::string::npos) << result.out;
  // Position 20 starts 19 x 0.48 = 9.12 s into the song, far beyond the 2 s asked for, so seeing
  // it would mean that the duration was ignored.
  EXPECT_EQ(result.out.find("position 20/40"), std::string::npos) << result.out;
  // The slash keeps the count exact: "position 11/40" and "position 21/40" do not contain
  // "position 1/40".
  EXPECT_EQ(CountOf(result.out, "position 1/40"), 1u);
}

TEST_F(CliTest, PlayGoesOnToTheNextFileWhenASongEndsAndSkipsWhatDoesNotLoad) {
  const std::string first = WriteSong("first.xm", 2);
  const std::string second = WriteSong("second.s3m", 1, Format::kS3m);
  const std::string missing = Path("missing.xm");
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // The duration is only a safety net: the run ends after the last song.
  ProgramResult result = Run({"play", "--silent", "--duration", "60", first, missing, second});
  EXPECT_EQ(result.exitCode, 1) << "a file did not load";
  EXPECT_NE(result.out.find("playing 1/3: " + first), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("playing 3/3: " + second), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(LoadFailureFor(missing)), std::string::npos) << result.err;
  // The file that does not load gets no "playing" line but keeps its number, so the song after it
  // is announced as 3/3 and not 2/2.
  EXPECT_EQ(CountOf(result.out, "playing "), 2u) << result.out;
}

TEST_F(CliTest, PlayWithLoopRestartsTheSameSong) {
  const std::string song = WriteSong("short.xm", 2);  // about a second a pass
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // The song is listed twice so that going on to the next entry would show as a second "playing"
  // line. A pass takes 0.96 s, so the first restart falls well within the 2 s.
  ProgramResult result = Run({"play", "--silent", "--loop", "--duration", "2", song, song});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(CountOf(result.out, "playing "), 1u) << result.out;
  EXPECT_NE(result.out.find("position 1/2 pattern 1 loop 1"), std::string::npos) << result.out;
}

TEST_F(CliTest, PlayShuffleEndsAfterAsManySongsAsThereAreFiles) {
  const std::string first = WriteSong("first.xm", 2);
  const std::string second = WriteSong("second.xm", 2);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  ProgramResult result = Run({"play", "--silent", "--shuffle", "--duration", "60", first, second});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Only the number of songs started is checked. The order is random, so the test makes no claim
  // about which file came first.
  EXPECT_EQ(CountOf(result.out, "playing "), 2u) << result.out;
}

TEST_F(CliTest, PlayOnATerminalShowsTheStatusAndTakesKeys) {
  const std::string first = WriteSong("first.xm", 40);
  const std::string second = WriteSong("second.xm", 40);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  testing::PtySession terminal(SONGVANE_CLI, {"play", "--silent", first, second},
                               {{"XDG_CONFIG_HOME", (folder_ / "config").string()}});
  ASSERT_TRUE(terminal.WaitFor("playing 1/2", 20)) << terminal.Shown();
  ASSERT_TRUE(terminal.WaitFor("pos 1/40", 20)) << terminal.Shown();
  terminal.Type(" ");
  EXPECT_TRUE(terminal.WaitFor("(paused)", 20)) << terminal.Shown();
  // ESC [ C is what a terminal sends for the right arrow key. It goes out together with the space,
  // so the program has to tell two keys apart in one piece of input.
  terminal.Type(" \x1b[C");  // resume, then one position forward
  EXPECT_TRUE(terminal.WaitFor("pos 2/40", 20)) << terminal.Shown();
  terminal.Type("-");
  // The volume starts at its default of 64, and one press of the minus key takes off 4.
  EXPECT_TRUE(terminal.WaitFor("vol 60", 20)) << terminal.Shown();
  terminal.Type("n");
  EXPECT_TRUE(terminal.WaitFor("playing 2/2", 20)) << terminal.Shown();
  terminal.Type("q");
  EXPECT_EQ(terminal.WaitForExit(20), 0) << terminal.Shown();
  EXPECT_EQ(Run({"config", "get", "Volume"}).out, "64\n") << "the volume keys save nothing";
}

TEST_F(CliTest, OnATerminalSpaceSpaceResumesAndTheClockRunsOn) {
  const std::string song = WriteSong("song.xm", 40);  // 19 s
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  testing::PtySession terminal(SONGVANE_CLI, {"play", "--silent", song},
                               {{"XDG_CONFIG_HOME", (folder_ / "config").string()}});
  ASSERT_TRUE(terminal.WaitFor("0:02/", 20)) << terminal.Shown();
  terminal.Type(" ");
  ASSERT_TRUE(terminal.WaitFor("(paused)", 20)) << terminal.Shown();
  // Shown() holds everything printed so far, so its length at this point marks where the output
  // after the pause begins.
  const size_t paused = terminal.Shown().size();
  terminal.Type(" ");
  // Once resumed, the status line shows the time going on from where it stopped.
  EXPECT_TRUE(terminal.WaitFor("0:04/", 20)) << terminal.Shown().substr(paused);
  const std::string after = terminal.Shown().substr(paused);
  // The status line is redrawn after a carriage return, so the text behind the last one is the
  // newest state. Earlier redraws may still say "(paused)" without failing the test. With no
  // carriage return, the whole text is searched.
  const size_t lastLine = after.rfind("\r");
  EXPECT_EQ(after.find("(paused)", lastLine == std::string::npos ? 0 : lastLine), std::string::npos)
      << after;
  terminal.Type("q");
  EXPECT_EQ(terminal.WaitForExit(20), 0) << terminal.Shown();
}

TEST_F(CliTest, PlayFallsBackToSilentOutputWhenTheDeviceCannotBeOpened) {
  const std::string song = WriteSong("song.xm", 40);
  ASSERT_EQ(Run({"config", "set", "FadeoutTime", "0"}).exitCode, 0);
  // No audio driver by that name: opening the device fails on every machine.
  std::map<std::string, std::string> noDevice = {{"SDL_AUDIODRIVER", "songvane-no-such-driver"}};
  const std::string initFailure =
      "Unable to initialize the playback engine. Maybe there is already another application "
      "that uses your sound device. Please try again later.";

  ProgramResult fallback = Run({"play", "--duration", "1", song}, "", noDevice);
  EXPECT_EQ(fallback.exitCode, 0) << fallback.err;
  // Counted, not just searched for, so that a failed opening is reported once and not again on a
  // retry.
  EXPECT_EQ(CountOf(fallback.err, initFailure), 1u) << fallback.err;
  EXPECT_EQ(CountOf(fallback.err, "silent output for this run"), 1u) << fallback.err;
  // What refused, in the sound library's words.
  EXPECT_EQ(CountOf(fallback.err, "no audio device could be opened ("), 1u) << fallback.err;
  EXPECT_NE(fallback.err.find("SDL: "), std::string::npos) << fallback.err;
  EXPECT_NE(fallback.out.find("position 1/40"), std::string::npos) << fallback.out;
  std::ifstream after(SettingsFile());
  std::stringstream afterText;
  afterText << after.rdbuf();
  // The playing run saves its settings, and the stored output mode must not have been changed by
  // the fallback.
  EXPECT_NE(afterText.str().find("OutputMode=0"), std::string::npos) << "only for this run";

  ProgramResult strict = Run({"play", "--no-fallback", "--duration", "1", song}, "", noDevice);
  EXPECT_EQ(strict.exitCode, 1);
  EXPECT_EQ(CountOf(strict.err, initFailure), 1u) << strict.err;
  EXPECT_EQ(CountOf(strict.err, "no audio device could be opened ("), 1u) << strict.err;
  // With --no-fallback the run must stop before any playing begins, so not a single position line
  // may appear.
  EXPECT_EQ(strict.out.find("position"), std::string::npos) << strict.out;
}

// --- config -----------------------------------------------------------------------------

TEST_F(CliTest, ConfigSetAndGetRoundTripAndRefuseWhatIsWrong) {
  ProgramResult path = Run({"config", "path"});
  EXPECT_EQ(path.out, SettingsFile() + "\n");
  EXPECT_EQ(Run({"config", "get", "Volume"}).out, "64\n");  // no file yet: the default

  struct Row {
    std::vector<std::string> args;
    int exitCode;
  };
  // The rows run in order on one settings file. Volume 32 is stored first, so the refused 65 and
  // the call without a value must leave it alone, which the reads after the loop confirm. Exit
  // code 2 covers a value out of range, text for a number, an unknown key and a missing value.
  const std::vector<Row> rows = {
      {{"config", "set", "Volume", "32"}, 0},
      {{"config", "set", "LoadPath", "/music/My Songs;1/"}, 0},
      {{"config", "set", "Volume", "65"}, 2},
      {{"config", "set", "MixRate", "fast"}, 2},
      {{"config", "set", "Loudness", "3"}, 2},
      {{"config", "get", "Loudness"}, 2},
      {{"config", "set", "Volume"}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    ProgramResult result = Run(row.args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    if (row.exitCode != 0) {
      EXPECT_FALSE(result.err.empty());
    }
  }
  EXPECT_EQ(Run({"config", "get", "Volume"}).out, "32\n");
  // The value holds a space and a semicolon, characters that INI-style files can treat as special,
  // and has to come back unchanged.
  EXPECT_EQ(Run({"config", "get", "LoadPath"}).out, "/music/My Songs;1/\n");
  ProgramResult list = Run({"config", "list"});
  EXPECT_NE(list.out.find("Volume=32\n"), std::string::npos);
  EXPECT_NE(list.out.find("FadeoutTime=1000\n"), std::string::npos);
  EXPECT_TRUE(list.err.empty()) << list.err;
}

// A settings file linked to what is not a regular file (a device such as /dev/null,
// here a FIFO, which the rename would replace the same way) is refused in one line and
// left as it is.
TEST_F(CliTest, ConfigSetRefusesASettingsLinkToWhatIsNotAFile) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No run has created the settings folder yet, and the link needs a parent folder to stand in.
  fs::create_directories(fs::path(SettingsFile()).parent_path());
  fs::create_symlink(fifo, SettingsFile());
  const auto before = NamesIn(folder_);
  ProgramResult result = Run({"config", "set", "Volume", "12"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(CountOf(result.err, "songvane: error:"), 1u) << result.err;
  EXPECT_NE(result.err.find(fifo), std::string::npos) << result.err;
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
  // Two things must survive: the link as a link and the FIFO as a FIFO. A rename over either path
  // would turn it into a regular file.
  EXPECT_TRUE(fs::is_symlink(SettingsFile()));
  EXPECT_EQ(NamesIn(folder_), before);
}

TEST_F(CliTest, ACorruptSettingsFileGivesDefaultsForWhatIsWrongWithOneWarning) {
  fs::create_directories(fs::path(SettingsFile()).parent_path());
  // Volume 640 is above the limit of 64, "soon" is not a number and the last line is not a setting
  // at all, but MixRate is valid. The valid value must be kept, and the three faults together may
  // cause one warning line, not three.
  std::ofstream(SettingsFile()) << "[Playback]\nVolume=640\nMixRate=44100\nFadeoutTime=soon\n"
                                << "\x01\x02 binary junk\n";
  ProgramResult list = Run({"config", "list"});
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("Volume=64\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("FadeoutTime=1000\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("MixRate=44100\n"), std::string::npos) << list.out;
  EXPECT_EQ(CountOf(list.err, "\n"), 1u) << list.err;
  EXPECT_NE(list.err.find("songvane: warning:"), std::string::npos) << list.err;

  // A render runs on the same defaults, with the same one warning.
  const std::string song = WriteSong("song.xm", 2);
  ProgramResult render = Run({"render", song, "-o", Path("song.wav")});
  EXPECT_EQ(render.exitCode, 0);
  EXPECT_EQ(CountOf(render.err, "songvane: warning:"), 1u) << render.err;
}

// Whether `text` holds a control character other than the line break: what would let
// a module or a settings file drive the terminal.
bool HasControlCharacters(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // char may be signed, in which case a byte such as 0xC2 would be negative, count as less than
    // 0x20 and be reported wrongly.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return true;
  }
  return false;
}

// Text from a module or a settings file reaches the terminal with its control
// characters escaped (a title cannot colour the terminal); JSON keeps it exact.
TEST_F(CliTest, UntrustedTextReachesTheTerminalEscapedAndJsonExact) {
  fixtures::Song song = fixtures::ShortSong(2, 16, 3, 250);
  song.title = "\x1b[31mred\x07";
  song.instruments[0].name = "bell\x07\x1b]0;x";
  const std::string path = Path("odd.xm");
  ASSERT_TRUE(fixtures::WriteFile(path, Format::kXm, song));
  fs::create_directories(fs::path(SettingsFile()).parent_path());
  // Puts escape sequences in both a value and a key name, since a warning may quote either. The
  // bytes C2 9B are the UTF-8 form of U+009B, a single character that some terminals treat like
  // ESC [.
  std::ofstream(SettingsFile()) << "[Playback]\nVolume=\x1b[2J\x9b\xc2\x9b\n\x1b[41mkey=1\n";

  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  const std::vector<Row> rows = {
      // First: a run that plays saves its load folder, which rewrites the file clean.
      {"config list", {"config", "list"}, {}},
      {"info", {"info", path}, {}},
      {"play, a line per position", {"play", "--silent", "--duration", "1", path}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProgramResult result = Run(row.args, "", row.env);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(HasControlCharacters(result.out)) << result.out;
    EXPECT_FALSE(HasControlCharacters(result.err)) << result.err;
    // Caret notation for ESC. Its presence shows that the text was escaped and not just dropped.
    // Both streams are joined because the text may turn up on either one.
    EXPECT_NE((result.out + result.err).find("^["), std::string::npos);
  }
  ProgramResult info = Run({"info", path});
  // Caret notation adds 0x40 to the control byte: ESC, 0x1B, becomes 0x5B, "[", and BEL, 0x07,
  // becomes 0x47, "G".
  EXPECT_NE(info.out.find("^[[31mred^G"), std::string::npos) << info.out;

  ProgramResult json = Run({"info", "--json", path});
  ASSERT_EQ(json.exitCode, 0);
  const auto parsed = nlohmann::json::parse(json.out);
  EXPECT_EQ(parsed[0]["title"], "\x1b[31mred\x07");
}

// --- the command line itself ------------------------------------------------------------

TEST_F(CliTest, UsageErrorsHelpAndVersionHaveTheirExitCodes) {
  struct Row {
    std::vector<std::string> args;
    int exitCode;
    const char* inOut;
  };
  // Calls that ask for help or the version exit with 0, and wrong usage exits with 2. The "nan"
  // row matters because NaN makes every ordered comparison false, so a plain test for less than
  // zero would let it through.
  const std::vector<Row> rows = {
      {{"--version"}, 0, "songvane "},
      {{"--help"}, 0, "Exit codes"},
      {{"play", "--help"}, 0, "--no-fallback"},
      {{"info", "--help"}, 0, "--json"},
      {{"render", "--help"}, 0, "--output"},
      {{"config", "--help"}, 0, "Keys:"},
      {{"automation", "--help"}, 0, "JSON-RPC"},
      {{}, 2, ""},
      {{"dance"}, 2, ""},
      {{"play"}, 2, ""},
      {{"play", "--duration", "-1", "x.xm"}, 2, ""},
      {{"play", "--duration", "nan", "x.xm"}, 2, ""},
      {{"render", "x.xm"}, 2, ""},
      {{"info", "--bogus", "x.xm"}, 2, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    ProgramResult result = Run(row.args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    EXPECT_NE(result.out.find(row.inOut), std::string::npos) << result.out;
    if (row.exitCode == 2) {
      EXPECT_FALSE(result.err.empty());
    }
  }
}

// --- automation -------------------------------------------------------------------------

// Every program of the project answers --help on stdout with exit 0 and does nothing
// else (the demo writer once wrote a song named "--help").
TEST_F(CliTest, EveryProgramAnswersHelp) {
  struct Row {
    const char* program;
    bool required;  // built with these tests; the others only in some configurations
  };
  const std::vector<Row> rows = {
      {"songvane", true},
      {"songvane-automation", true},
      {"songvane-idl", true},
      {"songvane_make_demo", true},
      {"songvane_device_host", true},
      {"songvane-embed", false},
      {"songvane_write_song", false},
      {"songvane_write_songs", false},
      {"songvane_soak", false},
      {"cli_vs_openmpt123", false},
      {"songvane-qt", false},
  };
  const fs::path work = folder_ / "cwd";
  fs::create_directories(work);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    const std::string program = std::string(SONGVANE_BIN_DIR) + "/" + row.program;
    // A missing program is a failure only if it is marked as required. The others are skipped
    // where the configuration did not build them.
    if (!fs::exists(program)) {
      EXPECT_FALSE(row.required) << "not built";
      continue;
    }
    // Run from an empty folder, so that any file the program writes shows.
    const std::string command = "cd '" + work.string() + "' && exec '" + program + "' --help";
    ProgramResult result =
        testing::RunProgram("/bin/sh", {"-c", command}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Leaving out the first letter accepts both "Usage" and "usage".
    EXPECT_TRUE(result.out.find("sage") != std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_empty(work)) << "it wrote a file";
    // The folder is emptied and made again, so a file written by one program is not blamed on the
    // next.
    fs::remove_all(work);
    fs::create_directories(work);
  }
}

TEST_F(CliTest, TheAutomationBridgeAnswersAShortSession) {
  fixtures::Song song = fixtures::ShortSong(2, 16);
  song.title = "Bridge Song";
  const std::string path = Path("bridge.xm");
  ASSERT_TRUE(fixtures::WriteFile(path, Format::kXm, song));
  // One JSON-RPC message a line. The path goes in without escaping, so it must hold no quote or
  // backslash. The last line is broken on purpose, and the end of the input closes the session,
  // which should still exit with 0.
  const std::string session =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"AutoPlay\",\"params\":[false],\"put\":true}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"Load\",\"params\":[\"" +
      path +
      "\"]}\n"
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"Title\"}\n"
      "not json\n";
  ProgramResult result = Run({"automation", "--silent"}, session);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::map<int, nlohmann::json> replies;
  bool sawParseError = false;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    // With exceptions turned off, parse returns a discarded value for bad input, so the assertion
    // below can show the offending line.
    auto message = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(message.is_discarded()) << line;
    // Replies are filed by id, so their order does not matter and messages without a numeric id
    // are passed over. JSON-RPC gives a parse error a null id, so it is recognized by its code,
    // -32700, instead.
    if (message.contains("id") && message["id"].is_number()) replies[message["id"]] = message;
    if (message.contains("error") && message["error"]["code"] == -32700) sawParseError = true;
  }
  // Checked before the lookups because operator[] on a map would create an empty entry for a reply
  // that did not come.
  ASSERT_TRUE(replies.count(2) && replies.count(3)) << result.out;
  EXPECT_EQ(replies[2]["result"], true);
  EXPECT_EQ(replies[3]["result"], "Bridge Song");
  EXPECT_TRUE(sawParseError) << result.out;
}

}  // namespace
}  // namespace songvane
