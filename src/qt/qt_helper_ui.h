// The standard Helper's dialogs on Qt: the configuration dialog (modal), the help
// window (stays open beside the program) and the about box (modal).
#pragma once

#include "songvane/standard_helper.h"

namespace songvane::qt {

class QtHelperUi : public songvane::HelperUi {
 public:
  // True when the user pressed OK with at least one value changed.
  bool ShowConfigDialog(int32_t page, songvane::Settings& settings) override;
  void ShowHelpTopic(int32_t topic) override;
  void ShowAbout() override;
};

}  // namespace songvane::qt
