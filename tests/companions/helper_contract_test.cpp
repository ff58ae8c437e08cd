// What every Helper promises the Player, run against each implementation: the in-memory
// Helper and the standard Helper on a settings file of its own.
#include <gmock/gmock.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "songvane/error.h"
#include "songvane/memory_helper.h"
#include "songvane/settings.h"
#include "songvane/standard_helper.h"

namespace songvane::testing {
namespace {

// One test parameter. The name becomes the suffix of the generated test names, so it must be
// unique and hold only letters, digits or underscores, as googletest requires.
struct HelperKind {
  const char* name;
  // Makes a Helper whose files, if it has any, live under `folder`.
  std::function<std::shared_ptr<Helper>(const std::string& folder)> make;
};

const HelperKind kKinds[] = {
    {"Memory", [](const std::string&) { return std::make_shared<MemoryHelper>(); }},
    {"Standard",
     [](const std::string& folder) -> std::shared_ptr<Helper> {
       StandardHelper::Options options;
       options.path = folder + "/songvane.conf";
       // Any warning fails the running test, so the Standard kind must get through every contract
       // test without one.
       options.warn = [](const std::string& warning) { ADD_FAILURE() << warning; };
       return MakeStandardHelper(std::move(options));
     }},
};

class HelperContract : public ::testing::TestWithParam<HelperKind> {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the six X's, so the pattern has to be a mutable string;
    // afterwards it holds the path of the new folder.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "songvane-helper-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    // The folder must exist before the Helper is made, because the Standard kind is given a
    // settings path inside it.
    helper_ = GetParam().make(folder_);
    helper_->Attach();
  }
  void TearDown() override {
    // The reverse of SetUp: detach, drop the Helper, and only then remove the folder that may hold
    // its settings file.
    helper_->Detach();
    helper_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::string folder_;
  std::shared_ptr<Helper> helper_;
};

TEST_P(HelperContract, EveryPlaybackValueIsOneTheSettingsAllow) {
  Helper& h = *helper_;
  const std::pair<const char*, int32_t> values[] = {
      {"OutputMode", h.OutputMode()}, {"MixingMode", h.MixingMode()},
      {"MixRate", h.MixRate()},       {"FilterMode", h.FilterMode()},
      {"MixBufLen", h.MixBufLen()},   {"Amplification", h.Amplification()},
      {"Volume", h.Volume()},         {"FadeoutTime", h.FadeoutTime()},
  };
  // The test compares no fixed defaults. Each name is looked up in the settings table and the
  // value is checked against that key's own rule, so the two kinds may differ as long as both stay
  // within it.
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    const IntegerKey* key = FindIntegerKey(name);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(IsAllowed(*key, value)) << value;
  }
  EXPECT_EQ(h.RequestedModule(), "");
}

TEST_P(HelperContract, TheFolderHistoryKeepsItsOrderAndIsCountedFromOne) {
  Helper& h = *helper_;
  EXPECT_EQ(h.FolderCount(), 0);
  h.AddFolder("/m/keep/");
  // The umlaut, spaces, '%', ';' and '#' have to survive storage unchanged, including in a Helper
  // that keeps its settings in a file.
  h.AddFolder("/m/Ärger mit %1; #2/");
  EXPECT_EQ(h.FolderCount(), 2);
  EXPECT_EQ(h.FolderItem(1), "/m/keep/");
  EXPECT_EQ(h.FolderItem(2), "/m/Ärger mit %1; #2/");
  // With two folders the valid indexes are 1 and 2, so these are one below, one above and a
  // negative index.
  for (int32_t outside : {0, 3, -1}) {
    SCOPED_TRACE(outside);
    try {
      h.FolderItem(outside);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), errors::kOutOfRange);
    }
  }
  h.ClearFolders();
  EXPECT_EQ(h.FolderCount(), 0);
}

TEST_P(HelperContract, TheLoadFolderReadsBackAsWritten) {
  // The order matters: writing "" after "/m/music/" shows that an empty path replaces the earlier
  // one instead of being ignored.
  for (const std::string path : {"/m/music/", "", "/m/with space/ünï %20; #/"}) {
    SCOPED_TRACE(path);
    helper_->SetLoadPath(path);
    EXPECT_EQ(helper_->LoadPath(), path);
  }
}

INSTANTIATE_TEST_SUITE_P(Helpers, HelperContract, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace songvane::testing
