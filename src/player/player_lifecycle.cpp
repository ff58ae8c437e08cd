// Creation, options, restore and save, size, destruction, and the three commands that
// only hand a request to the Helper.
#include "binding/binding.h"
#include "player/player_impl.h"

namespace songvane {

using namespace player;

Player::Impl::Impl(std::shared_ptr<Site> siteIn, const ComponentRegistry& registryIn)
    : site(std::move(siteIn)), registry(registryIn) {
  if (!site) throw Error(5, "Player", "Invalid procedure call or argument (no Site)");

  // 1. The Helper, with its events connected to this control.
  hlp = registry.Create<Helper>(class_names::kHelper);
  hlp->SetListener(this);
  try {
    hlp->Attach();
    // 2.-4. The two lists and the message service.
    Instruments = std::make_shared<songvane::Instruments>();
    FileList = std::make_shared<songvane::FileList>();
    messageService = registry.Create<MessageService>(class_names::kMessageService);
    // The child components.
    dia = registry.Create<FileDialog>(class_names::kFileDialog);
    ShellFunc = registry.Create<songvane::ShellFunc>(class_names::kShellFunc);
    timInitFailed = site->CreateTimer([this] { timInitFailed_Timer(); });
    timInitFailed->SetEnabled(false);
    timInitFailed->SetInterval(kTimerIntervalMs);
    timMain = site->CreateTimer([this] { timMain_Timer(); });
    timMain->SetEnabled(false);
    timMain->SetInterval(kTimerIntervalMs);
  } catch (...) {
    // The control is not created after all: the Helper must not keep calling it.
    hlp->SetListener(nullptr);
    try {
      hlp->Detach();
    } catch (...) {
    }
    throw;
  }

  // 5.-6. The state starts cleared (the members' initialisers); 7. the defaults.
  UserControl_InitProperties();
  // 8. This Player's own engine binding starts empty; the engine stays closed.
  engineBinding.Startup();
}

Player::Impl::~Impl() {
  // A destructor cannot hand failures on, so a failing close does not stop the
  // Helper from being detached.
  try {
    if (!EngineFailed) CloseModule();
  } catch (...) {
  }
  try {
    StopEngine();
  } catch (...) {
  }
  timMain.reset();
  timInitFailed.reset();
  Instruments.reset();
  FileList.reset();
  messageService.reset();
  hlp->SetListener(nullptr);
  try {
    hlp->Detach();
  } catch (...) {
  }
  hlp.reset();
}

void Player::Impl::UserControl_InitProperties() {
  DisplayInitFailure = true;
  DisplayLoadFailure = true;
  UnloadEngineOnClose = true;
  AutoPlay = true;
}

void Player::Impl::UserControl_ReadProperties(PropertyBag& bag) {
  try {
    DisplayInitFailure = bag.ReadProperty(kKeyDisplayInitFailure, kTrue) != 0;
    DisplayLoadFailure = bag.ReadProperty(kKeyDisplayLoadFailure, kTrue) != 0;
    AllowMultiOpen = bag.ReadProperty(kKeyAllowMultiOpen, kFalse) != 0;
    UnloadEngineOnClose = bag.ReadProperty(kKeyUnloadEngineOnClose, kTrue) != 0;
    AutoPlay = bag.ReadProperty(kKeyAutoPlay, kTrue) != 0;
    if (!UnloadEngineOnClose) StartEngine();
    if (InitFailurePending) timInitFailed->SetEnabled(true);
  } catch (...) {
    UserControl_InitProperties();
  }
}

void Player::Impl::UserControl_WriteProperties(PropertyBag& bag) {
  bag.WriteProperty(kKeyDisplayInitFailure, ToAutomation(DisplayInitFailure), kTrue);
  bag.WriteProperty(kKeyDisplayLoadFailure, ToAutomation(DisplayLoadFailure), kTrue);
  bag.WriteProperty(kKeyAllowMultiOpen, ToAutomation(AllowMultiOpen), kFalse);
  bag.WriteProperty(kKeyUnloadEngineOnClose, ToAutomation(UnloadEngineOnClose), kTrue);
  bag.WriteProperty(kKeyAutoPlay, ToAutomation(AutoPlay), kTrue);
}

void Player::Impl::UserControl_Resize() { site->SetSizeTwips(kWidthTwips, kHeightTwips); }

void Player::Impl::WriteOption(bool& member, const char* key, bool value) {
  member = value;
  site->PropertyChanged(key);
}

void Player::Impl::SetUnloadEngineOnClose(bool value) {
  UnloadEngineOnClose = value;
  if (!IsLoaded) {
    if (value && EngineOpen)
      StopEngine();
    else if (!value && !EngineOpen)
      StartEngine();
  }
  site->PropertyChanged(kKeyUnloadEngineOnClose);
}

void Player::Impl::About() {
  try {
    hlp->ShowAbout();
  } catch (...) {
  }
}

void Player::Impl::ShowConfig(int32_t& config) { hlp->ShowConfigDialog(config); }

void Player::Impl::ShowHelp(int32_t& help) { hlp->ShowHelpTopic(help); }

}  // namespace songvane
