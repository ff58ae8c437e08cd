// The host's HeadlessSite: every call goes to the site the project's own programs and
// tests use, so both behave alike.
#include "songvane/headless_site.h"

#include "platform/headless_site.h"

namespace songvane {

namespace {
// The public Clock and the inner one are separate enums, so the value is matched by name rather
// than cast and their orders need not agree. Anything but kVirtual becomes kReal.
platform::Clock Inner(HeadlessSite::Clock clock) {
  return clock == HeadlessSite::Clock::kVirtual ? platform::Clock::kVirtual
                                                : platform::Clock::kReal;
}
}  // namespace

HeadlessSite::HeadlessSite(Clock clock)
    : site_(std::make_unique<platform::HeadlessSite>(Inner(clock))) {}

// Defaulted here, where platform::HeadlessSite is a complete type, which a std::unique_ptr needs
// to destroy it.
HeadlessSite::~HeadlessSite() = default;

std::unique_ptr<Timer> HeadlessSite::CreateTimer(std::function<void()> onTick) {
  return site_->CreateTimer(std::move(onTick));
}
void HeadlessSite::PropertyChanged(const std::string& name) {
  site_->PropertyChanged(name);
  // The inner site records every notice for tests; a long-running host needs none.
  site_->ClearPropertyChanges();
}
bool HeadlessSite::UserMode() const { return site_->UserMode(); }
bool HeadlessSite::EventsFrozen() const { return site_->EventsFrozen(); }
void HeadlessSite::DoEvents() { site_->DoEvents(); }
void HeadlessSite::SetSizeTwips(int32_t width, int32_t height) {
  site_->SetSizeTwips(width, height);
}
int32_t HeadlessSite::WidthTwips() const { return site_->WidthTwips(); }
int32_t HeadlessSite::HeightTwips() const { return site_->HeightTwips(); }

void HeadlessSite::SetUserMode(bool userMode) { site_->SetUserMode(userMode); }
void HeadlessSite::SetEventsFrozen(bool frozen) { site_->SetEventsFrozen(frozen); }
// EventsFrozen above asks the same inner site that does the restoring, so a player that asks this
// object during the call sees the freeze.
void HeadlessSite::Restore(Player& player, PropertyBag& bag) { site_->Restore(player, bag); }
void HeadlessSite::SetPropertyChangedHandler(std::function<void(const std::string& name)> handler) {
  site_->SetPropertyChangedHandler(std::move(handler));
}

// In a member body the unqualified Clock is this class's own enum, so the inner one needs its
// namespace.
HeadlessSite::Clock HeadlessSite::ClockKind() const {
  return site_->ClockKind() == platform::Clock::kVirtual ? Clock::kVirtual : Clock::kReal;
}
int64_t HeadlessSite::NowMs() const { return site_->NowMs(); }
void HeadlessSite::AdvanceBy(int64_t ms) { site_->AdvanceBy(ms); }
void HeadlessSite::RunFor(int64_t ms) { site_->RunFor(ms); }
bool HeadlessSite::RunUntil(const std::function<bool()>& done, int64_t timeoutMs) {
  return site_->RunUntil(done, timeoutMs);
}
// Adds no lock of its own: the call just reads site_, which the constructor sets, so the inner
// site's locking decides which threads may call while this object lives.
void HeadlessSite::Quit() { site_->Quit(); }
void HeadlessSite::Post(std::function<void()> work) { site_->Post(std::move(work)); }

}  // namespace songvane
