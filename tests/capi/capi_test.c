/* The C API from C99: song information on every fixture, the Renderer's frames, the
 * Player's events and states (a seeded random sequence against a model of its
 * transport), callbacks that call back into the Player, and bad input of every kind.
 * Usage: capi_tests <work folder>. Ends with "N passed, N failed". Built with
 * -std=c99 -Wall -Wextra -Werror -pedantic; CI runs it under AddressSanitizer. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "capi/fixture_set.h"
#include "songvane/songvane.h"

/* Runs the C API tests one after another in a single program and counts each CHECK as passed or
   failed. main takes the work folder, writes the fixtures and a settings file into it and calls
   the tests, which build their paths with path_of and open their own handles. The counters and the
   folder are shared by all tests. A failed check does not stop the run, so later checks still
   report, and the exit code is 0 only if none failed. */
static int passed, failed;
/* Set once by main before the first test. It is 176 bytes shorter than path_of's buffer, which
   leaves room for the slash and a file name. */
static char folder[1024];

/* The condition is evaluated once, and the message arguments only when it fails, so a call that
   must happen belongs in the condition. The do-while makes the macro one statement, so it can
   follow an if without braces. */
#define CHECK(cond, ...)                                      \
  do {                                                        \
    if (cond) {                                               \
      ++passed;                                               \
    } else {                                                  \
      ++failed;                                               \
      fprintf(stderr, "%s:%d: FAILED: ", __FILE__, __LINE__); \
      fprintf(stderr, __VA_ARGS__);                           \
      fprintf(stderr, "\n");                                  \
    }                                                         \
  } while (0)

/* Returns the same static buffer each time, so a path is good only until the next call: pass it on
   at once and never hold two of them. */
static const char* path_of(const char* file) {
  static char path[1200];
  snprintf(path, sizeof path, "%s/%s", folder, file);
  return path;
}

/* ---- Song information ------------------------------------------------------------ */

struct info_case {
  const char* file;
  int result;
  /* NULL where the title is not compared, and in the rows whose open has to fail. */
  const char* title;
  const char* format_id;
  /* A -1 in instruments leaves both the instrument and the sample count unchecked. */
  int channels, patterns, length, subsongs, instruments, samples;
  long duration_ms; /* -1: not checked */
};

/* A file that opens has its fields compared with the row. One that must fail has only its error
   reports checked, and the loop goes on to the next row. */
static void test_info_table(void) {
  static const struct info_case cases[] = {
      /* IT counts the channels its patterns play; MOD has its 31 sample slots. */
      {"four.xm", SONGVANE_OK, "four positions", "xm", 4, 4, 4, 1, 2, 2, 3840},
      {"four.mod", SONGVANE_OK, "four positions", "mod", 4, 4, 4, 1, 0, 31, 3840},
      {"four.s3m", SONGVANE_OK, "four positions", "s3m", 4, 4, 4, 1, 0, 2, 3840},
      {"four.it", SONGVANE_OK, "four positions", "it", 2, 4, 4, 1, 2, 2, 3840},
      {"message.it", SONGVANE_OK, "with a message", "it", 2, 2, 2, 1, 1, 1, 1920},
      {"subsongs.xm", SONGVANE_OK, "two subsongs", "xm", 4, 2, 2, 2, 1, 1, 960},
      {"endless.it", SONGVANE_OK, NULL, "it", 4, 1, 1, 1, -1, -1, -1},
      {"not_a_module.xm", SONGVANE_ERROR_LOAD_FAILED, NULL, NULL, 0, 0, 0, 0, 0, 0, -1},
      {"missing.xm", SONGVANE_ERROR_LOAD_FAILED, NULL, NULL, 0, 0, 0, 0, 0, 0, -1},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const struct info_case* c = &cases[i];
    /* Starts as NULL on each round, so a failed open that wrote something here is noticed. */
    const songvane_song_info* info = NULL;
    int rc = songvane_info_open(path_of(c->file), &info);
    CHECK(rc == c->result, "%s: info_open gave %d (%s), expected %d", c->file, rc,
          songvane_last_error_message(), c->result);
    if (rc != SONGVANE_OK) {
      CHECK(info == NULL, "%s: a failed open wrote its output", c->file);
      CHECK(strstr(songvane_last_error_message(), c->file) != NULL,
            "%s: the message names the file: %s", c->file, songvane_last_error_message());
      /* The number is the same for each failed load here, whether the file is missing or is no
         module. */
      CHECK(songvane_last_error_number() == 321, "%s: error number %d", c->file,
            (int)songvane_last_error_number());
      continue;
    }
    if (c->title) CHECK(strcmp(info->title, c->title) == 0, "%s: title '%s'", c->file, info->title);
    CHECK(strcmp(info->format_id, c->format_id) == 0, "%s: format '%s'", c->file, info->format_id);
    CHECK(info->format_name[0] != '\0', "%s: no format name", c->file);
    CHECK(info->channels == c->channels, "%s: channels %d", c->file, (int)info->channels);
    CHECK(info->patterns == c->patterns, "%s: patterns %d", c->file, (int)info->patterns);
    CHECK(info->length == c->length, "%s: length %d", c->file, (int)info->length);
    CHECK(info->subsong_count == c->subsongs, "%s: subsongs %d", c->file, (int)info->subsong_count);
    if (c->instruments >= 0) {
      CHECK(info->instrument_count == c->instruments, "%s: instruments %d", c->file,
            (int)info->instrument_count);
      CHECK(info->sample_count == c->samples, "%s: samples %d", c->file, (int)info->sample_count);
    }
    if (c->duration_ms >= 0) {
      /* Allows 20 ms either way, so for the 3840 of the four.* files a duration from 3820 to 3860
         passes. */
      CHECK(labs((long)info->duration_ms - c->duration_ms) <= 20, "%s: duration %ld", c->file,
            (long)info->duration_ms);
    }
    /* Only the song without an end has a duration that is a lower bound. */
    CHECK(info->duration_complete == (strcmp(c->file, "endless.it") != 0), "%s: complete %d",
          c->file, (int)info->duration_complete);
    CHECK(info->subsongs[0].duration_complete == info->duration_complete, "%s: subsong's", c->file);
    /* The duration of the whole record is that of the first subsong and not a sum: subsongs.xm has
       two and reports 960. */
    CHECK(info->duration_ms == info->subsongs[0].duration_ms, "%s: first subsong's duration",
          c->file);
    /* Names are indexed from 0, so [1] is the second one and exists only if the count is above 1.
       The MOD and S3M rows have no instruments and skip this. */
    if (info->instrument_count > 1) {
      CHECK(strcmp(info->instrument_names[1], "second voice") == 0, "%s: instrument 2 '%s'",
            c->file, info->instrument_names[1]);
    }
    CHECK(songvane_info_close(info) == SONGVANE_OK, "%s: close", c->file);
    /* After the first close the fields of info may no longer be read. The stale pointer is passed
       once more to show that it is refused and not released twice. */
    CHECK(songvane_info_close(info) == SONGVANE_ERROR_INVALID_HANDLE, "%s: second close", c->file);
  }
  {
    const songvane_song_info* info = NULL;
    CHECK(songvane_info_open(path_of("message.it"), &info) == SONGVANE_OK, "message.it");
    if (info) {
      CHECK(strcmp(info->message, "first line\nsecond line") == 0, "message '%s'", info->message);
      songvane_info_close(info);
    }
  }
}

/* ---- Renderer --------------------------------------------------------------------- */

static songvane_renderer* open_renderer(const char* file, int channels) {
  songvane_render_settings settings;
  songvane_renderer* renderer = NULL;
  songvane_render_settings_init(&settings);
  settings.channels = channels;
  if (songvane_renderer_open(path_of(file), &settings, &renderer) != SONGVANE_OK) return NULL;
  return renderer;
}

/* Reading moves a renderer on, so two of them play the same song when the same frames are to be
   compared in two forms: first int16 against float, then one channel against two. */
static void test_renderer_frames(void) {
  enum { kFrames = 4096 };
  /* A stereo frame is two samples, so 4096 frames need 8192 values. Being static keeps these large
     arrays off the stack. */
  static int16_t pcm[kFrames * 2];
  static float real[kFrames * 2], mono[kFrames], mono_stereo[kFrames * 2];
  songvane_renderer* a = open_renderer("four.xm", 2);
  songvane_renderer* b = open_renderer("four.xm", 2);
  size_t got_a = 0, got_b = 0, i, total = 0, written = 0;
  int mismatches = 0;
  int32_t ended = 0;
  int64_t position = 0;
  const songvane_song_info* info = NULL;
  CHECK(a && b, "renderers open");
  if (!a || !b) return;
  CHECK(songvane_renderer_read_int16(a, pcm, kFrames, &got_a) == SONGVANE_OK, "read int16");
  CHECK(songvane_renderer_read_float(b, real, kFrames, &got_b) == SONGVANE_OK, "read float");
  CHECK(got_a == kFrames && got_b == kFrames, "frames %zu %zu", got_a, got_b);
  for (i = 0; i < got_a * 2; ++i) {
    /* Float output may exceed full scale, which int16 cannot hold, so the value is first limited
       to -1..1. The scale is 32767 on both sides: 1.0 becomes 32767 and -1.0 becomes -32767. */
    float v = real[i] > 1.0f ? 1.0f : real[i] < -1.0f ? -1.0f : real[i];
    if (pcm[i] != (int16_t)lrintf(v * 32767.0f)) ++mismatches;
  }
  /* One check for the whole block, so the count of differences is reported and not thousands of
     single failures. */
  CHECK(mismatches == 0, "%d int16 samples differ from the float ones", mismatches);
  /* 4096 frames at 48 frames a millisecond are 85.33 ms, cut to 85. */
  CHECK(songvane_renderer_position_ms(a, &position) == SONGVANE_OK && position == 85,
        "position %lld", (long long)position);
  CHECK(songvane_renderer_info(a, &info) == SONGVANE_OK && info->length == 4, "renderer info");
  /* A record from songvane_renderer_info belongs to its renderer, so songvane_info_close has to
     refuse it, unlike one from songvane_info_open. */
  CHECK(songvane_info_close(info) == SONGVANE_ERROR_INVALID_HANDLE, "a lent record is not closed");
  /* A block shorter than kFrames marks the end. If the song ended exactly with a full block, one
     more read would give 0 and end the loop. */
  do {
    CHECK(songvane_renderer_read_int16(a, pcm, kFrames, &written) == SONGVANE_OK, "read");
    total += written;
  } while (written == kFrames);
  /* Adds the first block, which was read before the loop. */
  total += got_a;
  CHECK(songvane_renderer_ended(a, &ended) == SONGVANE_OK && ended == 1, "ended");
  /* 3840 ms at 48 frames a millisecond are 184320 frames, and the total may differ by less than
     200 ms, or 9600 frames. */
  CHECK(labs((long)total - 3840L * 48) < 48 * 200, "frames in all %zu", total);
  CHECK(songvane_renderer_read_int16(a, pcm, kFrames, &written) == SONGVANE_OK && written == 0,
        "a read after the end");
  songvane_renderer_close(a);
  songvane_renderer_close(b);

  /* One channel: the left side of the mono mix. */
  a = open_renderer("four.xm", 1);
  {
    songvane_render_settings settings;
    songvane_render_settings_init(&settings);
    settings.stereo = SONGVANE_MONO;
    CHECK(songvane_renderer_open(path_of("four.xm"), &settings, &b) == SONGVANE_OK, "mono open");
    /* Only the channel count was set for this renderer, yet its settings in force have to report
       mono as well. */
    CHECK(songvane_renderer_settings(a, &settings) == SONGVANE_OK && settings.channels == 1 &&
              settings.stereo == SONGVANE_MONO,
          "settings in force");
  }
  CHECK(songvane_renderer_read_float(a, mono, kFrames, &got_a) == SONGVANE_OK && got_a == kFrames,
        "mono read");
  songvane_renderer_read_float(b, mono_stereo, kFrames, &got_b);
  mismatches = 0;
  /* Samples are interleaved, so the left one of frame i is at 2 * i. The floats have to be exactly
     equal, since both renderers make the same mix. */
  for (i = 0; i < got_a; ++i) mismatches += mono[i] != mono_stereo[2 * i];
  CHECK(mismatches == 0, "%d mono samples differ", mismatches);
  songvane_renderer_close(a);
  songvane_renderer_close(b);

  /* Subsongs and seeking. */
  a = open_renderer("subsongs.xm", 2);
  {
    int32_t index = -1;
    CHECK(songvane_renderer_select_subsong(a, 1) == SONGVANE_OK, "subsong 1");
    CHECK(songvane_renderer_subsong(a, &index) == SONGVANE_OK && index == 1, "subsong %d",
          (int)index);
    /* Indexes count from 0, so with two subsongs 2 is the first one past the end. */
    CHECK(songvane_renderer_select_subsong(a, 2) == SONGVANE_ERROR_OUT_OF_RANGE, "subsong 2");
    CHECK(songvane_renderer_select_subsong(a, -2) == SONGVANE_ERROR_OUT_OF_RANGE, "subsong -2");
    CHECK(songvane_renderer_seek_ms(a, 500) == SONGVANE_OK, "seek");
    /* A seek may stop a little short of the time asked for but may not pass it: 401 to 500 is
       accepted. */
    CHECK(songvane_renderer_position_ms(a, &position) == SONGVANE_OK && position <= 500 &&
              position > 400,
          "position after the seek %lld", (long long)position);
    CHECK(songvane_renderer_seek_ms(a, -1) == SONGVANE_ERROR_OUT_OF_RANGE, "seek -1");
    CHECK(songvane_renderer_seek_ms(a, 100000) == SONGVANE_ERROR_OUT_OF_RANGE, "seek past the end");
  }
  songvane_renderer_close(a);
}

/* ---- Player ----------------------------------------------------------------------- */

struct recorder {
  /* Event names with their arguments, each followed by a space, so a test can compare a whole
     order of events as one string. Writing a zero to log[0] empties it. */
  char log[8192];
  /* Kept apart from the log: emptying the text leaves this count as it was. */
  int events;
  int close_on; /* an event that closes the Player from its callback; 0 none */
  /* When set, each RowChange calls the Player from inside its own callback. */
  int forward_on_row;
  /* Counts the calls from inside a callback that succeeded, up to two for each RowChange. */
  int calls_back;
  /* Goes up when a call made in the callback just after closing the Player is refused as an
     invalid handle. */
  int refused_during_close;
};

static void record(songvane_player* player, songvane_event event, int32_t* args, void* user) {
  struct recorder* r = (struct recorder*)user;
  /* Measured at each event, so a test may empty the log between commands. When the log is full,
     one byte of room is left and snprintf writes only the terminator, so a long run loses text but
     does not write past the end. */
  size_t used = strlen(r->log);
  ++r->events;
  if (args) {
    snprintf(r->log + used, sizeof r->log - used, "%s(%d) ", songvane_event_name(event),
             (int)*args);
  } else {
    snprintf(r->log + used, sizeof r->log - used, "%s ", songvane_event_name(event));
  }
  /* Comes after the log entry is written: fast_forward can raise events of its own, which append
     to the same log, and used would then be out of date. */
  if (r->forward_on_row && event == SONGVANE_EVENT_ROW_CHANGE) {
    int32_t value = 0;
    r->calls_back += songvane_player_fast_forward(player, 1) == SONGVANE_OK;
    r->calls_back +=
        songvane_player_figure_value(player, SONGVANE_FIGURE_ROW, &value) == SONGVANE_OK;
  }
  /* The Player is closed while it is still delivering this event, so the figure asked for next
     must already be refused. */
  if (r->close_on == (int)event) {
    int32_t value;
    CHECK(songvane_player_close(player) == SONGVANE_OK, "close from a callback");
    r->refused_during_close +=
        songvane_player_figure_value(player, SONGVANE_FIGURE_STATE, &value) ==
        SONGVANE_ERROR_INVALID_HANDLE;
  }
}

static int messages_shown;
static void count_message(const char* text, void* user) {
  (void)text;
  (void)user;
  ++messages_shown;
}

/* Clears the recorder before it connects it, so close_on and forward_on_row have to be set after
   this call. A test that needs no events passes NULL, and a failed creation returns NULL. */
static songvane_player* new_player(struct recorder* r) {
  songvane_player_options options;
  songvane_player* player = NULL;
  songvane_player_options_init(&options);
  /* Points into path_of's shared buffer, so no other path may be built before
     songvane_player_create has used it. */
  options.settings_path = path_of("songvane.conf");
  options.output_mode = 1;
  options.on_message = count_message; /* the load failures of the sequences stay quiet */
  if (songvane_player_create(&options, &player) != SONGVANE_OK) return NULL;
  if (r) {
    memset(r, 0, sizeof *r);
    songvane_player_set_event_callback(player, record, r);
  }
  return player;
}

/* Starts at -1, so a refused call that writes nothing cannot pass for a figure of 0. */
static int32_t figure(songvane_player* player, int which) {
  int32_t value = -1;
  songvane_player_figure_value(player, which, &value);
  return value;
}

/* Empties the log before each command, so each comparison covers that command's events alone. */
static void test_player_event_order(void) {
  struct recorder r;
  songvane_player* player = new_player(&r);
  CHECK(player != NULL, "player");
  if (!player) return;
  CHECK(songvane_player_load(player, path_of("four.xm")) == SONGVANE_OK, "load");
  /* The play events are part of the load, because AutoPlay is on by default, and they have all
     been raised when the call returns. Nothing was loaded before, so there are no close events. */
  CHECK(strcmp(r.log,
               "BeforeLoad AfterLoad BeforePlay PositionChange(1) PatternChange(1) "
               "RowChange(1) AfterPlay ") == 0,
        "load events: %s", r.log);
  CHECK(figure(player, SONGVANE_FIGURE_STATE) == SONGVANE_STATE_PLAYING, "playing");
  r.log[0] = '\0';
  songvane_player_pause(player);
  /* A pause reports row 0 and leaves position and pattern alone, while the stop below resets all
     three. */
  CHECK(strcmp(r.log, "BeforePause RowChange(0) AfterPause ") == 0, "pause events: %s", r.log);
  CHECK(figure(player, SONGVANE_FIGURE_STATE) == SONGVANE_STATE_PAUSED, "paused");
  r.log[0] = '\0';
  songvane_player_resume(player);
  /* Compares only the start and looks for AfterPlay further on, so the change events in between
     are left open. */
  CHECK(strncmp(r.log, "BeforePlay ", 11) == 0 && strstr(r.log, "AfterPlay ") != NULL,
        "resume events: %s", r.log);
  r.log[0] = '\0';
  songvane_player_stop(player);
  CHECK(strcmp(r.log, "BeforeStop PositionChange(0) PatternChange(0) RowChange(0) AfterStop ") == 0,
        "stop events: %s", r.log);
  CHECK(figure(player, SONGVANE_FIGURE_STATE) == SONGVANE_STATE_STOPPED, "stopped");
  r.log[0] = '\0';
  CHECK(songvane_player_load(player, path_of("not_a_module.xm")) == SONGVANE_ERROR_LOAD_FAILED,
        "a file that is no module");
  CHECK(strstr(songvane_last_error_message(), "not_a_module.xm") != NULL, "its message: %s",
        songvane_last_error_message());
  /* The stopped module is still loaded, so it is closed before the new load begins. AfterLoad
     comes even though the load failed, and no play events follow it. */
  CHECK(strcmp(r.log, "BeforeClose AfterClose BeforeLoad AfterLoad ") == 0, "failed load: %s",
        r.log);
  CHECK(songvane_player_close(player) == SONGVANE_OK, "close");
}

static void test_player_figures_and_texts(void) {
  songvane_player* player = new_player(NULL);
  char small[4], title[64];
  size_t needed = 0;
  float levels[8], left = -1, right = -1;
  int64_t ms = -1;
  int32_t value = -1;
  /* The size counts the terminating zero, so an empty title needs 1 byte, and "two subsongs" with
     its 12 characters needs 13. */
  CHECK(songvane_player_title(player, title, sizeof title, &needed) == SONGVANE_OK &&
            title[0] == '\0' && needed == 1,
        "no title before a load");
  CHECK(songvane_player_load(player, path_of("subsongs.xm")) == SONGVANE_OK, "load");
  /* A NULL buffer of size 0 is a question for the size and no error. The 4-byte buffer after it is
     refused, gets an empty text and not a cut one, and still learns the size. */
  CHECK(songvane_player_title(player, NULL, 0, &needed) == SONGVANE_OK && needed == 13,
        "asking the size: %zu", needed);
  CHECK(songvane_player_title(player, small, sizeof small, &needed) ==
                SONGVANE_ERROR_BUFFER_TOO_SMALL &&
            needed == 13 && small[0] == '\0',
        "a buffer too small");
  CHECK(songvane_player_title(player, title, sizeof title, NULL) == SONGVANE_OK &&
            strcmp(title, "two subsongs") == 0,
        "title '%s'", title);
  CHECK(songvane_player_text_value(player, SONGVANE_TEXT_FILE_NAME, title, sizeof title, NULL) ==
                SONGVANE_OK &&
            strstr(title, "subsongs.xm") != NULL,
        "file name");
  CHECK(songvane_player_text_value(player, 99, title, sizeof title, NULL) ==
            SONGVANE_ERROR_OUT_OF_RANGE,
        "no such text");
  CHECK(figure(player, SONGVANE_FIGURE_SUBSONG_COUNT) == 2, "subsongs");
  CHECK(songvane_player_select_subsong(player, 1) == SONGVANE_OK &&
            figure(player, SONGVANE_FIGURE_SUBSONG) == 1,
        "subsong 1");
  CHECK(songvane_player_select_subsong(player, 2) == SONGVANE_ERROR_OUT_OF_RANGE, "subsong 2");
  CHECK(songvane_player_duration_ms(player, &ms) == SONGVANE_OK && labs((long)ms - 960) <= 20,
        "duration %lld", (long long)ms);
  CHECK(songvane_player_seek_ms(player, -5) == SONGVANE_ERROR_OUT_OF_RANGE, "seek -5");
  CHECK(songvane_player_seek_ms(player, 200) == SONGVANE_OK, "seek 200");
  CHECK(songvane_player_time_ms(player, &ms) == SONGVANE_OK && ms >= 0, "time");
  /* An array that is too short is refused, and needed then gives the number of channels, so the
     caller can come back with enough room. */
  CHECK(songvane_player_channel_levels(player, levels, 2, &needed) ==
                SONGVANE_ERROR_BUFFER_TOO_SMALL &&
            needed == 4,
        "levels into a buffer too small");
  CHECK(songvane_player_channel_levels(player, levels, 8, &needed) == SONGVANE_OK && needed == 4,
        "levels");
  CHECK(songvane_player_master_levels(player, &left, &right) == SONGVANE_OK && left >= 0 &&
            right >= 0,
        "master levels");
  CHECK(songvane_player_set_music_volume(player, 65) == SONGVANE_ERROR_OUT_OF_RANGE, "volume 65");
  CHECK(songvane_player_set_music_volume(player, 20) == SONGVANE_OK &&
            figure(player, SONGVANE_FIGURE_MUSIC_VOLUME) == 20,
        "volume 20");
  CHECK(songvane_player_get_option(player, SONGVANE_OPTION_AUTO_PLAY, &value) == SONGVANE_OK &&
            value == 1,
        "AutoPlay by default");
  CHECK(
      songvane_player_get_option(player, SONGVANE_OPTION_ALLOW_MULTI_OPEN, &value) == SONGVANE_OK &&
          value == 0,
      "AllowMultiOpen by default");
  /* Reads the option back after setting it, since the status alone would not show that the value
     was kept. */
  CHECK(songvane_player_set_option(player, SONGVANE_OPTION_AUTO_PLAY, 0) == SONGVANE_OK &&
            songvane_player_get_option(player, SONGVANE_OPTION_AUTO_PLAY, &value) == SONGVANE_OK &&
            value == 0,
        "AutoPlay off");
  CHECK(songvane_player_set_option(player, 5, 1) == SONGVANE_ERROR_OUT_OF_RANGE, "no option 5");
  CHECK(songvane_player_figure_value(player, 99, &value) == SONGVANE_ERROR_OUT_OF_RANGE,
        "no figure 99");
  CHECK(figure(player, SONGVANE_FIGURE_DURATION_COMPLETE) == 1, "a whole duration");
  CHECK(songvane_player_load(player, path_of("endless.it")) == SONGVANE_OK &&
            figure(player, SONGVANE_FIGURE_DURATION_COMPLETE) == 0,
        "the duration of a song without end is a lower bound");
  songvane_player_close(player);
}

/* A model of the transport: the state each command must leave. */
struct model {
  /* loaded is 0 or 1 and state is one of the SONGVANE_STATE_ values, so both compare directly with
     the Player's figures. */
  int loaded, state;
};

/* The commands depend on the seed alone, so a reported seed and step can be run again. After each
   command the Player's state and loaded figures have to agree with the model. */
static void test_player_random_sequences(void) {
  static const char* const files[] = {"four.xm", "four.it", "subsongs.xm", "not_a_module.xm"};
  unsigned seed;
  for (seed = 1; seed <= 4; ++seed) {
    struct recorder r;
    struct model m = {0, SONGVANE_STATE_STOPPED};
    songvane_player* player = new_player(&r);
    /* Multiplying by a large odd number spreads the small seeds apart. Unsigned arithmetic wraps
       around, so the overflow here and in the generator below is well defined. */
    unsigned state = seed * 2654435761u;
    int step, mismatches = 0;
    for (step = 0; step < 120; ++step) {
      int command;
      /* A linear congruential step. The lowest bits of such a generator repeat after few steps, so
         the command is taken from bit 16 upwards. */
      state = state * 1103515245u + 12345u;
      command = (int)((state >> 16) % 8);
      switch (command) {
        case 0: {
          const char* file = files[(state >> 8) % 4];
          int ok = songvane_player_load(player, path_of(file)) == SONGVANE_OK;
          /* Each file but not_a_module.xm has to load, so a refusal of a good one counts as a
             mismatch as much as a success with the bad one. */
          if (ok != (strcmp(file, "not_a_module.xm") != 0)) ++mismatches;
          /* A failed load still drops the module that was there, so the model goes to not loaded
             and stopped. */
          m.loaded = ok;
          m.state = ok ? SONGVANE_STATE_PLAYING : SONGVANE_STATE_STOPPED; /* AutoPlay */
          break;
        }
        case 1:
          songvane_player_play(player);
          /* Without a module the command must leave the state as it is; play and resume follow the
             same rule. */
          if (m.loaded) m.state = SONGVANE_STATE_PLAYING;
          break;
        case 2:
          songvane_player_pause(player);
          /* A pause acts only on a playing module: stopped stays stopped, and paused stays paused. */
          if (m.state == SONGVANE_STATE_PLAYING) m.state = SONGVANE_STATE_PAUSED;
          break;
        case 3:
          songvane_player_resume(player);
          if (m.loaded) m.state = SONGVANE_STATE_PLAYING;
          break;
        case 4:
          songvane_player_stop(player);
          m.state = SONGVANE_STATE_STOPPED;
          break;
        case 5:
          songvane_player_close_module(player);
          /* Closing the module unloads it, while the stop above keeps it, so a later play works
             only after a stop. */
          m.loaded = 0;
          m.state = SONGVANE_STATE_STOPPED;
          break;
        case 6:
          /* Asks for positions 0 to 5, some of them outside the songs. The model expects no change
             of state in either case. */
          songvane_player_set_position(player, (int32_t)((state >> 4) % 6));
          break;
        default:
          /* Pumps for 0, 10 or 20 ms, which may raise events but must not change the state. */
          songvane_player_pump(player, (int32_t)((state >> 4) % 3) * 10);
          break;
      }
      if (figure(player, SONGVANE_FIGURE_STATE) != m.state ||
          figure(player, SONGVANE_FIGURE_LOADED) != m.loaded) {
        /* Prints only the first difference of a seed, since those after it may just follow from
           it. */
        if (mismatches++ == 0) {
          fprintf(stderr, "seed %u step %d command %d: state %d, model %d\n", seed, step, command,
                  (int)figure(player, SONGVANE_FIGURE_STATE), m.state);
        }
      }
      /* Paused counts as not playing here, which fits the RowChange(0) that a pause raises. */
      if (m.state != SONGVANE_STATE_PLAYING && figure(player, SONGVANE_FIGURE_ROW) != 0) {
        ++mismatches;
      }
    }
    CHECK(mismatches == 0, "seed %u: %d steps differ from the model", seed, mismatches);
    songvane_player_close(player);
  }
}

static void test_callbacks_that_call_back(void) {
  struct recorder r;
  songvane_player* player = new_player(&r);
  int32_t value;
  r.forward_on_row = 1;
  CHECK(songvane_player_load(player, path_of("four.xm")) == SONGVANE_OK, "load");
  songvane_player_pump(player, 300);
  /* One RowChange whose two calls both succeed is enough to reach 2. */
  CHECK(r.calls_back >= 2, "calls back from RowChange: %d", r.calls_back);
  songvane_player_close(player);

  /* Closed from its own callback: the command finishes, then the Player is gone. */
  player = new_player(&r);
  /* PatternChange comes in the middle of the events of a load, before RowChange and AfterPlay. The
     load still has to return OK, while AfterPlay may no longer be raised. */
  r.close_on = SONGVANE_EVENT_PATTERN_CHANGE;
  CHECK(songvane_player_load(player, path_of("four.xm")) == SONGVANE_OK, "load, closed meanwhile");
  CHECK(r.refused_during_close == 1, "calls after the close are refused");
  CHECK(strstr(r.log, "AfterPlay") == NULL, "no event after the close: %s", r.log);
  CHECK(songvane_player_figure_value(player, SONGVANE_FIGURE_STATE, &value) ==
            SONGVANE_ERROR_INVALID_HANDLE,
        "the handle is gone");

  /* Closed from a callback inside the pump: the pump ends. */
  player = new_player(&r);
  r.close_on = SONGVANE_EVENT_ROW_CHANGE;
  /* With AutoPlay off the load raises no RowChange, so the close happens in the play command and
     not already in the load. */
  songvane_player_set_option(player, SONGVANE_OPTION_AUTO_PLAY, 0);
  songvane_player_load(player, path_of("four.xm"));
  songvane_player_play(player); /* closes at its first RowChange */
  /* Passes the closed handle on purpose: it has to be recognised as closed before any pumping
     starts. */
  CHECK(songvane_player_pump(player, 10) == SONGVANE_ERROR_INVALID_HANDLE, "pump after close");

  /* Closed from a callback that a pump runs: the pump ends then, not 10 s later. */
  player = new_player(&r);
  r.close_on = SONGVANE_EVENT_ROW_CHANGE;
  songvane_player_set_option(player, SONGVANE_OPTION_AUTO_PLAY, 0);
  songvane_player_load(player, path_of("four.xm"));
  {
    const time_t start = time(NULL);
    r.log[0] = '\0';
    songvane_player_set_event_callback(player, NULL, NULL);
    songvane_player_play(player); /* no callback yet: the first RowChange is not seen */
    /* Set back together with the log, so the checks below see only what the pump raised. */
    r.events = 0;
    songvane_player_set_event_callback(player, record, &r);
    /* Returns OK although the Player is gone afterwards, because the handle was valid when the
       pump began. */
    CHECK(songvane_player_pump(player, 10000) == SONGVANE_OK, "the pump that closes");
    /* time() counts whole seconds, so a limit of 8 stays clearly below the 10 seconds of a pump
       that does not stop early. */
    CHECK(time(NULL) - start < 8, "the pump ended with the close");
    CHECK(r.events == 1 && strncmp(r.log, "RowChange(", 10) == 0, "one row, then the close: %s",
          r.log);
    CHECK(songvane_player_quit(player) == SONGVANE_ERROR_INVALID_HANDLE, "the handle is gone");
  }
}

/* Given to the Player as the user pointer, so that both host callbacks and the test share it. */
struct file_dialog_state {
  int asked;
  char message[512];
};

/* Runs inside songvane_player_show_load and answers by adding a path to choice. The first time it
   picks a module that loads, after that a file that does not. */
static void choose(songvane_file_choice* choice, const char* initial_dir, const char* filter,
                   int32_t multi, void* user) {
  struct file_dialog_state* s = (struct file_dialog_state*)user;
  (void)initial_dir;
  (void)multi;
  ++s->asked;
  CHECK(strstr(filter, "*.XM") != NULL, "the filter names the formats: %s", filter);
  CHECK(songvane_file_choice_add(choice, NULL) == SONGVANE_ERROR_NULL_ARGUMENT, "NULL path");
  songvane_file_choice_add(choice, path_of(s->asked == 1 ? "four.it" : "not_a_module.xm"));
}

static void show_message(const char* text, void* user) {
  struct file_dialog_state* s = (struct file_dialog_state*)user;
  /* Copies the text, cut to 511 characters if need be, so the test can read it after the callback
     has returned. Only the last message is kept. */
  snprintf(s->message, sizeof s->message, "%s", text);
}

static void test_host_callbacks(void) {
  struct file_dialog_state s;
  songvane_player_options options;
  songvane_player* player = NULL;
  int32_t loaded = -1;
  memset(&s, 0, sizeof s);
  songvane_player_options_init(&options);
  options.settings_path = path_of("songvane.conf");
  options.output_mode = 1;
  options.on_open_files = choose;
  options.on_message = show_message;
  options.user = &s;
  CHECK(songvane_player_create(&options, &player) == SONGVANE_OK, "create");
  CHECK(songvane_player_show_load(player, &loaded) == SONGVANE_OK && loaded == 1 && s.asked == 1,
        "show_load loads the file chosen");
  /* The status and the outcome are separate: a file that cannot be loaded gives OK with loaded set
     to 0, and the reason goes to the message callback. */
  CHECK(songvane_player_show_load(player, &loaded) == SONGVANE_OK && loaded == 0, "a bad file");
  CHECK(strstr(s.message, "Unable to load module") != NULL && strstr(s.message, "not_a_module"),
        "the message callback: %s", s.message);
  songvane_player_close(player);
  options.output_mode = 3;
  CHECK(songvane_player_create(&options, &player) == SONGVANE_ERROR_OUT_OF_RANGE, "output mode 3");
}

/* ---- Bad input -------------------------------------------------------------------- */

static void* play_from_another_thread(void* player) {
  /* Static, so the address handed to pthread_join stays valid after the thread has ended. The
     status is checked by the caller, which keeps the unlocked CHECK counters on one thread. */
  static int rc;
  rc = songvane_player_play((songvane_player*)player);
  return &rc;
}

/* Makes a live and a closed handle of each kind first. The closed pointers are kept, since passing
   them again is part of the test. */
static void test_bad_input(void) {
  const songvane_song_info* info = NULL;
  songvane_renderer* renderer = open_renderer("four.xm", 2);
  songvane_renderer* closed = open_renderer("four.xm", 2);
  songvane_player* player = new_player(NULL);
  songvane_player* gone = new_player(NULL);
  int16_t pcm[64];
  /* A mark that shows whether a refused read wrote to its output. */
  size_t written = 99;
  int32_t value = 0;
  int64_t ms;
  pthread_t thread;
  void* result;
  songvane_renderer_close(closed);
  songvane_player_close(gone);

  CHECK(songvane_info_open(NULL, &info) == SONGVANE_ERROR_NULL_ARGUMENT, "NULL path");
  CHECK(songvane_info_open(path_of("four.xm"), NULL) == SONGVANE_ERROR_NULL_ARGUMENT, "NULL out");
  CHECK(songvane_info_close(NULL) == SONGVANE_ERROR_NULL_ARGUMENT, "close NULL info");
  CHECK(songvane_info_open(folder, &info) == SONGVANE_ERROR_LOAD_FAILED, "a folder");
  /* The refused open has to leave renderer as it was, since the live handle in it is used again
     below. */
  CHECK(songvane_renderer_open(NULL, NULL, &renderer) == SONGVANE_ERROR_NULL_ARGUMENT, "NULL");
  CHECK(songvane_renderer_read_int16(NULL, pcm, 32, &written) == SONGVANE_ERROR_NULL_ARGUMENT,
        "NULL renderer");
  CHECK(songvane_renderer_read_int16(closed, pcm, 32, &written) == SONGVANE_ERROR_INVALID_HANDLE &&
            written == 99,
        "closed renderer");
  CHECK(songvane_renderer_close(closed) == SONGVANE_ERROR_INVALID_HANDLE, "close twice");
  CHECK(songvane_renderer_read_int16(renderer, NULL, 32, &written) == SONGVANE_ERROR_NULL_ARGUMENT,
        "NULL buffer");
  /* A NULL buffer is accepted here because no frames are asked for; with 32 frames just before, it
     was an error. */
  CHECK(songvane_renderer_read_int16(renderer, NULL, 0, &written) == SONGVANE_OK && written == 0,
        "0 frames into no buffer");
  CHECK(songvane_renderer_read_int16(renderer, pcm, 32, NULL) == SONGVANE_ERROR_NULL_ARGUMENT,
        "NULL written");
  /* This handle is live but of the other kind, so it is not enough for the library to know the
     address: it has to know what the handle stands for. */
  CHECK(songvane_renderer_read_int16((songvane_renderer*)player, pcm, 32, &written) ==
            SONGVANE_ERROR_INVALID_HANDLE,
        "a player as a renderer");
  CHECK(songvane_player_play((songvane_player*)renderer) == SONGVANE_ERROR_INVALID_HANDLE,
        "a renderer as a player");
  /* The pointer leads to a single int32 on the stack, so a check that read a whole player from
     there would run past it. */
  CHECK(songvane_player_play((songvane_player*)(void*)&value) == SONGVANE_ERROR_INVALID_HANDLE,
        "a pointer that is no handle");
  CHECK(songvane_player_play(gone) == SONGVANE_ERROR_INVALID_HANDLE, "closed player");
  CHECK(songvane_player_close(gone) == SONGVANE_ERROR_INVALID_HANDLE, "close twice");
  CHECK(songvane_player_quit(gone) == SONGVANE_ERROR_INVALID_HANDLE, "quit a closed player");
  CHECK(songvane_player_load(player, NULL) == SONGVANE_ERROR_NULL_ARGUMENT, "load NULL");
  CHECK(songvane_player_load(player, "") == SONGVANE_ERROR_LOAD_FAILED, "load \"\"");
  CHECK(songvane_player_pump(player, -1) == SONGVANE_ERROR_OUT_OF_RANGE, "pump -1");
  CHECK(songvane_player_figure_value(player, SONGVANE_FIGURE_STATE, NULL) ==
            SONGVANE_ERROR_NULL_ARGUMENT,
        "NULL value");
  CHECK(songvane_player_time_ms(NULL, &ms) == SONGVANE_ERROR_NULL_ARGUMENT, "NULL player");
  CHECK(songvane_player_create(NULL, NULL) == SONGVANE_ERROR_NULL_ARGUMENT, "create into NULL");
  CHECK(songvane_player_set_event_callback(NULL, NULL, NULL) == SONGVANE_ERROR_NULL_ARGUMENT,
        "callback of NULL");
  pthread_create(&thread, NULL, play_from_another_thread, player);
  /* The result is read only after the join, when the other thread has finished writing it. */
  pthread_join(thread, &result);
  /* The Player belongs to the thread that created it, so the same call that is allowed here is
     refused there. */
  CHECK(*(int*)result == SONGVANE_ERROR_WRONG_THREAD, "another thread: %d", *(int*)result);
  CHECK(songvane_player_quit(player) == SONGVANE_OK, "quit");
  CHECK(strcmp(songvane_error_string(SONGVANE_ERROR_INVALID_HANDLE), "invalid handle") > 0,
        "error string");
  CHECK(strcmp(songvane_error_string(12345), "unknown error") == 0, "unknown code");
  /* Numbers that are no events give NULL and not a text, so a caller has to check before printing.
     That 0 is no event is also what lets the recorder's close_on use it for none. */
  CHECK(songvane_event_name(0) == NULL && songvane_event_name(18) == NULL &&
            strcmp(songvane_event_name(SONGVANE_EVENT_ROW_CHANGE), "RowChange") == 0,
        "event names");
  /* Compares the library that is linked with the header that was compiled in, so a mismatch of the
     two shows up here. */
  CHECK(strcmp(songvane_version(), SONGVANE_VERSION_STRING) == 0 &&
            songvane_version_number() == SONGVANE_VERSION_NUMBER,
        "version %s", songvane_version());
  songvane_renderer_close(renderer);
  songvane_player_close(player);
}

int main(int argc, char** argv) {
  FILE* settings;
  if (argc != 2) {
    fprintf(stderr, "usage: %s <work folder>\n", argv[0]);
    return 2;
  }
  snprintf(folder, sizeof folder, "%s", argv[1]);
  /* The result is ignored, because the folder may already exist. One that cannot be made shows up
     when the fixtures are written. */
  mkdir(folder, 0755);
  if (!capi_write_fixtures(folder)) {
    fprintf(stderr, "cannot write the fixtures into %s\n", folder);
    return 1;
  }
  settings = fopen(path_of("songvane.conf"), "w");
  if (!settings) return 1;
  /* Each Player of these tests gets this file through settings_path, so it has to be written
     before the first of them is created. */
  fputs("OutputMode=1\nFadeoutTime=0\n", settings);
  fclose(settings);

  test_info_table();
  test_renderer_frames();
  test_player_event_order();
  test_player_figures_and_texts();
  test_player_random_sequences();
  test_callbacks_that_call_back();
  test_host_callbacks();
  test_bad_input();
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
