// The binding of the engine's own entry points (songvane_api.h): what a module says
// about itself, its subsongs, the time, levels and controls of a play, and the
// renderer. Like the classic entry points they are bound lazily, one by one.
//
// Threading: any thread (the engine serializes); PlayTimeMs and Levels take no lock
// and do not allocate once bound.
// Failures: an entry point that cannot be bound throws Error 48 / 453 naming it,
// except in the noexcept readers, which then report 0. Nothing else throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_abi/songvane_api.h"
#include "songvane/renderer.h"

namespace songvane::binding {

// Everything the engine reports about the loaded module `module` (figures as the
// selected subsong has them); an empty SongInfo for an unknown handle.
SongInfo DescribeModule(int32_t module);
// Loads `fileName` for the next load of it (SONGVANEprepareModule); false when it does
// not load.
bool PrepareModule(const std::string& fileName);
// Why the engine's last open of its output failed, in the refusing library's words;
// "" when it opened or when the engine cannot say (then nothing throws).
std::string OutputError() noexcept;
// The extensions (lowercase, no dot) of every format the engine reads.
std::vector<std::string> ModuleExtensions();
// Selects a subsong of `module` (a play of it restarts there); false when the engine
// refuses (an unknown handle, an index out of range).
bool SelectSubsong(int32_t module, int32_t subsong);

int64_t PlayTimeMs(int32_t playHandle) noexcept;  // 0 when it does not play
// The same, false when the engine does not know the play's time (0 ms is a time).
bool ReadPlayTimeMs(int32_t playHandle, int64_t& ms) noexcept;
bool SetPositionMs(int32_t playHandle, int64_t ms);
// On to exactly `ms` (SONGVANEsetPlayTime); an engine without that entry point moves to
// the row's start, as SetPositionMs.
bool SetPlayTime(int32_t playHandle, int64_t ms);
// Channel levels written (zeros and 0 when it does not play); master may be null.
int32_t Levels(int32_t playHandle, float* channels, int32_t count, float* master) noexcept;
bool SetPlayFactor(int32_t playHandle, int32_t which, double factor);
bool SetChannelMuted(int32_t playHandle, int32_t channel, bool muted);
bool SetPlayEnd(int32_t playHandle, bool endsAtSongEnd);

// The renderer entry points, one to one.
SONGVANErenderer* RendererOpen(const std::string& fileName, const SONGVANErenderSettings& settings);
void RendererClose(SONGVANErenderer* renderer) noexcept;
SongInfo RendererDescribe(SONGVANErenderer* renderer);
bool RendererSelectSubsong(SONGVANErenderer* renderer, int32_t subsong);
bool RendererSeekMs(SONGVANErenderer* renderer, int64_t ms);
int64_t RendererPositionMs(SONGVANErenderer* renderer);
int64_t RendererRead(SONGVANErenderer* renderer, int32_t format, void* buffer, int64_t frames);
bool RendererEnded(SONGVANErenderer* renderer);

}  // namespace songvane::binding
