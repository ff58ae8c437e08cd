// Writes short songs for the desktop player's end-to-end tests:
//   songvane_write_songs FOLDER COUNT ROWS [TITLE...]
// gives FOLDER/song1.xm ... songCOUNT.xm, titled "Song 1" ... (or by the TITLEs given,
// in turn), each two positions of ROWS rows at 3 ticks a row (0.06 s a row), and
// FOLDER/broken.xm, which is no module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fixtures/module_writer.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("usage: %s FOLDER COUNT ROWS [TITLE...]\nWrites short XM songs and a broken one.\n",
                argv[0]);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT ROWS [TITLE...]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  const int rows = std::atoi(argv[3]);
  using namespace songvane::fixtures;
  for (int n = 1; n <= count; ++n) {
    // Songs of different lengths when titled, as a real list has.
    Song song = ShortSong(2, argc > 4 ? rows + 16 * (n % 5) : rows);
    song.title = n + 3 < argc ? std::string(argv[n + 3]) : "Song " + std::to_string(n);
    if (!WriteFile(folder + "/song" + std::to_string(n) + ".xm", Format::kXm, song)) return 1;
  }
  return WriteBytes(folder + "/broken.xm", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'}) ? 0
                                                                                               : 1;
}
