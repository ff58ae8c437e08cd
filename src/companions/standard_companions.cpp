// The standard companions for hosts without windows, built from the project's own
// parts: the standard Helper, the stderr MessageService and the headless dialogs and
// shell functions.
#include "songvane/standard_companions.h"

#include <iostream>

#include "companions/standard_helper.h"
#include "companions/stderr_message_service.h"
#include "songvane/scripted.h"

namespace songvane {

void RegisterStandardCompanions(ComponentRegistry& registry, StandardCompanionOptions options) {
  auto shared = std::make_shared<const StandardCompanionOptions>(std::move(options));
  registry.Register<Helper>(class_names::kHelper, [shared]() -> std::shared_ptr<Helper> {
    companions::StandardHelper::Options helper;
    helper.path = shared->settingsPath;
    helper.site = shared->site;
    helper.warn = shared->warn;
    auto made = std::make_shared<companions::StandardHelper>(std::move(helper));
    if (shared->outputMode) made->SetSessionOutputMode(static_cast<int32_t>(*shared->outputMode));
    return made;
  });
  registry.Register<MessageService>(
      class_names::kMessageService, [shared]() -> std::shared_ptr<MessageService> {
        return std::make_shared<companions::StderrMessageService>(std::cerr, shared->messagePrefix);
      });
  // A queue of its own that nobody fills: every dialog is cancelled, and answers meant
  // for the project's scripted tests never reach these.
  scripted::RegisterScriptedCompanions(registry, std::make_shared<scripted::AnswerQueue>());
}

}  // namespace songvane
