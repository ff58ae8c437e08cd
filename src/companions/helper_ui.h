// The dialogs of the standard Helper (songvane::HelperUi, declared with it in the
// public songvane/standard_helper.h, so that a host with windows can supply its own).
// The terminal one is MakeTerminalHelperUi, in standard_helper.h.
#pragma once

#include "songvane/standard_helper.h"

namespace songvane::companions {

using songvane::HelperUi;

}  // namespace songvane::companions
