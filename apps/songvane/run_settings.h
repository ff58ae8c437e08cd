// One run's playback settings: the options `play` and `render` share (--rate,
// --interpolation, --stereo/--mono/--narrow, --gain, --volume, --buffer). They stand in
// for the settings file's values for this run only and are never saved.
//
// Threading: RunHelper, like every Helper, is used on the Player's UI thread.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "songvane/companions.h"
#include "songvane/renderer.h"
#include "songvane/settings.h"

namespace songvane::cli {

struct RunSettings {
  std::optional<songvane::OutputMode> outputMode;  // OutputMode (play --silent)
  std::optional<int32_t> mixingMode;               // 0 stereo, 1 mono, 2 narrow
  std::optional<int32_t> mixRate;                  // Hz
  std::optional<int32_t> filterMode;               // 0 default, 1 none, 2 linear, 3 cubic, 4 sinc
  std::optional<int32_t> bufferMs;                 // MixBufLen
  std::optional<int32_t> amplification;            // percent, from --gain
  std::optional<int32_t> volume;                   // 0..64
};

// Registers the shared options on `command`; `withBuffer` adds --buffer (play only).
// The values land in `settings` once CLI11 has parsed the line.
void AddRunSettingOptions(CLI::App& command, RunSettings& settings, bool withBuffer);

// Amplification in percent for a gain in dB (0 dB = 100 %), within 0..1000.
int32_t AmplificationForGain(double decibels);

// A Helper that answers with this run's values where there are some, and with the
// wrapped Helper's (the settings file's) otherwise. Everything else goes through, and
// the wrapped Helper's events come out of this one.
class RunHelper : public Helper, private HelperEvents {
 public:
  RunHelper(std::shared_ptr<Helper> inner, const RunSettings& settings);
  ~RunHelper() override;

  // Changes this run's music volume (the volume keys when --volume was given) and
  // tells the Player as a settings change would.
  void SetRunVolume(int32_t volume);
  // Switches this run to another output mode (the fall-back to silent output); the
  // caller reloads the song.
  void SetRunOutputMode(songvane::OutputMode mode) noexcept { settings_.outputMode = mode; }
  const RunSettings& Overrides() const noexcept { return settings_; }

  void Attach() override { inner_->Attach(); }
  void Detach() override { inner_->Detach(); }
  int32_t OutputMode() override {
    return settings_.outputMode ? static_cast<int32_t>(*settings_.outputMode)
                                : inner_->OutputMode();
  }
  int32_t MixingMode() override { return settings_.mixingMode.value_or(inner_->MixingMode()); }
  int32_t MixRate() override { return settings_.mixRate.value_or(inner_->MixRate()); }
  int32_t FilterMode() override { return settings_.filterMode.value_or(inner_->FilterMode()); }
  int32_t MixBufLen() override { return settings_.bufferMs.value_or(inner_->MixBufLen()); }
  int32_t Amplification() override {
    return settings_.amplification.value_or(inner_->Amplification());
  }
  int32_t Volume() override { return settings_.volume.value_or(inner_->Volume()); }
  int32_t FadeoutTime() override { return inner_->FadeoutTime(); }
  std::string LoadPath() override { return inner_->LoadPath(); }
  void SetLoadPath(const std::string& path) override { inner_->SetLoadPath(path); }
  int32_t FolderCount() override { return inner_->FolderCount(); }
  std::string FolderItem(int32_t index) override { return inner_->FolderItem(index); }
  void ClearFolders() override { inner_->ClearFolders(); }
  void AddFolder(const std::string& folder) override { inner_->AddFolder(folder); }
  void ShowAbout() override { inner_->ShowAbout(); }
  void ShowConfigDialog(int32_t& config) override { inner_->ShowConfigDialog(config); }
  void ShowHelpTopic(int32_t& help) override { inner_->ShowHelpTopic(help); }
  void NotifyFileChanged(const std::string& oldPath, const std::string& newPath) override {
    inner_->NotifyFileChanged(oldPath, newPath);
  }
  std::string RequestedModule() override { return inner_->RequestedModule(); }

 private:
  void ConfigChanged() override { RaiseConfigChanged(); }
  void LoadModuleRequest() override { RaiseLoadModuleRequest(); }

  std::shared_ptr<Helper> inner_;
  RunSettings settings_;
};

// What a render uses: the Helper's values (this run's where given). A rate of 0 (the
// device's own) renders at 48000 Hz.
RenderSettings RenderSettingsFrom(Helper& helper);

}  // namespace songvane::cli
