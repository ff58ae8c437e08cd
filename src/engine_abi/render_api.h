// Fast rendering of a module to a WAV file, without real-time pacing: the same decoder
// and settings as playback, for export. Exported by libsongvane-engine.so beside the
// playback entry points, as plain C functions.
#pragma once

#include <cstdint>

extern "C" {

// Progress callback: fraction of the song rendered, 0..1; called now and then on the
// calling thread. May be null.
typedef void (*SONGVANErenderProgress)(double fraction, void* user);

// Renders one pass of the song (no looping) to a 16-bit stereo PCM WAV file.
//   mixRate:       Hz, 8000..192000 (0 = 48000); clamped like option 1
//   mixingMode:    as option 11 (0 stereo, 1 mono, 2 narrow stereo)
//   filterMode:    as option 10 (0 default, 1 none, 2 linear, 3 cubic, 4 sinc)
//   amplification: percent, 100 = unity (0..1000)
//   volume:        music volume 0..64, 64 = full
// The file is written beside wavPath under a temporary name and renamed into place
// when complete, so a failed render never leaves a partial file at wavPath.
// Returns 1 on success, 0 when the module cannot be loaded or the file not written.
// Thread-safe: independent of the playback engine's state.
int32_t SONGVANErenderToWav(const char* module, const char* wavPath, int32_t mixRate,
                            int32_t mixingMode, int32_t filterMode, int32_t amplification,
                            int32_t volume, SONGVANErenderProgress progress, void* user);

}  // extern "C"
