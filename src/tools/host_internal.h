// SONGVANE_HOST_INTERNAL marks the few internal classes and functions that
// libsongvane.so.0 still exports because the Qt front (libsongvane-qt.so.0, the qt layer)
// builds on them; the programs use the public headers alone. Each shows in the checked
// list of exported symbols (tests/install/exported_symbols/), and the mark goes as soon
// as its host uses the public headers alone. Nothing else internal is exported.
#pragma once

#define SONGVANE_HOST_INTERNAL __attribute__((visibility("default")))
