// The engine's own entry points beside the classic set (midas_api.h): what a module
// says about itself, subsongs, time, levels and play controls of a play, and the
// renderer that writes a module's frames into the caller's buffers. Exported by
// libsongvane-engine.so as plain C functions; the binding binds them lazily like the
// others. Every entry point catches everything and reports failure as its documented
// result; none raises, none blocks on the audio thread beyond the mixer's short lock.
//
// Threading: the module and play entry points may be called from any thread (the
// engine serializes them); SONGVANEgetPlayTime and SONGVANEgetLevels take no lock and
// do not allocate. A renderer is used by one thread at a time; separate renderers run
// on separate threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// --- What a module says about itself ---------------------------------------------------

// The items SONGVANEdescribeModule and SONGVANErendererDescribe hand their sink, in
// this order. Texts are UTF-8, NUL-ended, line breaks as '\n'; `value` is 0 for texts
// unless said otherwise, `index` counts from 0 in lists and is 0 otherwise.
enum : int32_t {
  SONGVANE_ITEM_TITLE = 0,
  SONGVANE_ITEM_ARTIST = 1,
  SONGVANE_ITEM_MESSAGE = 2,           // the module's comment text, "" when it has none
  SONGVANE_ITEM_FORMAT_NAME = 3,       // the format's long name ("FastTracker 2 v1.04")
  SONGVANE_ITEM_FORMAT_ID = 4,         // "xm", "it", "s3m", "mod"
  SONGVANE_ITEM_TRACKER = 5,           // the tracker that saved it, when known
  SONGVANE_ITEM_ORDERS = 6,            // value: positions of the selected subsong
  SONGVANE_ITEM_PATTERNS = 7,          // value
  SONGVANE_ITEM_CHANNELS = 8,          // value
  SONGVANE_ITEM_INSTRUMENT = 9,        // text per instrument (none where the format has none)
  SONGVANE_ITEM_SAMPLE = 10,           // text per sample
  SONGVANE_ITEM_SUBSONG = 11,          // text: its name (may be ""), value: one pass in ms
  SONGVANE_ITEM_CURRENT_SUBSONG = 12,  // value: the selected subsong, -1 for all
  // Handed after the subsongs, once per subsong (index) whose duration is only as far
  // as the engine followed it: the song goes on past it. Absent for a whole duration.
  SONGVANE_ITEM_SUBSONG_CUT = 13,
  // Last, with every subsong selected (-1): value the duration of them all one after
  // another in ms, index 1 when it is whole (else the sum of the subsongs' items).
  SONGVANE_ITEM_ALL_SUBSONGS = 14,
};

typedef void (*SONGVANEsongSink)(void* user, int32_t item, int32_t index, const char* text,
                                 int64_t value);

// Calls `sink` once per item of the loaded module `module`. Returns 1, or 0 for an
// unknown handle or a null sink (then the sink is never called).
int32_t SONGVANEdescribeModule(int32_t module, SONGVANEsongSink sink, void* user);

// Loads `fileName` on the calling thread (any thread, without waiting on a play) and
// keeps it, so that the next MIDASloadModule of the same, unchanged file returns at
// once: a host loads on a worker thread, then on its UI thread. One module is kept; a
// new one replaces it. Returns 1, or 0 when the file does not load.
int32_t SONGVANEprepareModule(const char* fileName);

// Why the last open of the output failed (MIDASinit returning 0, or a MIDASinit after
// changed output options that went on with the old ones), in the words of the library
// that refused; "" when it opened. Copies it NUL-ended into `text`, cut to `size` bytes
// (nothing is written for a null `text` or a size of 0), and returns its whole length.
int32_t SONGVANEgetOutputError(char* text, int32_t size);

// Hands `sink` the file name extension (lowercase, no dot) of every module format the
// engine reads, one SONGVANE_ITEM_FORMAT_ID item each (index counting from 0). Returns
// how many, or 0 for a null sink.
int32_t SONGVANEdescribeFormats(SONGVANEsongSink sink, void* user);

// Selects subsong [0, count[ of `module`, or -1: every subsong one after another (the
// positions are then the whole order list's). A play of the module restarts at the
// start of that subsong; positions and the song length (MIDASgetModuleInfo) describe
// it from then on. Returns 1, or 0 for an unknown handle or an index out of range (then
// nothing changes).
int32_t SONGVANEselectSubsong(int32_t module, int32_t subsong);

// --- A play: time, levels and controls ------------------------------------------------

// Plays `module` (looping at its end, as MIDASplayModule with loopSong 1) right after the
// play `previousPlay`: the new play waits, primed, and is heard from the frame after
// the previous play's song ends, so that its first frame follows that song's last with
// no gap (crossfadeMs 0); with crossfadeMs > 0 it comes in that many ms before the end,
// the two crossing with equal-power gains. The previous play then ends at its song's
// end instead of starting over (its loop count still goes up once there), and renders
// nothing more until it is stopped. Stopping the previous play starts the waiting one
// at once; stopping the waiting one lets the previous loop again. While it waits, the
// new play's status is its first position and its time 0. Returns the new play handle,
// or 0 when the module or the previous play is unknown, the previous play already has a
// play waiting for it, or the plays are full.
int32_t SONGVANEplayModuleAfter(int32_t module, int32_t previousPlay, int32_t crossfadeMs);

// With endsAtSongEnd != 0 the play ends at its song's next end instead of starting over
// (its loop count still goes up once there) and renders nothing more until stopped, as
// a play does that another one follows; 0 lets it start over again. For the last song
// of a list. Returns 1, or 0 for a handle that does not play.
int32_t SONGVANEsetPlayEnd(int32_t playHandle, int32_t endsAtSongEnd);

// The audible time of the play in ms since the start of its subsong (what is heard
// now: the output's latency is compensated), in the song's own time: a tempo factor
// of 2 makes it run twice as fast, so it stays comparable with the duration and a
// seek. A loop starts it again at 0. Granularity: the mixer's 10 ms chunks. Returns 1,
// or 0 for a handle that does not play (then *elapsedMs is 0). Lock-free, no
// allocation; elapsedMs may be null.
int32_t SONGVANEgetPlayTime(int32_t playHandle, int64_t* elapsedMs);

// Moves the play to the start of the row that plays `ms` after its subsong's start (as
// if played up to there); the play status reports that row at once. Returns 1, or 0
// for a handle that does not play or a time outside [0, duration].
int32_t SONGVANEsetPositionMs(int32_t playHandle, int64_t ms);

// Moves the play to exactly `ms` after its subsong's start: to the row that plays then,
// as SONGVANEsetPositionMs does, and on through that row to the frame at `ms`, rendered
// and not heard, so that a resume goes on from the sample heard last; the new audio
// comes in over a short ramp (no click mid-sound). SONGVANEgetPlayTime then reports
// `ms`. Returns 1, or 0 for a handle that does not play or a time outside
// [0, duration].
int32_t SONGVANEsetPlayTime(int32_t playHandle, int64_t ms);

// Levels as heard now: peak 0..1 per channel and per side, decaying like a meter
// (about 20 dB in 1.5 s); 0 while nothing is heard. Writes min(count, channels)
// channel levels into `channels` (may be null when count is 0) and the master's left
// and right into `master` (may be null). Returns how many channel levels it wrote, 0
// for a handle that does not play (then it writes zeros). Lock-free, no allocation.
int32_t SONGVANEgetLevels(int32_t playHandle, float* channels, int32_t count, float* master);

enum : int32_t { SONGVANE_FACTOR_TEMPO = 0, SONGVANE_FACTOR_PITCH = 1 };
// Sets the tempo or pitch factor of the play, [0.25, 4] (clamped), at once; a new play
// starts at 1 with every channel unmuted. Returns 1, or 0 for a handle that does not
// play, an unknown factor or one that is not a number.
int32_t SONGVANEsetPlayFactor(int32_t playHandle, int32_t which, double factor);

// Mutes (muted != 0) or unmutes channel [0, channels[ of the play, at once. Returns 1,
// or 0 for a handle that does not play or a channel out of range.
int32_t SONGVANEsetChannelMuted(int32_t playHandle, int32_t channel, int32_t muted);

// --- The renderer: a module's frames into the caller's buffers --------------------------

typedef struct SONGVANErenderer SONGVANErenderer;

struct SONGVANErenderSettings {
  int32_t sampleRate;     // Hz, 8000..192000 (clamped; 0 = 48000)
  int32_t filterMode;     // as option 10
  int32_t mixingMode;     // as option 11
  int32_t amplification;  // percent, 0..1000
  int32_t volume;         // music volume 0..64
  int32_t repeatCount;    // extra passes after the first; -1 forever
};

enum : int32_t { SONGVANE_FRAMES_INT16 = 0, SONGVANE_FRAMES_FLOAT = 1 };

// Loads a module for rendering (regular files only, the engine's size cap), subsong 0
// selected. Null when it cannot be loaded or `settings` is null.
SONGVANErenderer* SONGVANErendererOpen(const char* fileName,
                                       const struct SONGVANErenderSettings* settings);
void SONGVANErendererClose(SONGVANErenderer* renderer);  // null is fine
int32_t SONGVANErendererDescribe(SONGVANErenderer* renderer, SONGVANEsongSink sink, void* user);
// As SONGVANEselectSubsong (-1: all, one after another); 1, or 0 for an index out of
// range (nothing changes).
int32_t SONGVANErendererSelectSubsong(SONGVANErenderer* renderer, int32_t subsong);
// 1, or 0 for a time outside [0, duration of the subsong] (nothing changes).
int32_t SONGVANErendererSeekMs(SONGVANErenderer* renderer, int64_t ms);
// The time of the next frame read, in ms from the subsong's start.
int64_t SONGVANErendererPositionMs(SONGVANErenderer* renderer);
// Writes up to `frames` interleaved stereo frames of `format` into `buffer`; returns
// how many: fewer only at the song's end (after its repeats and its fade), then 0.
// -1 for a null renderer or an unknown format; 0 for a null buffer or 0 frames.
int64_t SONGVANErendererRead(SONGVANErenderer* renderer, int32_t format, void* buffer,
                             int64_t frames);
// 1 once a read came back short because the song ended.
int32_t SONGVANErendererEnded(SONGVANErenderer* renderer);

}  // extern "C"

static_assert(sizeof(SONGVANErenderSettings) == 24);
