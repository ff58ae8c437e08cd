/* Plays a module to its end on silent output (or the sound device with --device) and
 * prints every row, position and pattern as the Player reports them; the song's end is
 * when it starts over (ModuleRestart). Uses the C API alone.
 * Usage: songvane-c-play [--device] <module> */
#include <stdio.h>
#include <string.h>

#include "songvane/songvane.h"

struct progress {
  int ended;
  int rows;
};

static void on_event(songvane_player* player, songvane_event event, int32_t* args, void* user) {
  struct progress* progress = (struct progress*)user;
  (void)player;
  switch (event) {
    case SONGVANE_EVENT_POSITION_CHANGE:
      printf("position %d\n", (int)*args);
      break;
    case SONGVANE_EVENT_PATTERN_CHANGE:
      printf("  pattern %d\n", (int)*args);
      break;
    case SONGVANE_EVENT_ROW_CHANGE:
      if (*args > 0) ++progress->rows;
      printf("    row %d\n", (int)*args);
      break;
    case SONGVANE_EVENT_MODULE_RESTART:
      progress->ended = 1;
      break;
    default:
      break;
  }
}

int main(int argc, char** argv) {
  songvane_player_options options;
  songvane_player* player = NULL;
  struct progress progress = {0, 0};
  const char* path = argv[argc - 1];
  char title[256];
  int rc;
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    printf(
        "usage: %s [--device] <module>\nPlays the module to its end on silent output (on the "
        "sound device with --device) and prints its rows.\n",
        argv[0]);
    return 0;
  }
  if (argc < 2 || argc > 3 || (argc == 3 && strcmp(argv[1], "--device") != 0)) {
    fprintf(stderr, "usage: %s [--device] <module>\n", argv[0]);
    return 2;
  }
  songvane_player_options_init(&options);
  options.output_mode = argc == 3 ? 0 : 1; /* 1: silent output, 0: the sound device */
  rc = songvane_player_create(&options, &player);
  if (rc != SONGVANE_OK) {
    fprintf(stderr, "%s: %s\n", songvane_error_string(rc), songvane_last_error_message());
    return 1;
  }
  songvane_player_set_event_callback(player, on_event, &progress);
  rc = songvane_player_load(player, path); /* AutoPlay starts it */
  if (rc != SONGVANE_OK) {
    songvane_player_close(player);
    return 1; /* the Player has shown the load failure message */
  }
  if (songvane_player_title(player, title, sizeof title, NULL) == SONGVANE_OK) {
    printf("playing \"%s\" (songvane %s)\n", title, songvane_version());
  }
  /* No event loop of our own: the pump runs the Player's timers and its events. */
  while (!progress.ended) {
    rc = songvane_player_pump(player, 50);
    if (rc != SONGVANE_OK) break;
  }
  printf("the song has ended after %d rows\n", progress.rows);
  songvane_player_set_fadeout_ms(player, 0);
  songvane_player_stop(player);
  songvane_player_close(player);
  return rc == SONGVANE_OK ? 0 : 1;
}
