// The settings file and the folder history on a full disk and on a read-only home,
// on a real (small, private) tmpfs: every write fails cleanly, the old file stays
// byte for byte as it was, no temporary file is left behind, the session keeps its
// values in memory, and once the disk takes writes again nothing of them is lost.
// Skipped where a tmpfs cannot be mounted (not root).
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "companions/settings_file.h"
#include "companions/standard_helper.h"
#include "robustness/robustness_fixture.h"
#include "robustness/scratch_mount.h"

namespace songvane::robustness {
namespace {

using companions::StandardHelper;
using songvane::Settings;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() != ".lock")  // the writers' lock stays, by design
      names.push_back(entry.path().filename().string());
  return names;
}

class QuietUi : public companions::HelperUi {
 public:
  bool ShowConfigDialog(int32_t, Settings&) override { return false; }
  void ShowHelpTopic(int32_t) override {}
  void ShowAbout() override {}
};

struct DiskFaultRow {
  const char* what;
  std::function<bool(ScratchMount&)> fault;  // false: the fault could not be made
  std::function<void(ScratchMount&)> heal;
};

const std::vector<DiskFaultRow> kDiskFaults = {
    {"full disk", [](ScratchMount& m) { return m.Fill(); }, [](ScratchMount& m) { m.Unfill(); }},
    {"read-only home", [](ScratchMount& m) { return m.MakeReadOnly(); },
     [](ScratchMount& m) { ASSERT_TRUE(m.MakeWritable()); }},
};

TEST(SettingsDiskFaults, OldFileStaysWholeAndNothingIsLost) {
  for (const auto& row : kDiskFaults) {
    SCOPED_TRACE(row.what);
    std::string whyNot;
    auto home = ScratchMount::Mount(256 * 1024, whyNot);
    if (!home) GTEST_SKIP() << whyNot;
    const std::string folder = home->Path() + "/songvane";
    const std::string path = folder + "/songvane.conf";

    std::vector<std::string> warnings;
    StandardHelper::Options options;
    options.path = path;
    options.ui = std::make_shared<QuietUi>();
    options.warn = [&](const std::string& w) { warnings.push_back(w); };
    StandardHelper helper(options);
    Settings saved = helper.Current();
    saved.Volume = 40;
    saved.LoadPath = "/music/";
    saved.Folders = {"/keep/a/", "/keep/b/"};
    helper.Save(saved);
    const std::string before = Contents(path);
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(row.fault(*home)) << "the fault could not be made";

    // The copy and move window's history update, and a new load folder.
    helper.ClearFolders();
    helper.AddFolder("/new/");
    helper.AddFolder("/keep/a/");
    helper.SetLoadPath("/other/");
    Settings louder = helper.Current();
    louder.Volume = 64;
    try {
      helper.Save(louder);
      ADD_FAILURE() << "Save reported success on a disk that takes no writes";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kDeviceIO);
    }

    EXPECT_EQ(Contents(path), before) << "the old settings file was damaged";
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"songvane.conf"})
        << "a temporary file was left behind";
    EXPECT_FALSE(warnings.empty()) << "the failed writes were not reported";
    EXPECT_EQ(helper.Volume(), 40) << "a failed Save changed the values in use";
    ASSERT_EQ(helper.FolderCount(), 2);
    EXPECT_EQ(helper.FolderItem(1), "/new/");
    EXPECT_EQ(helper.LoadPath(), "/other/");

    // The disk takes writes again: the next change writes everything the session holds.
    row.heal(*home);
    helper.AddFolder("/later/");
    const auto reread = companions::ReadSettingsFile(path);
    EXPECT_TRUE(reread.problems.empty());
    EXPECT_EQ(reread.settings.Folders, (std::vector<std::string>{"/new/", "/keep/a/", "/later/"}));
    EXPECT_EQ(reread.settings.LoadPath, "/other/");
    EXPECT_EQ(reread.settings.Volume, 40);
  }
}

TEST(SettingsDiskFaults, ReadOnlyHomeWithoutSettingsGivesDefaultsAndWarnsOnSave) {
  std::string whyNot;
  auto home = ScratchMount::Mount(64 * 1024, whyNot);
  if (!home) GTEST_SKIP() << whyNot;
  ASSERT_TRUE(home->MakeReadOnly());
  const std::string path = home->Path() + "/songvane/songvane.conf";

  std::vector<std::string> warnings;
  StandardHelper::Options options;
  options.path = path;
  options.ui = std::make_shared<QuietUi>();
  options.warn = [&](const std::string& w) { warnings.push_back(w); };
  StandardHelper helper(options);
  EXPECT_EQ(helper.Current(), Settings{});
  EXPECT_TRUE(warnings.empty()) << "a missing file is no problem";

  helper.AddFolder("/keep/");
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_EQ(helper.FolderCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(home->Path() + "/songvane"));
}

}  // namespace
}  // namespace songvane::robustness
