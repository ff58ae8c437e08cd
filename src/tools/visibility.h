#pragma once

// SONGVANE_HIDDEN keeps internal what would otherwise take the default visibility of
// the exported class around it: the implementation class of a public class (its
// Player::Impl, Renderer::Impl) is nested in it. Only in a build that hides the
// internals (cmake/exports.cmake): the test build reaches them.
#ifdef SONGVANE_HIDE_INTERNALS
#define SONGVANE_HIDDEN __attribute__((visibility("hidden")))
#else
#define SONGVANE_HIDDEN
#endif
