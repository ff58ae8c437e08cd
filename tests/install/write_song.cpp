// Writes a short XM song for the tests of the example and the installed package.
// Usage: songvane_write_song <path> <positions> <rows per pattern>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fixtures/module_writer.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s <path> <positions> <rows per pattern>\nWrites a short XM song.\n",
                argv[0]);
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <path> <positions> <rows per pattern>\n", argv[0]);
    return 2;
  }
  const int positions = std::atoi(argv[2]);
  const int rows = std::atoi(argv[3]);
  return songvane::fixtures::WriteShortSong(argv[1], positions, rows) ? 0 : 1;
}
