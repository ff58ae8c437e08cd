/* A C99 host of the installed package: reads the song's information, renders its first
 * frames, then plays it on silent output until its second position through the C API,
 * and prints where the core and the engine library were loaded from. Built with
 * pkg-config, -std=c99 -pedantic and every warning an error, under AddressSanitizer.
 * Usage: consumer_c <module> */
#include <stdio.h>
#include <string.h>

#include "songvane/songvane.h"

static void on_event(songvane_player* player, songvane_event event, int32_t* args, void* user) {
  (void)player;
  if (event == SONGVANE_EVENT_POSITION_CHANGE) *(int32_t*)user = *args;
}

static void print_libraries(void) {
  char line[4096], last[4096] = "";
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return;
  while (fgets(line, sizeof line, maps)) {
    char* path = strchr(line, '/');
    if (!path) continue;
    path[strcspn(path, "\n")] = '\0';
    if (strcmp(path, last) != 0 && strstr(path, "/libsongvane")) printf("loaded %s\n", path);
    snprintf(last, sizeof last, "%s", path);
  }
  fclose(maps);
}

int main(int argc, char** argv) {
  const songvane_song_info* info = NULL;
  songvane_renderer* renderer = NULL;
  songvane_player* player = NULL;
  songvane_player_options options;
  static int16_t frames[2 * 4800];
  size_t written = 0;
  int32_t position = -1;
  int waited;
  if (argc != 2) return 2;
  if (strcmp(songvane_version(), SONGVANE_VERSION_STRING) != 0) return 4;
  if (songvane_info_open(argv[1], &info) != SONGVANE_OK) return 1;
  printf("info: \"%s\", %d positions, %ld ms\n", info->title, (int)info->length,
         (long)info->duration_ms);
  songvane_info_close(info);
  if (songvane_renderer_open(argv[1], NULL, &renderer) != SONGVANE_OK ||
      songvane_renderer_read_int16(renderer, frames, 4800, &written) != SONGVANE_OK ||
      written != 4800) {
    return 1;
  }
  songvane_renderer_close(renderer);
  songvane_player_options_init(&options);
  options.output_mode = 1;
  if (songvane_player_create(&options, &player) != SONGVANE_OK) return 1;
  songvane_player_set_event_callback(player, on_event, &position);
  if (songvane_player_load(player, argv[1]) != SONGVANE_OK) return 1;
  for (waited = 0; position < 2 && waited < 30000; waited += 50) songvane_player_pump(player, 50);
  if (position < 2) return 3;
  printf("reached position %d\n", (int)position);
  print_libraries();
  songvane_player_set_fadeout_ms(player, 0);
  songvane_player_close(player);
  return 0;
}
