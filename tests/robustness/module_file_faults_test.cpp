// A module file deleted, truncated or replaced while it plays (real engine, silent
// output): the song plays on from memory, the control's commands keep working, and
// loading the path again sees what is on disk now.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "robustness/robustness_fixture.h"

namespace songvane::robustness {
namespace {

// What the second Load of the same path must do once the file has changed; kEither is for damage
// that may or may not leave a loadable module.
enum class Reload { kFails, kLoadsTheNewSong, kEither };

struct FileFaultRow {
  const char* what;
  // Runs while the song plays. The first argument is the file being played, the second another
  // module in the same folder, which only the replacing row uses.
  std::function<void(const std::string& path, const std::string& other)> change;
  Reload reload;
};

// Returns void because ASSERT_EQ leaves the function with a plain return on failure.
void CutTo(const std::string& path, off_t length) {
  ASSERT_EQ(::truncate(path.c_str(), length), 0);
}

// Writes through the existing inode, so a reader that still held the file open or mapped would see
// the junk; a rename would leave such a reader on the old data.
void OverwriteInPlace(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const std::string junk(3000, '\x5a');
  ASSERT_EQ(::write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  ::close(fd);
}

const std::vector<FileFaultRow> kFileFaults = {
    {"deleted", [](const std::string& p, const std::string&) { ASSERT_EQ(::unlink(p.c_str()), 0); },
     Reload::kFails},
    {"truncated to nothing", [](const std::string& p, const std::string&) { CutTo(p, 0); },
     Reload::kFails},
    {"cut in half",
     [](const std::string& p, const std::string&) {
       std::FILE* f = std::fopen(p.c_str(), "rb");
       ASSERT_NE(f, nullptr);
       std::fseek(f, 0, SEEK_END);
       const long size = std::ftell(f);
       std::fclose(f);
       CutTo(p, size / 2);
     },
     Reload::kEither},  // a truncated module may still load: what survives plays
    {"replaced by another song",
     [](const std::string& p, const std::string& other) {
       // Both files sit in one folder, so rename swaps the directory entry in a single step. The
       // path still ends in .xm but now holds an IT module, so the reload passes only if the
       // extension does not decide the format.
       ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
     },
     Reload::kLoadsTheNewSong},
    {"overwritten in place with junk",
     [](const std::string& p, const std::string&) { OverwriteInPlace(p); }, Reload::kFails},
};

TEST(ModuleFileFaults, PlayingSongSurvivesItsFileChanging) {
  ScopedEngineLibrary engine("");  // the real engine beside the core library
  for (const auto& row : kFileFaults) {
    SCOPED_TRACE(row.what);
    // Fresh for each row, as the faults spoil the files. Declared before the harness, so the
    // player is gone before the folder is removed.
    TempFolder folder;
    const std::string path = folder.File("playing.xm");
    const std::string other = folder.File("other.it");
    // Eight positions of 4 rows at speed 3: about a quarter second each.
    fixtures::Song song = fixtures::ShortSong(8, 4);
    song.title = "first song";
    ASSERT_TRUE(fixtures::WriteFile(path, fixtures::Format::kXm, song));
    song.title = "second song";
    ASSERT_TRUE(fixtures::WriteFile(other, fixtures::Format::kIt, song));

    PlayerHarness harness(HeadlessSite::Clock::kReal);
    Player& p = harness.NewPlayer();
    ASSERT_TRUE(p.Load(path));
    ASSERT_TRUE(p.IsPlaying());
    harness.site->RunFor(300);
    // Taken from the running song, so the wait below needs only a change and no exact timing.
    const int32_t before = p.CurrentPosition();

    row.change(path, other);

    ASSERT_TRUE(harness.site->RunUntil([&] { return p.CurrentPosition() != before; }, 5000))
        << "the song stopped moving after its file changed";
    EXPECT_EQ(p.Title(), "first song");
    p.SetPosition(6);
    EXPECT_EQ(p.CurrentPosition(), 6);
    p.Pause();
    p.Play();
    EXPECT_TRUE(p.IsPlaying());
    p.StopPlay();
    EXPECT_EQ(p.CurrentPosition(), 0);
    p.CloseModule();
    // Must be empty here: a failing reload below expects exactly one message, which can then only
    // come from that second Load.
    EXPECT_TRUE(harness.messages->Texts().empty());

    const bool loaded = p.Load(path);
    switch (row.reload) {
      case Reload::kFails:
        EXPECT_FALSE(loaded);
        EXPECT_EQ(harness.messages->Texts(), std::vector<std::string>{LoadFailureText(path)});
        break;
      case Reload::kLoadsTheNewSong:
        EXPECT_TRUE(loaded);
        EXPECT_EQ(p.Title(), "second song");
        break;
      case Reload::kEither:
        EXPECT_EQ(p.IsLoaded(), loaded);
        break;
    }
  }
}

}  // namespace
}  // namespace songvane::robustness
