// SONGVANE_API marks what the shared libraries export: every public class and free
// function declared under include/songvane/. Everything else is built hidden.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define SONGVANE_API __attribute__((visibility("default")))
#else
#define SONGVANE_API
#endif
