// Export of one pass of a song (no looping) to a 16-bit stereo PCM WAV file, as fast as
// the machine allows, through the engine with the playback settings given.
//
// Threading: any thread; an export is independent of every Player and of the engine's
// playback. `progress` is called now and then on the calling thread.
// Failures: throws Error 48 when the engine library cannot be loaded and Error 453 when
// it has no export entry point; returns false when the module does not load, `wavPath`
// may not be written or the WAV file cannot be written. An existing `wavPath` is
// replaced only with `replace`, and only when it is a regular file that is not the
// module itself. The file is written under a fresh temporary name beside `wavPath` and
// renamed into place when complete, so a failed export leaves nothing behind.
#pragma once

#include <functional>
#include <string>

#include "songvane/export.h"
#include "songvane/settings.h"

namespace songvane {

// Uses MixRate, MixingMode, FilterMode, Amplification and Volume of `settings`.
// `progress` receives the fraction done, 0..1; it may be empty.
SONGVANE_API bool ExportWav(const std::string& module, const std::string& wavPath,
                            const Settings& settings, bool replace = false,
                            const std::function<void(double fraction)>& progress = {});

}  // namespace songvane
