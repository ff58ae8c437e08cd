// The standard Helper: the playback settings and the folder history kept in the
// settings file (see settings_file.h), watched for changes made by other programs,
// with its dialogs shown through a HelperUi.
//
// Threading: user-interface thread only, like every Helper. The change watch runs on a
// timer of the Site, so ConfigChanged is raised on that thread.
// Failures: reading never fails (problems become one warning); Save throws Error when
// the file cannot be written. The setters of the load folder and the folder history
// keep the new value in memory and warn when it cannot be saved.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "companions/helper_ui.h"
#include "companions/settings_file.h"
#include "songvane/companions.h"
#include "songvane/site.h"
#include "songvane/standard_helper.h"

namespace songvane::companions {

class StandardHelper : public songvane::StandardHelper {
 public:
  using WarningSink = std::function<void(const std::string& warning)>;

  struct Options {
    std::string path;              // the settings file; DefaultSettingsPath() when empty
    std::shared_ptr<Site> site;    // runs the change watch; without one there is none
    int32_t pollIntervalMs = 250;  // how often the watch looks at the file
    std::shared_ptr<HelperUi> ui;  // the terminal one on stdout when null
    WarningSink warn;              // "songvane: warning: ..." on stderr when null
    FileSystemCalls calls = FileSystemCalls::Real();
  };

  // Reads the settings file (warning once about what is wrong in it).
  explicit StandardHelper(Options options);
  ~StandardHelper() override;

  // Helper
  void Attach() override;  // starts the change watch
  void Detach() override;  // stops it
  int32_t OutputMode() override;
  int32_t MixingMode() override;
  int32_t MixRate() override;
  int32_t FilterMode() override;
  int32_t MixBufLen() override;
  int32_t Amplification() override;
  int32_t Volume() override;
  int32_t FadeoutTime() override;
  std::string LoadPath() override;
  void SetLoadPath(const std::string& path) override;
  int32_t FolderCount() override;
  std::string FolderItem(int32_t index) override;  // Error 9 outside [1, FolderCount]
  void ClearFolders() override;
  void AddFolder(const std::string& folder) override;
  void ShowAbout() override;
  void ShowConfigDialog(int32_t& config) override;
  void ShowHelpTopic(int32_t& help) override;
  void NotifyFileChanged(const std::string& oldPath, const std::string& newPath) override;
  std::string RequestedModule() override;

  // --- For the host -----------------------------------------------------------------
  const std::string& Path() const noexcept override { return path_; }
  // The values as the file has them (without the output mode of this run).
  const Settings& Current() const noexcept override { return current_; }
  // Writes what `settings` changes from Current() to the file, over what the file holds
  // at that moment (a value another program has just written and `settings` leaves
  // alone is kept), under the settings lock; takes the result and raises ConfigChanged
  // when a playback value changed. Throws Error (57, device I/O) when the file cannot be
  // written: the old file and the values in use stay as they were.
  void Save(const Settings& settings) override;
  // An output mode for this run only, never saved (the command line's silent output).
  // nullopt goes back to the file's value.
  void SetSessionOutputMode(std::optional<int32_t> mode) noexcept override {
    sessionOutputMode_ = mode;
  }
  // What one tick of the change watch does: when the file changed on disk, read it
  // again and raise ConfigChanged if a playback value differs.
  void CheckForChanges();
  // Asks the Player to load a file (LoadModuleRequest).
  void RequestLoad(const std::string& path) override;

 private:
  void Reload();
  void Warn(const std::vector<std::string>& problems);
  // Re-reads the file, applies `change` and writes the result, under the settings
  // lock; `next` receives what was written.
  WriteResult Update(const std::function<void(Settings&)>& change, Settings& next);
  // Saves the load folder and the folder history over what the file holds now.
  void SavePaths();

  std::string path_;
  std::shared_ptr<Site> site_;
  int32_t pollIntervalMs_;
  std::shared_ptr<HelperUi> ui_;
  WarningSink warn_;
  FileSystemCalls calls_;
  Settings current_;
  FileStamp known_;
  bool changePending_ = false;
  std::optional<int32_t> sessionOutputMode_;
  std::string requested_;
  std::string lastWarning_;
  std::unique_ptr<Timer> watch_;
};

// The dialogs as text on `out`: the settings page, the help topic, the about box.
std::shared_ptr<HelperUi> MakeTerminalHelperUi(std::ostream& out, std::string settingsPath);

}  // namespace songvane::companions
