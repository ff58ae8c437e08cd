// Where `songvane render` writes and what it leaves when it cannot: folders it makes,
// names as long as the file system takes, the signals that end it, a closed pipe, a
// full disk and a folder link repointed midway. Every case runs twice: on the file
// system as it is, and through a shim (LD_PRELOAD) that takes away the rename that never
// replaces and unnamed temporary files, as some network and FUSE file systems do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_program.h"
#include "fixtures/module_writer.h"

#ifndef SONGVANE_CLI
#error "SONGVANE_CLI must name the songvane program"
#endif
#ifndef SONGVANE_NO_REPLACE_SHIM
#error "SONGVANE_NO_REPLACE_SHIM must name the shim library"
#endif

namespace songvane {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;

// Whether the run goes through the shim.
enum class FileSystemKind { kAsItIs, kWithoutNoReplace };

// gtest appends this string to each test name, so it must differ per value and hold only letters,
// digits and underscores.
std::string KindName(const ::testing::TestParamInfo<FileSystemKind>& info) {
  return info.param == FileSystemKind::kAsItIs ? "AsItIs" : "WithoutNoReplaceRename";
}

// Each test gets its own temporary folder, with one short song in it, and the destructor deletes
// the folder. The program under test runs as a separate process, so tests judge it by exit code,
// output text and the files it leaves.
class RenderOutputsTest : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  RenderOutputsTest() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string rather than
    // a literal. The result points into that string and is copied into folder_ before the string
    // goes away.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-outputs-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    fs::create_directories(folder_ / "config");
    song_ = Path("song.xm");
    EXPECT_TRUE(fixtures::WriteShortSong(song_, 4, 16, 3, 125, fixtures::Format::kXm));
  }
  ~RenderOutputsTest() override { fs::remove_all(folder_); }

  std::map<std::string, std::string> Environment() const {
    // Pointing the configuration folder into the test folder keeps the settings of whoever runs
    // the tests out of the results.
    std::map<std::string, std::string> env = {{"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                              {"NO_COLOR", "1"}};
    // The loader reads this variable when a program starts, so the shim acts on the started
    // process and not on the test itself. Through Shell it also covers /bin/sh and the commands
    // that it runs.
    if (GetParam() == FileSystemKind::kWithoutNoReplace)
      env["LD_PRELOAD"] = SONGVANE_NO_REPLACE_SHIM;
    return env;
  }
  ProgramResult Run(const std::vector<std::string>& args) {
    return testing::RunProgram(SONGVANE_CLI, args, Environment());
  }
  // A shell line in the test folder, with $SONGVANE naming the program.
  ProgramResult Shell(const std::string& line) {
    auto env = Environment();
    env["SONGVANE"] = SONGVANE_CLI;
    // The argument after the command text becomes $0, so the folder's path reaches the shell
    // without being pasted into the line and needs no escaping there.
    return testing::RunProgram("/bin/sh", {"-c", "cd \"$0\" && " + line, folder_.string()}, env);
  }
  // Starts a render whose output nobody reads; its process id.
  pid_t Start(const std::vector<std::string>& args) {
    // The child of the fork works on its own copy of memory, so the setenv calls there leave the
    // test process unchanged. If execv fails, _exit ends the child with 127 without running the
    // exit handlers it inherited from the test.
    const auto env = Environment();
    pid_t pid = ::fork();
    if (pid == 0) {
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      // By convention the first entry is the program itself. execv takes non-const pointers but
      // does not write through them, which is why the casts are acceptable.
      std::vector<char*> argv{const_cast<char*>(SONGVANE_CLI)};
      for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      // execv finds the end of the list by this null pointer.
      argv.push_back(nullptr);
      ::execv(SONGVANE_CLI, argv.data());
      ::_exit(127);
    }
    return pid;
  }
  // Blocks until the process ends and reaps it. Death by a signal is reported the way a shell does
  // it, so a process killed by SIGTERM (15) gives 143, the same value as one that exits with 143
  // itself.
  static int ExitCodeOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Left-over temporary files anywhere under the test folder.
  std::vector<std::string> LeftOver() const {
    std::vector<std::string> names;
    // The search is recursive because outputs also go to subfolders. The match is on the file name
    // alone, so a folder further up the path cannot cause a hit.
    for (const auto& entry : fs::recursive_directory_iterator(folder_))
      if (entry.path().filename().string().find(".part") != std::string::npos)
        names.push_back(entry.path().string());
    return names;
  }

  fs::path folder_;
  std::string song_;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, RenderOutputsTest,
                         ::testing::Values(FileSystemKind::kAsItIs,
                                           FileSystemKind::kWithoutNoReplace),
                         KindName);

// Until `pid` has a file open in `folder` (the render's output is being written).
bool WaitForFileOpenIn(pid_t pid, const fs::path& folder, double seconds) {
  // Polls the process's open descriptors instead of listing the folder, because an unnamed
  // temporary file has no directory entry but still shows up as a link under /proc. Those links
  // hold resolved paths, so the folder must be given without symbolic links in it.
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The closing slash keeps a sibling such as "output" from matching when the folder is "out".
  const std::string prefix = folder.string() + "/";
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ignored;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
      // A descriptor may be closed between the listing and this read. The path is then empty and
      // simply does not match.
      std::error_code unreadable;
      const std::string target = fs::read_symlink(fd.path(), unreadable).string();
      if (target.rfind(prefix, 0) == 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_P(RenderOutputsTest, OutputsLandWhereTheyAreNamedAndNothingElseStays) {
  // 255 bytes is the usual Linux limit for one file name, so a temporary name made by adding a
  // suffix to this one would be refused.
  const std::string longName = std::string(251, 'n') + ".wav";  // 255 bytes
  const std::string other = Path("other.xm");
  ASSERT_TRUE(fixtures::WriteShortSong(other, 2, 16, 3, 125, fixtures::Format::kXm));
  // The rows run in order in one shared folder, so a file made by one row is still there for the
  // next ones.
  struct Row {
    const char* what;
    std::function<void()> before;
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> written;  // non-empty audio files afterwards
  };
  const std::vector<Row> rows = {
      {"-O makes its folder and the parents",
       nullptr,
       {"render", song_, "-O", Path("made/a/b"), "--format", "flac"},
       0,
       {"made/a/b/song.flac"}},
      {"-o with {name} makes its folder",
       nullptr,
       {"render", song_, other, "-o", Path("pattern/x/{name}.wav")},
       0,
       {"pattern/x/song.wav", "pattern/x/other.wav"}},
      {"a name of 255 bytes", nullptr, {"render", song_, "-o", Path(longName)}, 0, {longName}},
      {"a name of 255 bytes replaced with --force",
       [&] { std::ofstream(Path(longName)) << "old"; },
       {"render", song_, "-o", Path(longName), "--force"},
       0,
       {longName}},
      {"an existing output is kept without --force",
       [&] { std::ofstream(Path("kept.wav")) << "old"; },
       {"render", song_, "-o", Path("kept.wav")},
       1,
       {}},
      {"a plain -o does not make folders",
       nullptr,
       {"render", song_, "-o", Path("none/out.wav")},
       1,
       {}},
      {"-O under a file", nullptr, {"render", song_, "-O", song_ + "/x"}, 1, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.before) row.before();
    ProgramResult result = Run(row.args);
    EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
    for (const auto& name : row.written) {
      EXPECT_TRUE(fs::is_regular_file(folder_ / name)) << name << "\n" << result.err;
      // file_size throws for a missing file, so the size is checked only once the file is known to
      // exist. The bound of 1000 bytes also proves that the 3-byte "old" was replaced in the
      // --force row.
      if (fs::is_regular_file(folder_ / name)) {
        EXPECT_GT(fs::file_size(folder_ / name), 1000u);
      }
    }
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();
    // A failing render must explain itself in exactly one line.
    if (row.exitCode != 0) {
      EXPECT_EQ(testing::CountOf(result.err, "\n"), 1u) << result.err;
    }
  }
  // Looks at what the refused rows left behind: the existing file has its old content, and the
  // missing folder was not created.
  std::ifstream kept(Path("kept.wav"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "old");
  EXPECT_FALSE(fs::exists(Path("none")));
}

TEST_P(RenderOutputsTest, OnlyALiteralDashIsStandardOutput) {
  // With this input {name} expands to "-", which must then be an ordinary file name and not a
  // request for standard output.
  fs::copy_file(song_, Path("-.xm"));
  // The bare -- ends the options, so that "-.xm" is taken as an input file.
  ProgramResult result = Shell("\"$SONGVANE\" render -o '{name}' --format raw -- -.xm");
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(result.out.empty()) << result.out.size() << " bytes on standard output";
  EXPECT_TRUE(fs::is_regular_file(Path("-")));
  EXPECT_GT(fs::file_size(Path("-")), 1000u);
}

TEST_P(RenderOutputsTest, EachEndingSignalGivesItsExitCodeAndLeavesNothing) {
  struct Row {
    int signal;
    int exitCode;
  };
  // Each code is 128 plus the signal number, for example 128 + 1 = 129 for SIGHUP.
  const std::vector<Row> rows = {{SIGHUP, 129}, {SIGINT, 130}, {SIGQUIT, 131}, {SIGTERM, 143}};
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  for (const auto& row : rows) {
    SCOPED_TRACE(::strsignal(row.signal));
    // About 25 minutes of music: caught long before its end.
    pid_t pid = Start({"render", "--repeat", "400", "-O", out.string(), song_});
    // Signalling before the output is open would prove nothing about cleaning up.
    ASSERT_TRUE(WaitForFileOpenIn(pid, out, 20));
    ::kill(pid, row.signal);
    EXPECT_EQ(ExitCodeOf(pid), row.exitCode);
    EXPECT_TRUE(fs::is_empty(out)) << fs::directory_iterator(out)->path();
    // A fresh folder keeps anything left after one signal from failing the rows that follow.
    fs::remove_all(out);
    fs::create_directories(out);
  }
}

TEST_P(RenderOutputsTest, AClosedPipeIsABrokenPipeInEveryFormat) {
  for (const char* format : {"raw", "wav", "flac"}) {
    SCOPED_TRACE(format);
    // The reader is gone before (or soon after) the first byte is written.
    ProgramResult piped =
        Shell("{ \"$SONGVANE\" render song.xm -o - --format " + std::string(format) +
              " 2>err; echo $? >code; } | true; cat err code");
    // true exits without reading, and the pipeline's own status would be that of true, so the
    // render's message and exit code travel through files.
    EXPECT_NE(piped.out.find("cannot write standard output: Broken pipe"), std::string::npos)
        << piped.out;
    // The code stands alone on the line after the message. Death by SIGPIPE (13) would have put
    // 141 there, so the program has to survive the signal and report the write error.
    EXPECT_NE(piped.out.find("\n1\n"), std::string::npos) << piped.out;
  }
}

TEST_P(RenderOutputsTest, AFolderLinkRepointedMidwayDoesNotMoveTheOutput) {
  fs::create_directories(folder_ / "first");
  fs::create_directories(folder_ / "second");
  fs::create_directory_symlink(folder_ / "first", folder_ / "link");
  pid_t pid =
      Start({"render", "--repeat", "100", "--format", "flac", "-o", Path("link/song.flac"), song_});
  // Waits on the real folder, not the link, since the open file is listed under its resolved path.
  // Only from then on is the render committed to "first".
  ASSERT_TRUE(WaitForFileOpenIn(pid, folder_ / "first", 20));
  fs::remove(folder_ / "link");
  fs::create_directory_symlink(folder_ / "second", folder_ / "link");
  EXPECT_EQ(ExitCodeOf(pid), 0);
  EXPECT_TRUE(fs::is_regular_file(folder_ / "first" / "song.flac"));
  // Finishing by looking up the link's path again would have put the song here.
  EXPECT_TRUE(fs::is_empty(folder_ / "second"));
  EXPECT_TRUE(LeftOver().empty());
}

TEST_P(RenderOutputsTest, AFullDiskFailsTheRenderAndLeavesNothing) {
  const fs::path small = folder_ / "small";
  fs::create_directories(small);
  // Mounting needs privileges that ordinary test runs often lack, hence the skip. The 64 KiB limit
  // is what the render is meant to run into.
  if (::mount("songvane-test", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  ProgramResult result = Run({"render", song_, "-o", (small / "out.wav").string()});
  // These checks do not end the test when they fail, so the unmount below is still reached and the
  // fixture can delete the folder.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_empty(small));
  ::umount(small.c_str());
}

}  // namespace
}  // namespace songvane
