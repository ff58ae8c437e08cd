// A Helper that keeps everything in memory: fixed, settable options, the folder
// history and the load folder, and a record of the calls that would show something.
// For tests and hosts that persist nothing.
//
// Threading: user-interface thread only. Events are raised synchronously by
// RaiseConfigChanged and RaiseLoadModuleRequest.
// Failures: FolderItem throws Error 9 outside [1, FolderCount]; an operation named in
// FailOn throws the error given there; nothing else throws.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "songvane/companions.h"
#include "songvane/export.h"

namespace songvane {

class SONGVANE_API MemoryHelper : public Helper {
 public:
  // Defaults: OutputMode 0, MixingMode 0, MixRate 44100, FilterMode 0, MixBufLen 100,
  // Amplification 100, Volume 64, FadeoutTime 1000; no folders, empty LoadPath.
  MemoryHelper() = default;

  void Attach() override;
  void Detach() override;
  int32_t OutputMode() override { return Get("OutputMode", outputMode_); }
  int32_t MixingMode() override { return Get("MixingMode", mixingMode_); }
  int32_t MixRate() override { return Get("MixRate", mixRate_); }
  int32_t FilterMode() override { return Get("FilterMode", filterMode_); }
  int32_t MixBufLen() override { return Get("MixBufLen", mixBufLen_); }
  int32_t Amplification() override { return Get("Amplification", amplification_); }
  int32_t Volume() override { return Get("Volume", volume_); }
  int32_t FadeoutTime() override { return Get("FadeoutTime", fadeoutTime_); }
  std::string LoadPath() override { return Get("LoadPath", loadPath_); }
  void SetLoadPath(const std::string& path) override;
  int32_t FolderCount() override;
  // Throws Error 9 outside [1, FolderCount].
  std::string FolderItem(int32_t index) override;
  void ClearFolders() override;
  void AddFolder(const std::string& folder) override;
  void ShowAbout() override;
  void ShowConfigDialog(int32_t& config) override;
  void ShowHelpTopic(int32_t& help) override;
  void NotifyFileChanged(const std::string& oldPath, const std::string& newPath) override;
  std::string RequestedModule() override { return Get("RequestedModule", requestedModule_); }

  // Setters of what the Helper answers.
  void SetOutputMode(int32_t v) { outputMode_ = v; }
  void SetMixingMode(int32_t v) { mixingMode_ = v; }
  void SetMixRate(int32_t v) { mixRate_ = v; }
  void SetFilterMode(int32_t v) { filterMode_ = v; }
  void SetMixBufLen(int32_t v) { mixBufLen_ = v; }
  void SetAmplification(int32_t v) { amplification_ = v; }
  void SetVolume(int32_t v) { volume_ = v; }
  void SetFadeoutTime(int32_t v) { fadeoutTime_ = v; }
  void SetRequestedModule(const std::string& path) { requestedModule_ = path; }
  void SetFolders(std::vector<std::string> folders) { folders_ = std::move(folders); }

  // Raise the events to the connected listener.
  void RaiseConfigChanged() { Helper::RaiseConfigChanged(); }
  void RaiseLoadModuleRequest() { Helper::RaiseLoadModuleRequest(); }

  // Makes the operation or property of that name ("Detach", "MixRate", "FolderItem",
  // "ShowAbout", ...) throw `error` from now on; ClearFailures undoes every one.
  void FailOn(const std::string& operation, Error error);
  void ClearFailures() { failures_.clear(); }

  // What was called.
  int AttachCount() const noexcept { return attachCount_; }
  int DetachCount() const noexcept { return detachCount_; }
  int AboutCount() const noexcept { return aboutCount_; }
  const std::vector<int32_t>& ConfigDialogCalls() const noexcept { return configCalls_; }
  const std::vector<int32_t>& HelpTopicCalls() const noexcept { return helpCalls_; }
  const std::vector<std::pair<std::string, std::string>>& FileChanges() const noexcept {
    return fileChanges_;
  }
  const std::vector<std::string>& Folders() const noexcept { return folders_; }

 private:
  void Check(const std::string& operation) const;
  template <class T>
  T Get(const char* operation, const T& value) const {
    Check(operation);
    return value;
  }

  int32_t outputMode_ = 0;
  int32_t mixingMode_ = 0;
  int32_t mixRate_ = 44100;
  int32_t filterMode_ = 0;
  int32_t mixBufLen_ = 100;
  int32_t amplification_ = 100;
  int32_t volume_ = 64;
  int32_t fadeoutTime_ = 1000;
  std::string loadPath_;
  std::string requestedModule_;
  std::vector<std::string> folders_;

  std::map<std::string, Error> failures_;
  int attachCount_ = 0;
  int detachCount_ = 0;
  int aboutCount_ = 0;
  std::vector<int32_t> configCalls_;
  std::vector<int32_t> helpCalls_;
  std::vector<std::pair<std::string, std::string>> fileChanges_;
};

}  // namespace songvane
