// The settings file: what a bad file gives, what survives a round trip, and that a
// failed write leaves the old file whole.
#include "companions/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace songvane::companions {
namespace {

namespace fs = std::filesystem;

// An unopenable file reads as an empty string, just like an empty one, so callers compare the
// result with text they know is not empty. Binary mode keeps the bytes exactly as stored.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns one fresh folder per object, so tests and table rows cannot see each other's files;
// everything put into it goes when the object does.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-settings-XXXXXX").string();
    // mkdtemp overwrites the X's in place, which is why the pattern is a writable string of its
    // own and not a literal.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  size_t EntryCount() const {
    // Counts direct entries only: a link is one entry whatever it points to, and the contents of a
    // subfolder are not included.
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), {}));
  }

 private:
  fs::path path_;
};

// Binary junk with NUL bytes in front of a good line.
constexpr char kBinaryJunk[] =
    "\x7f"
    "ELF\x01\x01\0\0junk\nVolume=12\n";

TEST(SettingsFileRead, BadValuesTakeTheirDefaultsAndAreEachReported) {
  struct Row {
    std::string text;
    // A pointer to member lets one table check different fields; the loop applies it to the parsed
    // settings.
    int32_t Settings::*member;
    int32_t expected;
    size_t problems;
  };
  const Settings defaults;
  // Rows sit next to each other to mark limits: MixRate 0 is accepted but 7999 is not, and
  // 4410048000 is beyond the int32_t maximum of 2147483647. An indented line after Volume=10
  // spoils that value, whereas a repeated key is no problem and the last one wins. Volume=12
  // counts even without a section header. The junk row passes an explicit length because a string
  // built from the pointer alone would end at the first NUL; the minus one drops the literal's own
  // terminator.
  const std::vector<Row> rows = {
      {"[Playback]\nVolume=40\n", &Settings::Volume, 40, 0},
      {"[Playback]\nVolume=99\n", &Settings::Volume, defaults.Volume, 1},
      {"[Playback]\nVolume=-1\n", &Settings::Volume, defaults.Volume, 1},
      {"[Playback]\nMixRate=abc\n", &Settings::MixRate, defaults.MixRate, 1},
      {"[Playback]\nMixRate=0\n", &Settings::MixRate, 0, 0},
      {"[Playback]\nMixRate=7999\n", &Settings::MixRate, defaults.MixRate, 1},
      {"[Playback]\nMixRate=4410048000\n", &Settings::MixRate, defaults.MixRate, 1},
      {"[Playback]\nMixRate=44100 Hz\n", &Settings::MixRate, defaults.MixRate, 1},
      {"[Playback]\nMixRate= 44100 \n", &Settings::MixRate, 44100, 0},
      {"[Playback]\nFadeoutTime=\n", &Settings::FadeoutTime, defaults.FadeoutTime, 1},
      {"[Playback]\nMixBufLen=5\n", &Settings::MixBufLen, defaults.MixBufLen, 1},
      {"[Playback]\nOutputMode=7\n", &Settings::OutputMode, defaults.OutputMode, 1},
      {"[Playback]\nOutputMode=2\n", &Settings::OutputMode, 2, 0},
      {"[Playback]\nVolume=10\n  20\n", &Settings::Volume, defaults.Volume, 1},
      {"[Playback]\nVolume=10\nVolume=20\n", &Settings::Volume, 20, 0},
      {"[Playback]\nVolumen=10\n", &Settings::Volume, defaults.Volume, 1},
      {"garbage line\nVolume=12\n", &Settings::Volume, 12, 1},
      {std::string(kBinaryJunk, sizeof kBinaryJunk - 1), &Settings::Volume, 12, 1},
      {"[Playback\nVolume=12\n", &Settings::Volume, 12, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    ReadResult read = ParseSettings(row.text);
    EXPECT_EQ(read.settings.*row.member, row.expected);
    EXPECT_EQ(read.problems.size(), row.problems) << ::testing::PrintToString(read.problems);
  }
}

TEST(SettingsFileRead, GoodValuesNextToBadOnesAreKept) {
  // The good FadeoutTime stands between two bad values, so parsing has to carry on past the first
  // problem and still report the second.
  ReadResult read = ParseSettings("[Playback]\nVolume=200\nFadeoutTime=250\nMixRate=x\n");
  EXPECT_EQ(read.settings.Volume, Settings().Volume);
  EXPECT_EQ(read.settings.MixRate, Settings().MixRate);
  EXPECT_EQ(read.settings.FadeoutTime, 250);
  EXPECT_EQ(read.problems.size(), 2u);
}

TEST(SettingsFileRead, WhatCannotBeAFileOfSettingsGivesDefaultsWithOneProblem) {
  TempFolder folder;
  // A missing file is the normal first run: no problem at all.
  ReadResult missing = ReadSettingsFile((folder.path() / "none.conf").string());
  EXPECT_EQ(missing.settings, Settings());
  EXPECT_TRUE(missing.problems.empty());

  fs::create_directory(folder.path() / "dir.conf");
  ASSERT_EQ(::mkfifo((folder.path() / "fifo.conf").c_str(), 0600), 0);
  {
    // The inner scope closes the stream, so all 2097152 bytes are flushed before the file is read.
    std::ofstream big(folder.path() / "big.conf", std::ios::binary);
    big << std::string(2 << 20, 'x');
  }
  for (const char* name : {"dir.conf", "fifo.conf", "big.conf"}) {
    SCOPED_TRACE(name);
    // The FIFO has no writer: a blocking open would hang here.
    ReadResult read = ReadSettingsFile((folder.path() / name).string());
    EXPECT_EQ(read.settings, Settings());
    // Exactly one problem means the file is turned down as a whole, not line by line.
    EXPECT_EQ(read.problems.size(), 1u);
  }
}

TEST(SettingsFileFormat, PathsSurviveTheRoundTripWhateverTheyHold) {
  const std::string longName(170, 'a');
  // Each path holds something a settings syntax could take for its own: outer blanks, comment
  // signs, line breaks, or %41, which must not come back as a decoded character. The long ones
  // test blanks deep inside a value: the row of b's and c's has them at offsets 150, 300 and 301.
  const std::vector<std::string> paths = {
      "/music/plain/",
      "/music/My Music/",
      "  /leading and trailing blanks/  ",
      "/semi;colon ;and #hash/",
      "/percent%41 and 100%/",
      "/line\nbreak/and\ttab/",
      "/" + longName + " " + longName + "/" + std::string(300, ' ') + "/end/",
      "/" + std::string(149, 'b') + " /" + std::string(148, 'c') + "  x/",
      "/ünïcødé/♫/",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    Settings settings;
    settings.LoadPath = path;
    // The same path is also stored as a list item, with a second item after it, so a path that
    // broke the list apart would show up here.
    settings.Folders = {path, "/second/"};
    settings.Volume = 33;
    std::string text = FormatSettings(settings);
    ReadResult read = ParseSettings(text);
    EXPECT_TRUE(read.problems.empty()) << ::testing::PrintToString(read.problems);
    // Compares the whole struct, so fields left at their defaults must survive as well.
    EXPECT_EQ(read.settings, settings);
  }
}

// One way for a write to fail: a single call is replaced and the others stay real, so the steps
// before it truly happen on disk.
struct WriteFault {
  const char* step;
  FileSystemCalls calls;
};

std::vector<WriteFault> WriteFaults() {
  std::vector<WriteFault> faults;
  {
    // The disk fills up after part of the new text is written.
    FileSystemCalls calls = FileSystemCalls::Real();
    // The counter is shared by every copy of the callable, so the count holds however often the
    // calls are copied on their way to the writer.
    auto calls_made = std::make_shared<int>(0);
    calls.write = [calls_made](int fd, const void* data, unsigned long size) -> long {
      // The first call is a genuine short write: of 5000 bytes, 2500 land and 2500 is returned.
      // The writer has to notice this and call again, and that call meets the full disk.
      if ((*calls_made)++ == 0) return ::write(fd, data, size / 2);
      errno = ENOSPC;
      return -1;
    };
    faults.push_back({"write", calls});
  }
  {
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.fsync = [](int) {
      errno = EIO;
      return -1;
    };
    faults.push_back({"fsync", calls});
  }
  {
    FileSystemCalls calls = FileSystemCalls::Real();
    // Here the new text has been written in full, so the finished temporary file is what must be
    // cleaned up.
    calls.rename = [](const char*, const char*) {
      errno = EXDEV;
      return -1;
    };
    faults.push_back({"rename", calls});
  }
  return faults;
}

TEST(SettingsFileWrite, AFailingStepLeavesTheOldFileWholeAndNoTemporaryFile) {
  for (auto& fault : WriteFaults()) {
    SCOPED_TRACE(fault.step);
    TempFolder folder;
    const fs::path path = folder.path() / "songvane.conf";
    Settings old;
    old.Volume = 12;
    ASSERT_TRUE(WriteFileAtomically(path.string(), FormatSettings(old)).ok);
    const std::string before = ReadAll(path);

    Settings next;
    next.Volume = 50;
    // Makes the new text far longer than the old, so even a partial overwrite would show in the
    // comparison.
    next.LoadPath = std::string(5000, 'p');
    WriteResult result = WriteFileAtomically(path.string(), FormatSettings(next), fault.calls);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(ReadAll(path), before);
    // The one entry is songvane.conf itself; a leftover temporary file would make it two.
    EXPECT_EQ(folder.EntryCount(), 1u);
  }
}

TEST(SettingsFileWrite, CreatesTheFolderKeepsTheModeAndWritesThroughALink) {
  TempFolder folder;
  const fs::path path = folder.path() / "a" / "b" / "songvane.conf";
  WriteResult first = WriteFileAtomically(path.string(), "one\n");
  ASSERT_TRUE(first.ok) << first.error;
  // The stamp returned by the write must equal one taken from the file afterwards, or a caller
  // comparing stamps would take its own write for an outside change.
  EXPECT_EQ(first.stamp, StampOf(path.string()));

  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(WriteFileAtomically(path.string(), "two\n").ok);
  EXPECT_EQ(ReadAll(path), "two\n");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  const fs::path link = folder.path() / "link.conf";
  fs::create_symlink(path, link);
  ASSERT_TRUE(WriteFileAtomically(link.string(), "three\n").ok);
  // is_symlink looks at the link itself: a rename onto the link's own path would have turned it
  // into a regular file and left the target at "two".
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(path), "three\n");
}

// A link whose target is not a regular file (a device, a FIFO, a folder) is refused
// before anything is written: the target stays what it was and no temporary file
// appears beside it. (A device is stood in for by a FIFO, which the rename would replace
// the same way.)
TEST(SettingsFileWrite, RefusesALinkToWhatIsNotARegularFile) {
  TempFolder folder;
  const fs::path fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path dir = folder.path() / "dir";
  fs::create_directory(dir);
  // A relative target resolves against the folder holding the link, not the working directory.
  // With the chain below, the last hop to the FIFO is three links away from songvane.conf.
  fs::create_symlink("fifo", folder.path() / "relative-link");
  fs::create_symlink(folder.path() / "relative-link", folder.path() / "chain");
  struct Row {
    const char* what;
    fs::path target;
    fs::file_type type;
  };
  const std::vector<Row> rows = {
      {"a link to a FIFO", fifo, fs::file_type::fifo},
      {"a relative link to a FIFO", folder.path() / "relative-link", fs::file_type::fifo},
      {"a chain of links to a FIFO", folder.path() / "chain", fs::file_type::fifo},
      {"a link to a folder", dir, fs::file_type::directory},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path link = folder.path() / "songvane.conf";
    fs::create_symlink(row.target, link);
    // Taken after the link is made, so any later difference comes from the write.
    const size_t entries = folder.EntryCount();
    WriteResult result = WriteFileAtomically(link.string(), "Volume=1\n");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("not a regular file"), std::string::npos) << result.error;
    // status follows links, so this checks the target's type, while the next line checks the link.
    EXPECT_EQ(fs::status(link).type(), row.type);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(folder.EntryCount(), entries);
    // EntryCount does not look into subfolders, so a file left inside the target folder is caught
    // here.
    EXPECT_TRUE(fs::is_empty(dir));
    // Removes only the link, not its target; the next row needs the name free, as create_symlink
    // throws if it exists.
    fs::remove(link);
  }
  // A FIFO in the file's own place is refused the same way.
  EXPECT_FALSE(WriteFileAtomically(fifo.string(), "Volume=1\n").ok);
  EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);

  // A link to what does not exist yet is written through: the target is created.
  const fs::path dangling = folder.path() / "dangling.conf";
  fs::create_symlink("made-later.conf", dangling);
  ASSERT_TRUE(WriteFileAtomically(dangling.string(), "four\n").ok);
  EXPECT_TRUE(fs::is_symlink(dangling));
  EXPECT_EQ(ReadAll(folder.path() / "made-later.conf"), "four\n");
}

TEST(SettingsFilePath, FollowsXdgConfigHomeWhenItIsAbsolute) {
  const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv below may invalidate the pointer from getenv; afterwards savedXdg only
  // tells whether the variable was set.
  const std::string saved = savedXdg ? savedXdg : "";
  struct Row {
    const char* xdg;
    std::string expected;
  };
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // A trailing slash must not be doubled, and a relative or empty value counts as unset, falling
  // back to .config under HOME.
  const std::vector<Row> rows = {
      {"/x/conf", "/x/conf/songvane/songvane.conf"},
      {"/x/conf/", "/x/conf/songvane/songvane.conf"},
      {"relative/conf", home + "/.config/songvane/songvane.conf"},
      {"", home + "/.config/songvane/songvane.conf"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xdg);
    ::setenv("XDG_CONFIG_HOME", row.xdg, 1);
    EXPECT_EQ(DefaultSettingsPath(), row.expected);
  }
  // The environment belongs to the whole process, so later tests would see the last row's value. A
  // variable that was unset is removed again, not left empty.
  if (savedXdg)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace songvane::companions
