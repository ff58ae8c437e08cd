// Deleting moves the file to the desktop trash: files/ and info/ under the home trash
// or the volume's own trash, unique names, nothing overwritten, and a file that cannot
// be trashed stays where it is.
#include "companions/shell_trash.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>

#include <gmock/gmock.h>

#include "fileops/file_commands.h"
#include "fileops_fixture.h"
#include "songvane/standard_companions.h"

namespace songvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Pair;

// The tests call MoveToTrash, or the delete command that uses it, on real files below the
// fixture's root, then compare what lies on disk with the returned paths. Trash() names the home
// trash they expect below that root. Two tests mount a tmpfs as a second volume, where the trash
// must be found at the volume's top instead, and skip themselves where mounting is not allowed.
// The encoder that writes the Path line of an info file is checked directly at the end.
class ShellTrashTest : public FileOpsTest {
 protected:
  std::string Trash() const { return Path("data/Trash"); }
};

TEST_F(ShellTrashTest, FileGoesToTheHomeTrashWithItsInfo) {
  // The space, the percent sign and the é must stay as they are in the name under files/, but each
  // needs encoding in the Path line of the info file.
  const std::string source = Write("music/my song %1 é.xm", "module");
  companions::TrashResult result = companions::TrashShellFunc::MoveToTrash(source);
  ASSERT_TRUE(result.trashed) << result.error;
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(result.filesPath, Trash() + "/files/my song %1 é.xm");
  EXPECT_EQ(Read(result.filesPath), "module");
  EXPECT_EQ(result.infoPath, Trash() + "/info/my song %1 é.xm.trashinfo");
  const std::string info = *Read(result.infoPath);
  // The root is resolved with canonical first because the Path line is expected to hold the real
  // location, without links on the way. It is encoded apart from the rest so the test works
  // wherever the root lies.
  const std::string encodedRoot = companions::PercentEncodePath(fs::canonical(root_).string());
  // The deletion time changes from run to run, so only its form is matched here; the exact path is
  // checked next.
  EXPECT_THAT(info, MatchesRegex("\\[Trash Info\\]\nPath=.*\nDeletionDate="
                                 "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n"));
  // A space becomes %20 and the percent sign %25, so "%1" turns into "%251"; é is two bytes and
  // gives %C3%A9. The slash before the name stays.
  EXPECT_NE(info.find("Path=" + encodedRoot + "/music/my%20song%20%251%20%C3%A9.xm\n"),
            std::string::npos)
      << info;
}

// What a host without the internal headers (the Qt front) registers.
TEST_F(ShellTrashTest, ThePublicShellFunctionsDeleteIntoTheTrash) {
  const std::string source = Write("music/song.xm", "module");
  // ShellDelete gives no result to look at here, so the outcome is read from the disk.
  MakeTrashShellFunc()->ShellDelete(source);
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Read(Trash() + "/files/song.xm"), "module");
  EXPECT_TRUE(fs::exists(Trash() + "/info/song.xm.trashinfo"));
}

TEST_F(ShellTrashTest, SameNameTwiceGetsAUniqueNameAndOverwritesNothing) {
  // The first file keeps its name, song.xm. The second finds that taken and becomes song.2.xm,
  // with the number placed before the extension.
  ASSERT_TRUE(companions::TrashShellFunc::MoveToTrash(Write("a/song.xm", "first")).trashed);
  ASSERT_TRUE(companions::TrashShellFunc::MoveToTrash(Write("b/song.xm", "second")).trashed);
  // A stray file in files/ without info must not be replaced either.
  Write("data/Trash/files/song.3.xm", "stray");
  // The names song.xm and song.2.xm are taken in both folders and song.3.xm only in files/. A name
  // must be free in both, so the third file becomes song.4.xm.
  ASSERT_TRUE(companions::TrashShellFunc::MoveToTrash(Write("c/song.xm", "third")).trashed);
  // The list is exact: an info/song.3.xm.trashinfo left over from a rejected attempt would fail
  // here. Numbered names come first because '2' sorts before 'x'.
  EXPECT_THAT(FilesUnder("data/Trash"),
              ElementsAre("files/song.2.xm", "files/song.3.xm", "files/song.4.xm", "files/song.xm",
                          "info/song.2.xm.trashinfo", "info/song.4.xm.trashinfo",
                          "info/song.xm.trashinfo"));
  EXPECT_EQ(Read(Trash() + "/files/song.xm"), "first");
  EXPECT_EQ(Read(Trash() + "/files/song.2.xm"), "second");
  EXPECT_EQ(Read(Trash() + "/files/song.3.xm"), "stray");
  EXPECT_EQ(Read(Trash() + "/files/song.4.xm"), "third");
}

TEST_F(ShellTrashTest, UnwritableTrashLeavesTheFileAndDeleteReportsFalse) {
  // With a regular file at this path, neither files/ nor info/ can be created below it. Unlike
  // removed write permissions, this also stops a test run as root.
  Write("data/Trash", "a file where the trash folder should be");
  const std::string source = Write("music/a.xm", "module");
  EXPECT_FALSE(companions::TrashShellFunc::MoveToTrash(source).trashed);
  EXPECT_EQ(Read(source), "module");

  std::string fileName = source;
  companions::TrashShellFunc shell;
  fileops::FileCommandContext context{fileName, false, true,
                                      helper_,  shell, fileops::WindowParts::Defaults(registry_)};
  EXPECT_FALSE(fileops::Delete(context));
  // A failed delete must leave the caller's name alone, as the file is still there, and must not
  // report a change to the helper.
  EXPECT_EQ(fileName, source);
  EXPECT_EQ(Read(source), "module");
  EXPECT_THAT(helper_.FileChanges(), IsEmpty());
}

TEST_F(ShellTrashTest, DeleteThroughTheTrashClearsFileNameAndTellsTheHelper) {
  // Not const, because Delete empties this string through the context once the file is gone.
  std::string fileName = Write("music/a.xm", "module");
  companions::TrashShellFunc shell;
  fileops::FileCommandContext context{fileName, false, true,
                                      helper_,  shell, fileops::WindowParts::Defaults(registry_)};
  EXPECT_TRUE(fileops::Delete(context));
  EXPECT_EQ(fileName, "");
  // A deletion is reported as a change from the old path to an empty one.
  EXPECT_THAT(helper_.FileChanges(), ElementsAre(Pair(Path("music/a.xm"), "")));
  EXPECT_EQ(Read(Trash() + "/files/a.xm"), "module");
}

TEST_F(ShellTrashTest, MissingFileOrFolderIsNotTrashed) {
  EXPECT_FALSE(companions::TrashShellFunc::MoveToTrash(Path("nothing.xm")).trashed);
  // Only files are taken: a folder is refused even when it exists and is empty, and it stays in
  // place.
  EXPECT_FALSE(companions::TrashShellFunc::MoveToTrash(Folder("music")).trashed);
  EXPECT_TRUE(fs::is_directory(Path("music")));
}

// Another volume has its own trash at its top folder; needs the right to mount.
TEST_F(ShellTrashTest, FileOnAnotherVolumeGoesToThatVolumesTrash) {
  const std::string volume = Folder("volume");
  // Mounting needs privileges that a normal test run may lack, so a refusal skips the test instead
  // of failing it.
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  // Created only after the mount has succeeded. As a local object it lasts until the test ends on
  // any path, including the early return of a failed ASSERT.
  Unmount unmount{volume};
  const std::string source = Write("volume/sub/a.xm", "module");
  companions::TrashResult result = companions::TrashShellFunc::MoveToTrash(source);
  // For user id 1000 this is volume/.Trash-1000.
  const std::string own = volume + "/.Trash-" + std::to_string(::getuid());
  EXPECT_TRUE(result.trashed) << result.error;
  EXPECT_EQ(Read(own + "/files/a.xm"), "module");
  auto info = Read(own + "/info/a.xm.trashinfo");
  // Stops here when the info file is absent, since the next line dereferences it.
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("Path=sub/a.xm\n"), std::string::npos) << *info;  // relative to the top
  // The home trash must not even be created when the volume has its own.
  EXPECT_FALSE(fs::exists(Path("data/Trash")));
}

// Which trash of another volume is used: the shared .Trash only when it is a real
// sticky folder, else the user's own .Trash-$uid, which must be a real folder of the
// user's; otherwise the file stays where it is.
TEST_F(ShellTrashTest, VolumeTrashIsChosenByTheRulesOfTheTrashLayout) {
  const std::string volume = Folder("volume");
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  Unmount unmount{volume};
  const std::string uid = std::to_string(::getuid());
  // One layout of the volume: prepare builds it on the emptied volume, just before the file is
  // written and trashed.
  struct Row {
    std::string what;
    std::function<void()> prepare;
    std::string trash;  // relative to the volume; "" when the file must stay
  };
  // Gives mode 1777. The permissions are set in a second step because the umask limits what
  // create_directories grants.
  const auto stickyFolder = [](const std::string& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::all | fs::perms::sticky_bit);
  };
  const std::vector<Row> rows = {
      {"no shared trash", [] {}, ".Trash-" + uid},
      {"shared sticky trash", [&] { stickyFolder(volume + "/.Trash"); }, ".Trash/" + uid},
      {"shared trash without the sticky bit", [&] { fs::create_directories(volume + "/.Trash"); },
       ".Trash-" + uid},
      {"shared trash as a link to a sticky folder",
       [&] {
         // The link's target is itself sticky, so a check that followed the link would wrongly
         // accept it.
         stickyFolder(volume + "/elsewhere");
         fs::create_directory_symlink(volume + "/elsewhere", volume + "/.Trash");
       },
       ".Trash-" + uid},
      {"own trash of another user",
       [&] {
         fs::create_directories(volume + "/.Trash-" + uid);
         // Handing the folder to uid + 1 needs privileges, as the mount did. If it fails, the row
         // no longer tests ownership, hence the reported failure.
         if (::chown((volume + "/.Trash-" + uid).c_str(), ::getuid() + 1, ::getgid()) != 0)
           ADD_FAILURE() << "chown: " << std::strerror(errno);
       },
       ""},
      {"own trash as a link",
       [&] {
         fs::create_directories(volume + "/mine");
         // The target belongs to the running user, so being a link is what rules this folder out.
         fs::create_directory_symlink(volume + "/mine", volume + "/.Trash-" + uid);
       },
       ""},
      {"own trash open to others",
       [&] {
         fs::create_directories(volume + "/.Trash-" + uid);
         // Here the folder is real and has the right owner; mode 0777 alone disqualifies it.
         fs::permissions(volume + "/.Trash-" + uid, fs::perms::all);
       },
       ""},
      {"shared trash whose user folder is a link to another user's folder",
       [&] {
         stickyFolder(volume + "/.Trash");
         fs::create_directories(volume + "/mine");
         // Mode 0700 is what a usable trash folder has, so the link remains the reason to refuse
         // it.
         fs::permissions(volume + "/mine", fs::perms::owner_all);
         fs::create_directory_symlink(volume + "/mine", volume + "/.Trash/" + uid);
       },
       ".Trash-" + uid},
      {"shared trash whose user folder belongs to another user",
       [&] {
         stickyFolder(volume + "/.Trash");
         fs::create_directories(volume + "/.Trash/" + uid);
         // Set before the chown, because an unprivileged user could not change the mode of a
         // folder that is no longer theirs.
         fs::permissions(volume + "/.Trash/" + uid, fs::perms::owner_all);
         if (::chown((volume + "/.Trash/" + uid).c_str(), ::getuid() + 1, ::getgid()) != 0)
           ADD_FAILURE() << "chown: " << std::strerror(errno);
       },
       ".Trash-" + uid},
      {"shared trash whose user folder others may enter",
       [&] {
         stickyFolder(volume + "/.Trash");
         fs::create_directories(volume + "/.Trash/" + uid);
         // Mode 0775: the owner is right, but others can read and enter the folder.
         fs::permissions(volume + "/.Trash/" + uid, fs::perms::owner_all | fs::perms::group_all |
                                                        fs::perms::others_read |
                                                        fs::perms::others_exec);
       },
       ".Trash-" + uid},
      {"neither trash usable",
       [&] {
         stickyFolder(volume + "/.Trash");
         fs::create_directories(volume + "/mine");
         fs::create_directory_symlink(volume + "/mine", volume + "/.Trash/" + uid);
         fs::create_directory_symlink(volume + "/mine", volume + "/.Trash-" + uid);
       },
       ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // All rows share one mount, so whatever the previous row left is removed first. remove_all on
    // a link deletes the link and not what it points to.
    for (const auto& entry : fs::directory_iterator(volume)) fs::remove_all(entry.path());
    row.prepare();
    const std::string source = Write("volume/sub/a.xm", "module");
    companions::TrashResult result = companions::TrashShellFunc::MoveToTrash(source);
    // An empty trash means refusal: the file keeps its place and content, and nothing may have
    // been created through a link into mine.
    if (row.trash.empty()) {
      EXPECT_FALSE(result.trashed);
      EXPECT_EQ(Read(source), "module");
      EXPECT_FALSE(fs::exists(volume + "/mine/files"));
    } else {
      EXPECT_TRUE(result.trashed) << result.error;
      EXPECT_FALSE(fs::exists(source));
      EXPECT_EQ(result.filesPath, volume + "/" + row.trash + "/files/a.xm");
      EXPECT_EQ(Read(volume + "/" + row.trash + "/files/a.xm"), "module");
      EXPECT_TRUE(fs::exists(volume + "/" + row.trash + "/info/a.xm.trashinfo"));
      // symlink_status does not follow links, so this looks at the folder itself. It must be
      // exactly 0700.
      EXPECT_EQ(fs::symlink_status(volume + "/" + row.trash).permissions(), fs::perms::owner_all)
          << "a trash folder of the user's own";
    }
    // In the rows that create mine it is only the target of a link, so it must stay empty
    // whichever trash was chosen.
    EXPECT_TRUE(!fs::exists(volume + "/mine") || fs::is_empty(volume + "/mine"));
    // The home trash is no fallback for a file on another volume, not even when that file has to
    // stay.
    EXPECT_FALSE(fs::exists(Path("data/Trash")));
  }
}

// Every name the file system takes can go to the trash: a name too long to carry
// ".trashinfo" is shortened in the trash (still unique, its extension kept, no UTF-8
// character cut), and the info file keeps the whole original name.
TEST_F(ShellTrashTest, NamesUpToTheFileSystemsLimitCanBeTrashed) {
  struct Row {
    const char* what;
    std::string name;
  };
  const std::string e = "\xC3\xA9";  // é, two bytes
  // The suffix ".trashinfo" takes 10 bytes, so 245 + 10 = 255 just fits, while 246 is the first
  // length that needs shortening.
  const std::vector<Row> rows = {
      {"245 bytes", std::string(242, 'a') + ".xm"},
      {"246 bytes", std::string(243, 'b') + ".xm"},
      {"255 bytes", std::string(252, 'c') + ".xm"},
      {"255 bytes without an extension", std::string(255, 'd')},
      {"255 bytes of two-byte characters", "x" +
                                               [&] {
                                                 // The leading "x" puts each é at an odd offset, so a
                                                 // cut after an even number of bytes would split one.
                                                 std::string s;
                                                 for (int i = 0; i < 125; ++i) s += e;
                                                 return s;
                                               }() +
                                               ".it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A longer name could not be created at all, and the row would fail before reaching the trash.
    ASSERT_LE(row.name.size(), 255u);
    std::vector<std::string> trashed;
    // The second round trashes the same name again, so the shortened name has to be made unique as
    // well.
    for (int copy = 0; copy < 2; ++copy) {
      const std::string source = Write("music/" + row.name, "module");
      companions::TrashResult result = companions::TrashShellFunc::MoveToTrash(source);
      ASSERT_TRUE(result.trashed) << result.error;
      EXPECT_FALSE(fs::exists(source));
      const std::string infoName = fs::path(result.infoPath).filename();
      EXPECT_LE(infoName.size(), 255u);
      const std::string kept = fs::path(result.filesPath).filename();
      if (fs::path(row.name).has_extension()) {
        EXPECT_EQ(fs::path(kept).extension(), fs::path(row.name).extension());
      }
      EXPECT_EQ(std::string(kept.size() > 0 ? kept.substr(0, 1) : ""), row.name.substr(0, 1));
      // The two names must match for the pair to belong together, which limits the kept name to
      // 245 bytes.
      EXPECT_EQ(kept + ".trashinfo", infoName);
      // The newline ties the match to the end of the line, so a name cut short in the info file
      // would not pass.
      EXPECT_NE(Read(result.infoPath)->find(companions::PercentEncodePath(row.name) + "\n"),
                std::string::npos);
      trashed.push_back(kept);
    }
    EXPECT_NE(trashed[0], trashed[1]);
    fs::remove_all(Trash());
  }
}

TEST(PercentEncodePathTest, KeepsOnlyUnreservedCharactersAndSlashes) {
  // The quote, # and ? become %22, %23 and %3F, while slashes and the hyphen pass through.
  EXPECT_EQ(companions::PercentEncodePath("/a b/%1/\"q\"/-x/é#?.xm"),
            "/a%20b/%251/%22q%22/-x/%C3%A9%23%3F.xm");
  // None of these characters is encoded, so the text comes back unchanged.
  EXPECT_EQ(companions::PercentEncodePath("/A-Z_a.z~0!9*'()"), "/A-Z_a.z~0!9*'()");
}

}  // namespace
}  // namespace songvane::testing
