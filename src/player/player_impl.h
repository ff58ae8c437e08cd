// The Player's state and its private operations. The public Player forwards here.
//
// The operations are spread over four files by concern: player_lifecycle.cpp
// (creation, options, destruction), engine_control.cpp (engine start, stop and
// configuration, the Helper's events), transport.cpp (loading and transport) and
// poll.cpp (the position poll and the change events).
//
// Every command tests the state, raises its Before event, tests again (a handler may
// have called back into the control), acts, and raises its After event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "companions/control_messages.h"
#include "player/event_sinks.h"
#include "songvane/companions.h"
#include "songvane/file_list.h"
#include "songvane/instruments.h"
#include "songvane/player.h"
#include "songvane/renderer.h"
#include "songvane/site.h"
#include "tools/visibility.h"

namespace songvane::fileops {
class FileSystem;
struct FileCommandContext;
}  // namespace songvane::fileops

namespace songvane {

class SONGVANE_HIDDEN Player::Impl : public HelperEvents {
 public:
  Impl(std::shared_ptr<Site> site, const ComponentRegistry& registry);
  ~Impl() override;  // UserControl_Terminate
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // --- Container handlers (player_lifecycle.cpp) -----------------------------------
  void UserControl_InitProperties();
  void UserControl_ReadProperties(PropertyBag& bag);
  void UserControl_WriteProperties(PropertyBag& bag);
  void UserControl_Resize();
  void WriteOption(bool& member, const char* key, bool value);
  void SetUnloadEngineOnClose(bool value);
  void About();
  void ShowConfig(int32_t& config);
  void ShowHelp(int32_t& help);

  // --- Engine (engine_control.cpp) -------------------------------------------------
  void StartEngine();
  void StopEngine();
  void ReConfigBasic();
  bool BasicConfigDiffers();
  void ReConfigEx();
  void ReportInitFailure();
  void timInitFailed_Timer();
  void hlp_ConfigChanged();
  void hlp_LoadModuleRequest();
  // HelperEvents
  void ConfigChanged() override { hlp_ConfigChanged(); }
  void LoadModuleRequest() override { hlp_LoadModuleRequest(); }

  // --- Loading and transport (transport.cpp) ---------------------------------------
  bool Load(const std::string& fileName);
  void CloseModule();
  void Play();
  // Play, or with `resume` (Resume while paused now) on from the time heard last; with
  // `afterPlay` (a play handle of another Player) heard from the end of that play's song
  // on (Player::PlayAfter).
  void PlayFrom(bool resume, int32_t afterPlay = 0, int32_t crossfadeMs = 0);
  void Resume();
  PlayState State() const noexcept;
  void StopPlay();
  void Pause();
  void FastForward(int32_t amount);
  void Rewind(int32_t amount);
  void SetPosition(int32_t newPosition);
  void FadeOut();
  // Without events, for the paths where a handler's call back left a module playing
  // or loaded that the engine must not keep: stop it; free it and forget it.
  void StopQuietly();
  void ReleaseModule();
  void EnableMainTimer(bool enabled);
  bool ShowLoad(int32_t hWndToLock);
  bool Delete();
  bool DoFileOperation(int16_t operation);
  // Runs a file command with its context: the site's windows and toolkit, this Player's
  // file system (each the process's own when not given).
  bool RunFileCommand(const std::function<bool(fileops::FileCommandContext&)>& command);

  // --- Beyond the control (song_api.cpp) ------------------------------------------
  // After a load: what the engine says about the song; the channel controls reset.
  void DescribeSong();
  void ForgetSong();
  // After the engine started a play: its tempo, pitch and channel mutes as set, and a
  // seek asked for while paused.
  void ApplyPlayControls();
  void ApplyChannelMutes();
  void SeekMs(int64_t ms);
  void SelectSubsong(int32_t index);
  void CheckChannel(int32_t channel, const char* source) const;

  // --- The poll (poll.cpp) ---------------------------------------------------------
  void timMain_Timer();
  void RaisePositionChange();
  void RaisePatternChange();
  void RaiseRowChange();

  template <class Call>
  void Raise(Call&& call) {
    sinks.Raise(std::forward<Call>(call));
  }

  // --- State, in the order of the control's record ---------------------------------
  std::shared_ptr<Site> site;
  const ComponentRegistry& registry;
  // The file system of the file commands' work; the process's own when null.
  std::shared_ptr<fileops::FileSystem> fileSystem;
  // This Player's own engine binding: its handles, module figures and play status.
  binding::Binding engineBinding;

  std::shared_ptr<songvane::Instruments> Instruments;
  std::shared_ptr<songvane::FileList> FileList;
  std::shared_ptr<MessageService> messageService;
  int32_t CurrentPosition = 0;
  int32_t CurrentPattern = 0;
  int32_t CurrentRow = 0;
  int32_t CurrentLoop = 0;
  int32_t MusicVolume = 0;
  int32_t FadeoutTimeMs = 0;
  bool PollBusy = false;
  bool IsPlaying = false;
  bool IsPaused = false;
  bool IsLoaded = false;
  bool EngineFailed = false;
  bool InitFailurePending = false;
  std::string OutputFailure;  // why the last start failed (Player::OutputError)
  bool EngineOpen = false;
  std::string FileName;
  bool DisplayInitFailure = false;
  bool DisplayLoadFailure = false;
  bool AllowMultiOpen = false;
  bool UnloadEngineOnClose = false;
  bool AutoPlay = false;
  bool PlayListPending = false;
  std::shared_ptr<Helper> hlp;

  // Child components.
  std::shared_ptr<FileDialog> dia;
  std::unique_ptr<Timer> timInitFailed;
  std::shared_ptr<songvane::ShellFunc> ShellFunc;
  std::unique_ptr<Timer> timMain;

  player::EventSinks sinks;

  // Beyond the control.
  SongInfo song;  // of the loaded module, empty when none
  int32_t subsong = 0;
  double tempoFactor = 1.0;
  double pitchFactor = 1.0;
  std::vector<bool> channelMuted;  // one per channel of the loaded module
  std::vector<bool> channelSolo;
  int64_t pausedElapsedMs = 0;    // the time heard last before the Pause
  bool pausedTimeKnown = false;   // whether the engine told that time
  int64_t pendingSeekMs = -1;     // a seek while paused, made at the resume
  bool pendingSeekExact = false;  // to that very frame (a resume's own), not the row's start
  // The host's own volume and fade-out (SetMusicVolume, SetFadeoutTimeMs): kept over
  // the Helper's value until the Helper reports another one than it did before.
  std::optional<int32_t> hostVolume;
  std::optional<int32_t> hostFadeoutMs;
  std::optional<int32_t> helperVolume;  // as last taken from the Helper
  std::optional<int32_t> helperFadeoutMs;
};

namespace player {

inline constexpr int32_t kWidthTwips = 585;   // 39 pixels
inline constexpr int32_t kHeightTwips = 615;  // 41 pixels
inline constexpr int32_t kTimerIntervalMs = 100;

using companions::kInitFailureFallbackSuffix;
using companions::kInitFailureText;
using companions::kLoadFailureText;

// Option keys in the container's property bag.
inline constexpr const char* kKeyDisplayInitFailure = "DisplayInitFailure";
inline constexpr const char* kKeyDisplayLoadFailure = "DisplayLoadFailure";
inline constexpr const char* kKeyAllowMultiOpen = "AllowMultiOpen";
inline constexpr const char* kKeyUnloadEngineOnClose = "UnloadEngineOnClose";
inline constexpr const char* kKeyAutoPlay = "AutoPlay";

// Automation booleans as the property bag holds them.
inline constexpr int32_t kTrue = -1;
inline constexpr int32_t kFalse = 0;
inline int32_t ToAutomation(bool b) { return b ? kTrue : kFalse; }

}  // namespace player
}  // namespace songvane
