// Fast rendering of a module to a WAV file, without real-time pacing: the same decoder
// and settings as playback, for export. Exported by libsongvane-engine.so beside the
// playback entry points, as plain C functions.
#pragma once

#include <cstdint>

extern "C" {

// Progress callback: fraction of the song rendered, 0..1; called now and then on the
// calling thread. May be null.
typedef void (*SONGVANErenderProgress)(double fraction, void* user);

// Renders one pass of the song (no looping, with the short fade libopenmpt gives at
// the end) to a 16-bit stereo PCM WAV file, through the same path as a renderer.
//   mixRate:       Hz, 8000..192000 (0 = 48000); clamped like option 1
//   mixingMode:    as option 11 (0 stereo, 1 mono, 2 narrow stereo)
//   filterMode:    as option 10 (0 default, 1 none, 2 linear, 3 cubic, 4 sinc)
//   amplification: percent, 100 = unity (0..1000)
//   volume:        music volume 0..64, 64 = full
//   flags:         0, or SONGVANE_RENDER_REPLACE to replace an existing regular file
// An existing wavPath is never replaced without SONGVANE_RENDER_REPLACE, and never
// replaced at all when it is the module itself, a folder, a device, a link or anything
// but a regular file. The file is written beside wavPath under a fresh temporary name
// (created exclusively, never through a link) and renamed into place when complete, so
// a failed render leaves nothing behind and never changes what was at wavPath.
// Returns 1 on success, 0 when the module cannot be loaded, wavPath may not be written,
// or the file cannot be written.
// Thread-safe: independent of the playback engine's state.
#define SONGVANE_RENDER_REPLACE 1
int32_t SONGVANErenderToWav(const char* module, const char* wavPath, int32_t mixRate,
                            int32_t mixingMode, int32_t filterMode, int32_t amplification,
                            int32_t volume, SONGVANErenderProgress progress, void* user,
                            int32_t flags);

}  // extern "C"
