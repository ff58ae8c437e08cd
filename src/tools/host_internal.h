// SONGVANE_HOST_INTERNAL marks the few internal classes and functions that
// libsongvane.so.0 still exports because the Qt front (libsongvane-qt.so.0, the qt layer)
// builds on them; the programs use the public headers alone. Each shows in the checked
// list of exported symbols (tests/install/exported_symbols/), and the mark goes as soon
// as its host uses the public headers alone. Nothing else internal is exported.
#pragma once

#define SONGVANE_HOST_INTERNAL __attribute__((visibility("default")))

// SONGVANE_HIDDEN keeps internal what would otherwise take the default visibility of
// the exported class around it: the implementation class of a public class (its
// Player::Impl, Renderer::Impl) is nested in it. Only in a build that hides the
// internals (cmake/exports.cmake): the test build reaches them.
#ifdef SONGVANE_HIDE_INTERNALS
#define SONGVANE_HIDDEN __attribute__((visibility("hidden")))
#else
#define SONGVANE_HIDDEN
#endif
