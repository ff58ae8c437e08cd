// The texts the control shows through its MessageService when the engine cannot start
// or a file does not load; the Renderer's load failure says the same. "%1" is the
// file name.
//
// Threading: constants. Failures: none.
#pragma once

namespace songvane::companions {

inline constexpr const char* kInitFailureText =
    "Unable to initialize the playback engine. Maybe there is already another application that "
    "uses your sound device. Please try again later.";
inline constexpr const char* kInitFailureFallbackSuffix = " (Code: T2)";
inline constexpr const char* kLoadFailureText =
    "Unable to load module '%1'. Either this file does not exist or it is corrupt. Please try "
    "another module.";

}  // namespace songvane::companions
