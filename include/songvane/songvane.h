/* The C API of Songvane: song information, the Renderer and the Player from C and from
 * any language with a C foreign-function interface (Python's ctypes, Rust, Go, ...).
 * It is part of libsongvane.so.0 and wraps the C++ API of the other headers.
 *
 * Handles. Every object is reached through an opaque handle that the library hands out
 * (songvane_player, songvane_renderer) or a read-only record it owns
 * (songvane_song_info). A handle is never reused: a call with a closed handle, a NULL
 * one or one of another kind returns SONGVANE_ERROR_INVALID_HANDLE (or _NULL_ARGUMENT)
 * and does nothing.
 *
 * Errors. Every call that can fail returns a songvane_result: SONGVANE_OK (0) or an
 * error code; outputs are written through pointers, and only on success.
 * songvane_error_string(code) names a code; songvane_last_error_message() gives the
 * library's own message of the last failed call on the calling thread (the load
 * failure message, "Subscript out of range", ...). No C++ exception ever leaves the
 * library.
 *
 * Threading.
 *  - Song information and Renderers: any thread; one handle is used from one thread
 *    at a time, separate handles may run on separate threads at once.
 *  - A Player is used from the thread that created it; a call from another thread
 *    returns SONGVANE_ERROR_WRONG_THREAD. Its events are delivered on that thread,
 *    synchronously, from inside the call that raised them (a command, or
 *    songvane_player_pump). The Player's 100 ms position poll and its other timers
 *    run only while songvane_player_pump runs: a host without an event loop of its
 *    own calls it regularly (a game once per frame with max_ms 0, a script with a
 *    larger max_ms). An event callback may call back into the Player, close it
 *    included (the close then takes effect when the outermost call returns).
 *
 * Text is UTF-8. Strings returned as const char* belong to the library and live as
 * long as the record or handle they came from; strings copied into a caller's buffer
 * (songvane_player_title, ...) are NUL-terminated, and a buffer too small gets
 * SONGVANE_ERROR_BUFFER_TOO_SMALL with the size needed.
 */
#ifndef SONGVANE_SONGVANE_H
#define SONGVANE_SONGVANE_H

#include <stddef.h>
#include <stdint.h>

#include "songvane/version.h" /* SONGVANE_VERSION_MAJOR, _MINOR, _PATCH, _STRING, _NUMBER */

#if defined(__GNUC__) || defined(__clang__)
#define SONGVANE_C_API __attribute__((visibility("default")))
#else
#define SONGVANE_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Versions and errors ------------------------------------------------------- */

/* The version of the library the host runs with, "MAJOR.MINOR.PATCH"; compare with
 * SONGVANE_VERSION_STRING, the headers' version. Never fails. */
SONGVANE_C_API const char* songvane_version(void);
/* MAJOR * 10000 + MINOR * 100 + PATCH of the running library. */
SONGVANE_C_API int32_t songvane_version_number(void);

typedef enum songvane_result {
  SONGVANE_OK = 0,
  SONGVANE_ERROR_NULL_ARGUMENT = 1,    /* a NULL handle, path, buffer or output pointer */
  SONGVANE_ERROR_INVALID_HANDLE = 2,   /* closed, never opened, or of another kind */
  SONGVANE_ERROR_WRONG_THREAD = 3,     /* a Player used from another thread than its own */
  SONGVANE_ERROR_BUFFER_TOO_SMALL = 4, /* the size needed was written to *needed */
  SONGVANE_ERROR_OUT_OF_RANGE = 5,     /* an index, time or value outside its range */
  SONGVANE_ERROR_INVALID_ARGUMENT = 6, /* another value the call cannot take */
  SONGVANE_ERROR_LOAD_FAILED = 7,      /* the file is missing, unreadable or no module */
  SONGVANE_ERROR_ENGINE = 8,           /* the engine library or an entry point is missing */
  SONGVANE_ERROR_OUT_OF_MEMORY = 9,
  SONGVANE_ERROR_FAILED = 10,  /* another failure of the library (see the message) */
  SONGVANE_ERROR_INTERNAL = 11 /* an unexpected fault inside the library */
} songvane_result;

/* A short English text for a code ("invalid handle"); "unknown error" for any other
 * value. Never NULL. */
SONGVANE_C_API const char* songvane_error_string(int code);
/* The library's message for the last call that failed on this thread; "" before any.
 * Valid until the next failing call on this thread. */
SONGVANE_C_API const char* songvane_last_error_message(void);
/* The library's error number behind the last failure on this thread (the automation
 * numbers of the C++ API: 9 out of range, 321 invalid file format, 48 engine library
 * missing, ...), or 0 when the C API itself refused the call. */
SONGVANE_C_API int32_t songvane_last_error_number(void);

/* ---- Song information ---------------------------------------------------------- */

typedef struct songvane_subsong_info {
  const char* name;          /* may be "" */
  int64_t duration_ms;       /* one pass, as played with its loop */
  int32_t duration_complete; /* 1: the whole song was followed; 0: the time is a lower
                                bound (a song that never ends, cut at the scan's limit) */
} songvane_subsong_info;

/* What a module says about itself. The library owns the record; later versions only
 * add fields at the end. */
typedef struct songvane_song_info {
  const char* title;
  const char* artist;
  const char* message;     /* the module's comment text, lines split by '\n' */
  const char* format_name; /* the format's long name */
  const char* format_id;   /* "xm", "it", "s3m", "mod", ... */
  const char* tracker;     /* the tracker that saved it, "" when unknown */
  int32_t channels;
  int32_t patterns;
  int32_t length;            /* song length in positions (orders) */
  int64_t duration_ms;       /* of the first subsong */
  int32_t duration_complete; /* as songvane_subsong_info's */
  int32_t subsong_count;     /* at least 1 */
  const songvane_subsong_info* subsongs;
  int32_t instrument_count; /* 0 where the format has no instruments */
  const char* const* instrument_names;
  int32_t sample_count;
  const char* const* sample_names;
} songvane_song_info;

/* Reads `path` (a regular file) without playing it and writes a new record to *info;
 * close it with songvane_info_close. Fails with SONGVANE_ERROR_LOAD_FAILED when the
 * file is missing or no module, SONGVANE_ERROR_ENGINE without the engine library. */
SONGVANE_C_API songvane_result songvane_info_open(const char* path,
                                                  const songvane_song_info** info);
/* Releases a record from songvane_info_open (not one a Renderer lends). */
SONGVANE_C_API songvane_result songvane_info_close(const songvane_song_info* info);

/* ---- Renderer: a song's frames into the host's buffers ------------------------- */

typedef struct songvane_renderer songvane_renderer;

typedef enum songvane_stereo {
  SONGVANE_STEREO = 0, /* full stereo separation */
  SONGVANE_MONO = 1,
  SONGVANE_NARROW = 2 /* narrow stereo, for headphones */
} songvane_stereo;

/* Out-of-range values are clamped as the settings file's are;
 * songvane_renderer_settings tells the values in force. */
typedef struct songvane_render_settings {
  int32_t sample_rate;   /* Hz, 8000..192000; default 48000 */
  int32_t channels;      /* frames of 2 (left, right; the default) or 1 (mono) samples */
  int32_t interpolation; /* 0 the engine's default, 1 none, 2 linear, 3 cubic, 4 sinc */
  int32_t stereo;        /* a songvane_stereo; 1 channel is always mono */
  int32_t gain_percent;  /* amplification, 0..1000, 100 = unity (the default) */
  int32_t volume;        /* music volume 0..64; default 64 */
  int32_t repeat_count;  /* extra passes after the first: 0 (default) once, -1 for ever */
} songvane_render_settings;

/* Fills *settings with the defaults. */
SONGVANE_C_API void songvane_render_settings_init(songvane_render_settings* settings);

/* Loads `path` with `settings` (NULL: the defaults) and selects subsong 0. */
SONGVANE_C_API songvane_result songvane_renderer_open(const char* path,
                                                      const songvane_render_settings* settings,
                                                      songvane_renderer** renderer);
SONGVANE_C_API songvane_result songvane_renderer_close(songvane_renderer* renderer);
/* The song's information, owned by the renderer (do not close it). */
SONGVANE_C_API songvane_result songvane_renderer_info(songvane_renderer* renderer,
                                                      const songvane_song_info** info);
SONGVANE_C_API songvane_result songvane_renderer_settings(songvane_renderer* renderer,
                                                          songvane_render_settings* settings);
/* Selects subsong [0, subsong_count[, or -1: every subsong one after another (the
 * duration is then their sum), and restarts at its beginning. */
SONGVANE_C_API songvane_result songvane_renderer_select_subsong(songvane_renderer* renderer,
                                                                int32_t index);
SONGVANE_C_API songvane_result songvane_renderer_subsong(songvane_renderer* renderer,
                                                         int32_t* index);
/* Moves to the start of the row that plays `ms` after the subsong's start;
 * SONGVANE_ERROR_OUT_OF_RANGE for a time < 0 or past its duration. */
SONGVANE_C_API songvane_result songvane_renderer_seek_ms(songvane_renderer* renderer, int64_t ms);
/* Time of the next frame a read returns, from the subsong's start. */
SONGVANE_C_API songvane_result songvane_renderer_position_ms(songvane_renderer* renderer,
                                                             int64_t* ms);
/* Write up to `frames` interleaved frames (frames * channels samples: `buffer` must hold
 * that many) and store how many were written in *written: fewer than asked only at the
 * end of the song, then 0. The 16-bit samples are the float ones clamped to -1..1 and
 * scaled by 32767, rounded to nearest. */
SONGVANE_C_API songvane_result songvane_renderer_read_int16(songvane_renderer* renderer,
                                                            int16_t* buffer, size_t frames,
                                                            size_t* written);
SONGVANE_C_API songvane_result songvane_renderer_read_float(songvane_renderer* renderer,
                                                            float* buffer, size_t frames,
                                                            size_t* written);
/* *ended is 1 once the song has ended (a read then writes 0 frames), else 0. */
SONGVANE_C_API songvane_result songvane_renderer_ended(songvane_renderer* renderer, int32_t* ended);

/* ---- Player -------------------------------------------------------------------- */

typedef struct songvane_player songvane_player;

/* The seventeen events; the values are their automation identifiers. */
typedef enum songvane_event {
  SONGVANE_EVENT_BEFORE_LOAD = 1,
  SONGVANE_EVENT_AFTER_LOAD = 2,
  SONGVANE_EVENT_BEFORE_PLAY = 3,
  SONGVANE_EVENT_AFTER_PLAY = 4,
  SONGVANE_EVENT_BEFORE_STOP = 5,
  SONGVANE_EVENT_AFTER_STOP = 6,
  SONGVANE_EVENT_BEFORE_PAUSE = 7,
  SONGVANE_EVENT_AFTER_PAUSE = 8,
  SONGVANE_EVENT_BEFORE_CLOSE = 9,
  SONGVANE_EVENT_AFTER_CLOSE = 10,
  SONGVANE_EVENT_BEFORE_FADEOUT = 11,
  SONGVANE_EVENT_AFTER_FADEOUT = 12,
  SONGVANE_EVENT_MODULE_RESTART = 13,
  SONGVANE_EVENT_INIT_FAILED = 14,
  SONGVANE_EVENT_POSITION_CHANGE = 15,
  SONGVANE_EVENT_PATTERN_CHANGE = 16,
  SONGVANE_EVENT_ROW_CHANGE = 17
} songvane_event;

/* The event's name as the C++ API spells it ("RowChange"); NULL for another value. */
SONGVANE_C_API const char* songvane_event_name(int event);

/* Receives every event. `args` is NULL for the events without an argument; for
 * PositionChange, PatternChange and RowChange it points at the Player's own figure
 * (1-based, 0 when stopped): a value the callback writes there is kept. */
typedef void (*songvane_event_callback)(songvane_player* player, songvane_event event,
                                        int32_t* args, void* user);
/* A message for the user (a load that failed, an engine that did not start), its
 * placeholders filled. */
typedef void (*songvane_message_callback)(const char* text, void* user);

/* What the open dialog of songvane_player_show_load gives back: the callback adds each
 * chosen file with songvane_file_choice_add (none: the user cancelled). */
typedef struct songvane_file_choice songvane_file_choice;
SONGVANE_C_API songvane_result songvane_file_choice_add(songvane_file_choice* choice,
                                                        const char* path);
/* `filter` is pairs of description and patterns separated by '|', the patterns by ';'.
 * Called on the Player's thread; `choice` is valid only during the call. */
typedef void (*songvane_open_files_callback)(songvane_file_choice* choice, const char* initial_dir,
                                             const char* filter, int32_t multi_select, void* user);

typedef struct songvane_player_options {
  const char* settings_path;                  /* the settings file; NULL or "": the user's own
                                                 ($XDG_CONFIG_HOME/songvane/songvane.conf) */
  int32_t output_mode;                        /* -1 (the default): the settings file's; 0 the sound
                                                 server, 1 silent output, 2 SDL2; never saved */
  songvane_message_callback on_message;       /* NULL: one line on stderr */
  songvane_open_files_callback on_open_files; /* NULL: a dialog that cancels */
  void* user;                                 /* passed to both callbacks */
} songvane_player_options;

/* Fills *options with the defaults (the standard companions). */
SONGVANE_C_API void songvane_player_options_init(songvane_player_options* options);

/* Creates a Player on the calling thread, with `options` (NULL: the defaults). The
 * engine stays closed until the first load. */
SONGVANE_C_API songvane_result songvane_player_create(const songvane_player_options* options,
                                                      songvane_player** player);
/* Stops (at once, without the fade-out songvane_player_stop makes) and closes the
 * module and the engine, and releases the Player. The handle is
 * invalid at once and no further event reaches the callback; called from an event
 * callback, the Player is released when the outermost call into it returns (a
 * running pump ends). Close every Player before the program exits. */
SONGVANE_C_API songvane_result songvane_player_close(songvane_player* player);
/* The one callback of every event (NULL: none). */
SONGVANE_C_API songvane_result songvane_player_set_event_callback(songvane_player* player,
                                                                  songvane_event_callback callback,
                                                                  void* user);
/* Runs the Player's timers (the 100 ms poll and its events) and the work posted to it:
 * what is due now, then for up to `max_ms` more, waiting between ticks.
 * songvane_player_quit ends a running pump early. */
SONGVANE_C_API songvane_result songvane_player_pump(songvane_player* player, int32_t max_ms);
/* Ends the running (or the next) songvane_player_pump of this Player. Any thread. */
SONGVANE_C_API songvane_result songvane_player_quit(songvane_player* player);

/* Loads `path` (and plays it with the AutoPlay option). A file that does not load
 * gives SONGVANE_ERROR_LOAD_FAILED, with the load failure message as the last error
 * message (and, with DisplayLoadFailure, shown through the message callback). */
SONGVANE_C_API songvane_result songvane_player_load(songvane_player* player, const char* path);
/* The open dialog (songvane_player_options.on_open_files) fills the play list; the
 * first file chosen is loaded. *loaded (may be NULL) tells whether it loaded. */
SONGVANE_C_API songvane_result songvane_player_show_load(songvane_player* player, int32_t* loaded);
SONGVANE_C_API songvane_result songvane_player_close_module(songvane_player* player);
SONGVANE_C_API songvane_result songvane_player_play(songvane_player* player);
SONGVANE_C_API songvane_result songvane_player_pause(songvane_player* player);
/* As a play/pause key: paused, plays on from the sample heard last (BeforePlay, the
 * first poll's change events, AfterPlay); stopped with a module loaded, the same as
 * songvane_player_play; playing or nothing loaded, nothing. (songvane_player_play after
 * a pause starts again at the start of the paused position.) */
SONGVANE_C_API songvane_result songvane_player_resume(songvane_player* player);
/* Stops with the fade-out of the settings. */
SONGVANE_C_API songvane_result songvane_player_stop(songvane_player* player);
/* Moves to a 1-based position while playing. */
SONGVANE_C_API songvane_result songvane_player_set_position(songvane_player* player,
                                                            int32_t position);
SONGVANE_C_API songvane_result songvane_player_fast_forward(songvane_player* player,
                                                            int32_t amount);
SONGVANE_C_API songvane_result songvane_player_rewind(songvane_player* player, int32_t amount);
/* Moves to `ms` from the song's start while playing or paused;
 * SONGVANE_ERROR_OUT_OF_RANGE for a time < 0 or past the duration. */
SONGVANE_C_API songvane_result songvane_player_seek_ms(songvane_player* player, int64_t ms);
/* Selects a subsong [0, count[, or -1: every subsong one after another; a playing
 * module restarts at its beginning. */
SONGVANE_C_API songvane_result songvane_player_select_subsong(songvane_player* player,
                                                              int32_t index);

typedef enum songvane_state {
  SONGVANE_STATE_STOPPED = 0, /* nothing loaded, or loaded and stopped */
  SONGVANE_STATE_PLAYING = 1,
  SONGVANE_STATE_PAUSED = 2 /* paused now: pause came last, no play or stop since */
} songvane_state;

/* The figures of the Player, each written to *value. */
typedef enum songvane_player_figure {
  SONGVANE_FIGURE_STATE = 0,  /* a songvane_state */
  SONGVANE_FIGURE_LOADED = 1, /* 1 while a module is loaded */
  SONGVANE_FIGURE_LENGTH = 2, /* song length in positions */
  SONGVANE_FIGURE_PATTERNS = 3,
  SONGVANE_FIGURE_CHANNELS = 4,
  SONGVANE_FIGURE_POSITION = 5,           /* 1-based; 0 when stopped */
  SONGVANE_FIGURE_PATTERN = 6,            /* 1-based; 0 when stopped */
  SONGVANE_FIGURE_ROW = 7,                /* 1-based; 0 when stopped or paused */
  SONGVANE_FIGURE_LOOP = 8,               /* the song's loop count */
  SONGVANE_FIGURE_MUSIC_VOLUME = 9,       /* 0..64 */
  SONGVANE_FIGURE_SUBSONG_COUNT = 10,     /* 0 with nothing loaded */
  SONGVANE_FIGURE_SUBSONG = 11,           /* the current subsong, 0-based */
  SONGVANE_FIGURE_DURATION_COMPLETE = 12, /* 1 when the duration is the song's whole */
  SONGVANE_FIGURE_ENGINE_OPEN = 13
} songvane_player_figure;
SONGVANE_C_API songvane_result songvane_player_figure_value(songvane_player* player, int32_t figure,
                                                            int32_t* value);
/* Duration of the current subsong (ms); 0 with nothing loaded. */
SONGVANE_C_API songvane_result songvane_player_duration_ms(songvane_player* player, int64_t* ms);
/* The time heard now (ms) from the song's start; 0 when nothing plays. */
SONGVANE_C_API songvane_result songvane_player_time_ms(songvane_player* player, int64_t* ms);
/* This Player's music volume, 0..64 (SONGVANE_ERROR_OUT_OF_RANGE outside). */
SONGVANE_C_API songvane_result songvane_player_set_music_volume(songvane_player* player,
                                                                int32_t volume);
/* The fade-out before a stop, ms >= 0. */
SONGVANE_C_API songvane_result songvane_player_set_fadeout_ms(songvane_player* player, int32_t ms);
/* Levels heard now, 0..1. */
SONGVANE_C_API songvane_result songvane_player_master_levels(songvane_player* player, float* left,
                                                             float* right);
/* Writes one level per channel; a buffer of fewer than the module's channels gets
 * SONGVANE_ERROR_BUFFER_TOO_SMALL with the count needed in *needed (may be NULL). On
 * success *needed holds the count written. */
SONGVANE_C_API songvane_result songvane_player_channel_levels(songvane_player* player,
                                                              float* levels, size_t count,
                                                              size_t* needed);

/* Text of the loaded module, copied into `buffer` of `size` bytes with its NUL.
 * *needed (may be NULL) gets the size needed; a NULL buffer with size 0 only asks. */
typedef enum songvane_player_text {
  SONGVANE_TEXT_TITLE = 0,
  SONGVANE_TEXT_FILE_NAME = 1,
  SONGVANE_TEXT_ARTIST = 2,
  SONGVANE_TEXT_MESSAGE = 3,
  SONGVANE_TEXT_FORMAT_NAME = 4,
  SONGVANE_TEXT_TRACKER = 5
} songvane_player_text;
SONGVANE_C_API songvane_result songvane_player_text_value(songvane_player* player, int32_t text,
                                                          char* buffer, size_t size,
                                                          size_t* needed);
/* The title, as songvane_player_text_value with SONGVANE_TEXT_TITLE. */
SONGVANE_C_API songvane_result songvane_player_title(songvane_player* player, char* buffer,
                                                     size_t size, size_t* needed);

/* The five options the container saves. */
typedef enum songvane_option {
  SONGVANE_OPTION_DISPLAY_INIT_FAILURE = 0,   /* default 1 */
  SONGVANE_OPTION_DISPLAY_LOAD_FAILURE = 1,   /* default 1 */
  SONGVANE_OPTION_ALLOW_MULTI_OPEN = 2,       /* default 0 */
  SONGVANE_OPTION_UNLOAD_ENGINE_ON_CLOSE = 3, /* default 1 */
  SONGVANE_OPTION_AUTO_PLAY = 4               /* default 1 */
} songvane_option;
SONGVANE_C_API songvane_result songvane_player_get_option(songvane_player* player, int32_t option,
                                                          int32_t* value);
/* Any non-zero value is true. */
SONGVANE_C_API songvane_result songvane_player_set_option(songvane_player* player, int32_t option,
                                                          int32_t value);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SONGVANE_SONGVANE_H */
