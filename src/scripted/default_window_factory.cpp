// Without a toolkit of the host's, the scripted windows answer from the default queue
// (and cancel when it holds nothing for them).
#include "scripted/scripted_windows.h"
#include "songvane/scripted.h"
#include "songvane/windows.h"

namespace songvane {

namespace {
std::shared_ptr<WindowFactory> MakeDefault() {
  return std::make_shared<scripted::ScriptedWindowFactory>(scripted::DefaultAnswerQueue());
}
std::shared_ptr<WindowFactory>& Current() {
  static std::shared_ptr<WindowFactory> current = MakeDefault();
  return current;
}
}  // namespace

WindowFactory& CurrentWindowFactory() { return *Current(); }

std::shared_ptr<WindowFactory> SetCurrentWindowFactory(std::shared_ptr<WindowFactory> factory) {
  auto previous = Current();
  Current() = factory ? std::move(factory) : MakeDefault();
  return previous;
}

}  // namespace songvane
