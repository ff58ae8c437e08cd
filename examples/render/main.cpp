// Renders a song into a 16-bit stereo WAV file through the Renderer: no device, no
// thread, no timer; the program pulls the frames it wants.
//   songvane-render-example SONG OUT.wav [SUBSONG]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "songvane/error.h"
#include "songvane/renderer.h"

namespace {

// Writes the low `bytes` bytes of value, least significant first, whatever the host's byte order:
// 44100 (0xAC44) in 4 bytes comes out as 44 AC 00 00.
void Put(std::FILE* f, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

// Writes 44 bytes whatever the arguments, which lets main write it twice over the same spot.
void WavHeader(std::FILE* f, uint32_t rate, uint32_t frames) {
  std::fputs("RIFF", f);
  // The size that follows "RIFF" leaves out the first 8 bytes: 36 header bytes remain, plus 4 per
  // frame (two 16-bit samples).
  Put(f, 36 + frames * 4, 4);
  std::fputs("WAVEfmt ", f);
  Put(f, 16, 4);
  Put(f, 1, 2);  // PCM
  Put(f, 2, 2);  // stereo
  Put(f, rate, 4);
  // Bytes per second: 176400 at 44100 Hz.
  Put(f, rate * 4, 4);
  Put(f, 4, 2);
  Put(f, 16, 2);
  std::fputs("data", f);
  Put(f, frames * 4, 4);
}

}  // namespace

int main(int argc, char** argv) {
  const bool help =
      argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
  if (argc < 3 || help) {
    std::fprintf(help ? stdout : stderr,
                 "usage: %s SONG OUT.wav [SUBSONG]\nRenders one pass of the song (or of subsong "
                 "SUBSONG, 0 being the first) to a 16-bit stereo WAV file at 44100 Hz.\n",
                 argv[0]);
    // Help that was asked for is a success on stdout; missing arguments give 2 on stderr.
    return help ? 0 : 2;
  }
  try {
    songvane::RenderSettings settings;
    settings.sampleRate = 44100;
    settings.interpolation = 4;  // 8-tap sinc
    songvane::Renderer renderer(argv[1], settings);
    if (argc > 3) renderer.SelectSubsong(std::atoi(argv[3]));
    const songvane::SongInfo& info = renderer.Info();
    std::printf("%s (%s), subsong %d of %zu, %lld ms\n", info.title.c_str(),
                info.formatName.c_str(), renderer.Subsong() + 1, info.subsongs.size(),
                static_cast<long long>(info.durationMs));

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
      std::perror(argv[2]);
      return 1;
    }
    // Holds the place of the real header, since the frame count is known only once the loop has
    // ended.
    WavHeader(out, 44100, 0);
    std::vector<int16_t> block(2 * 8192);
    uint32_t frames = 0;
    // Read counts in frames, so the block holds twice as many samples; 0 ends the loop.
    while (std::size_t got = renderer.Read(block.data(), 8192)) {
      std::fwrite(block.data(), sizeof(int16_t), 2 * got, out);
      frames += static_cast<uint32_t>(got);
    }
    std::rewind(out);
    WavHeader(out, 44100, frames);
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(out) != 0) return 1;
    std::printf("rendered %u frames\n", frames);
    return 0;
  } catch (const songvane::Error& e) {
    std::fprintf(stderr, "%s\n", e.Description().c_str());
    return 1;
  }
}
