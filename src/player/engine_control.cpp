// Opening, closing and configuring the engine, reporting a failed start, and the
// Helper's two events.
#include "binding/binding.h"
#include "binding/song_binding.h"
#include "engine_abi/midas_api.h"
#include "player/player_impl.h"

namespace songvane {

using namespace player;
namespace opt = engine_options;

void Player::Impl::StartEngine() {
  if (EngineOpen) return;
  ReConfigBasic();
  if (engineBinding.Init()) {
    EngineOpen = true;
    EngineFailed = false;
    InitFailurePending = false;
    OutputFailure.clear();
    engineBinding.Start();
    ReConfigEx();
  } else {
    EngineOpen = false;
    EngineFailed = true;
    InitFailurePending = true;
    OutputFailure = binding::OutputError();
    ReportInitFailure();
  }
}

void Player::Impl::StopEngine() {
  // Only a handler that loaded a module while the control was closing one can leave
  // a module loaded here; the engine must not be shut under it.
  if (IsLoaded) {
    StopQuietly();
    ReleaseModule();
  }
  if (EngineOpen) engineBinding.Stop();
  engineBinding.Close();
  EngineOpen = false;
}

void Player::Impl::ReConfigBasic() {
  if (EngineOpen) return;
  // Each value is read just before its option is set.
  engineBinding.SetOption(opt::kOutputMode, hlp->OutputMode());
  engineBinding.SetOption(opt::kMixingMode, hlp->MixingMode());
  engineBinding.SetOption(opt::kMixRate, hlp->MixRate());
  engineBinding.SetOption(opt::kFilterMode, hlp->FilterMode());
}

bool Player::Impl::BasicConfigDiffers() {
  // Against what the engine would put in force for the Helper's value: a value it
  // clamps (a rate of 3000 Hz runs at 8000) is no change while the clamped one holds.
  const auto differs = [this](int32_t option, int32_t value) {
    return opt::OptionInForce(option, value) != engineBinding.GetOption(option);
  };
  if (differs(opt::kOutputMode, hlp->OutputMode())) return true;
  if (differs(opt::kMixingMode, hlp->MixingMode())) return true;
  if (differs(opt::kMixRate, hlp->MixRate())) return true;
  if (differs(opt::kFilterMode, hlp->FilterMode())) return true;
  return false;
}

void Player::Impl::ReConfigEx() {
  if (!EngineOpen) return;
  engineBinding.Suspend();
  try {
    engineBinding.SetOption(opt::kMixBufLen, hlp->MixBufLen());
    engineBinding.SetAmplification(hlp->Amplification());
    // The host's own values stay until the configuration changes them: a Helper that
    // reports what it reported before (a load, an engine restart, another setting
    // changed) leaves them in force.
    const int32_t volume = hlp->Volume();
    if (hostVolume && helperVolume && *helperVolume != volume) hostVolume.reset();
    helperVolume = volume;
    MusicVolume = hostVolume.value_or(volume);
    engineBinding.SetVolume(MusicVolume);
    const int32_t fadeoutMs = hlp->FadeoutTime();
    if (hostFadeoutMs && helperFadeoutMs && *helperFadeoutMs != fadeoutMs) hostFadeoutMs.reset();
    helperFadeoutMs = fadeoutMs;
    FadeoutTimeMs = hostFadeoutMs.value_or(fadeoutMs);
  } catch (...) {
    // A failed setting must not leave the engine suspended (silent for good).
    engineBinding.Resume();
    throw;
  }
  engineBinding.Resume();
}

void Player::Impl::ReportInitFailure() {
  try {
    if (site->EventsFrozen()) return;
    const bool userMode = site->UserMode();
    Raise([](PlayerEvents& s) { s.InitFailed(); });
    if (DisplayInitFailure && userMode) messageService->ShowMessage(kInitFailureText, {});
  } catch (...) {
    if (DisplayInitFailure)
      messageService->ShowMessage(std::string(kInitFailureText) + kInitFailureFallbackSuffix, {});
  }
}

void Player::Impl::timInitFailed_Timer() {
  timInitFailed->SetEnabled(false);
  timInitFailed->SetInterval(0);
  ReportInitFailure();
}

void Player::Impl::hlp_ConfigChanged() {
  if (!site->UserMode()) return;
  const std::string fileName = FileName;
  if (BasicConfigDiffers()) {
    const bool wasPlaying = IsPlaying;
    CloseModule();
    StopEngine();
    if (!fileName.empty()) {
      // The reload plays when the module played before; AutoPlay itself reads as it
      // was afterwards, also when the load fails.
      struct AutoPlayRestore {
        bool& member;
        bool saved;
        ~AutoPlayRestore() { member = saved; }
      } restore{AutoPlay, AutoPlay};
      if (wasPlaying) AutoPlay = true;
      Load(fileName);
    }
  } else {
    ReConfigEx();
  }
}

void Player::Impl::hlp_LoadModuleRequest() { Load(hlp->RequestedModule()); }

}  // namespace songvane
