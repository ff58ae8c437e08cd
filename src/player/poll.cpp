// The 100 ms position poll and the change events it raises.
#include "binding/binding.h"
#include "player/player_impl.h"

namespace songvane {

namespace {

// Clears PollBusy on every way out, so that a failure inside one poll (a handler that
// throws, an engine figure that overflows) does not silence every later poll.
class PollBusyScope {
 public:
  explicit PollBusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  ~PollBusyScope() { busy_ = false; }
  PollBusyScope(const PollBusyScope&) = delete;
  PollBusyScope& operator=(const PollBusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

void Player::Impl::timMain_Timer() {
  if (PollBusy) return;  // a nested poll is skipped, not repeated later
  PollBusyScope busy(PollBusy);
  engineBinding.GetPlayStatus();
  // Each comparison reads the binding afresh: a handler's call back into the control
  // may have moved it meanwhile.
  const binding::BindingState& status = engineBinding.State();
  if (status.g_Position != CurrentPosition) {
    CurrentPosition = status.g_Position;
    RaisePositionChange();
  }
  if (status.g_Pattern != CurrentPattern) {
    CurrentPattern = status.g_Pattern;
    RaisePatternChange();
  }
  if (status.g_Row != CurrentRow) {
    CurrentRow = status.g_Row;
    RaiseRowChange();
  }
  if (status.g_LoopCount != CurrentLoop) {
    CurrentLoop = status.g_LoopCount;
    Raise([](PlayerEvents& s) { s.ModuleRestart(); });
  }
}

// Each handler gets the member itself; what it writes there stays.
void Player::Impl::RaisePositionChange() {
  Raise([this](PlayerEvents& s) { s.PositionChange(CurrentPosition); });
}

void Player::Impl::RaisePatternChange() {
  Raise([this](PlayerEvents& s) { s.PatternChange(CurrentPattern); });
}

void Player::Impl::RaiseRowChange() {
  Raise([this](PlayerEvents& s) { s.RowChange(CurrentRow); });
}

}  // namespace songvane
