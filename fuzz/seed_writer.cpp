// Writes the seed corpora of the three fuzz targets into <dir>/engine_load,
// <dir>/control and <dir>/text. Modules come from our own fixture generator.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/module_writer.h"

namespace fx = songvane::fixtures;

namespace {

bool WriteSeed(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  mkdir(dir.c_str(), 0755);
  if (!fx::WriteBytes(dir + "/" + name, bytes)) {
    fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
    return false;
  }
  return true;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A literal with the NULs inside it kept.
template <std::size_t N>
std::string Literal(const char (&text)[N]) {
  return std::string(text, N - 1);
}

// A song with the features the loaders branch on: several instruments with odd
// names, a jump back, a break, tempo and speed changes.
fx::Song FeatureSong() {
  fx::Song song;
  song.title = "  seed song  ";
  song.channels = 4;
  song.restartPosition = 1;
  song.orders = {0, 1, 0};
  fx::Pattern first;
  first.rows = 16;
  first.cells = {{0, 0, 49, 1, 64, fx::Effect::kSetSpeed, 4},
                 {4, 1, 53, 2, 32, fx::Effect::kSetTempo, 140},
                 {8, 2, 56, 3, -1, fx::Effect::kNone, 0},
                 {15, 3, 61, 1, 10, fx::Effect::kPatternBreak, 2}};
  fx::Pattern second;
  second.rows = 8;
  second.cells = {{0, 0, 37, 2, -1, fx::Effect::kNone, 0},
                  {7, 1, 0, 0, -1, fx::Effect::kPositionJump, 0}};
  song.patterns = {first, second};
  song.instruments = {{"", "", fx::SquareWave(16), true, 64},
                      {"  padded  ", "smp", fx::TriangleWave(16), false, 40},
                      {std::string(40, 'N'), std::string(40, 'S'), fx::Noise(24, 90, 7), true, 64}};
  return song;
}

bool WriteEngineSeeds(const std::string& dir) {
  struct Named {
    const char* ext;
    fx::Format format;
  };
  const Named formats[] = {{"mod", fx::Format::kMod}, {"s3m", fx::Format::kS3m},
                           {"xm", fx::Format::kXm},   {"it", fx::Format::kIt},
                           {"mtm", fx::Format::kMtm}, {"669", fx::Format::k669}};
  bool ok = true;
  for (const auto& f : formats) {
    const std::string ext = f.ext;
    ok &= WriteSeed(dir, "short." + ext, fx::Write(f.format, fx::ShortSong(2, 4, 3, 125, 1)));
    ok &= WriteSeed(dir, "features." + ext, fx::Write(f.format, FeatureSong()));
    fx::Song empty;  // no orders, no patterns, no instruments
    empty.title = "empty";
    ok &= WriteSeed(dir, "empty." + ext, fx::Write(f.format, empty));
  }
  fx::Song samples = FeatureSong();
  samples.itSampleMode = true;
  ok &= WriteSeed(dir, "samplemode.it", fx::Write(fx::Format::kIt, samples));
  fx::Song markers = fx::ShortSong(3, 4);
  markers.orders = {0, fx::kOrderSkip, 1, fx::kOrderEnd, 2};
  ok &= WriteSeed(dir, "markers.s3m", fx::Write(fx::Format::kS3m, markers));
  ok &= WriteSeed(dir, "markers.it", fx::Write(fx::Format::kIt, markers));
  // Loops that never end: the length scan at load must stay within its bound.
  ok &= WriteSeed(dir, "endless-loops.it", fx::Write(fx::Format::kIt, fx::EndlessLoopSong()));
  // Songs a seek of libopenmpt's follows for long: hours of loops, thousands of subsongs.
  ok &= WriteSeed(dir, "hours-of-loops.xm", fx::Write(fx::Format::kXm, fx::HoursOfLoopsSong()));
  ok &= WriteSeed(dir, "many-subsongs.it", fx::Write(fx::Format::kIt, fx::ManySubsongs(300)));
  return ok;
}

// Control programs: one byte per step (see control_fuzzer.cpp); these walk the
// main paths so that the mutations start from meaningful sequences.
bool WriteControlSeeds(const std::string& dir) {
  const std::vector<std::vector<uint8_t>> programs = {
      {0x00, 0x10, 0x20, 0x30, 0x10, 0x40, 0x50},
      {0x00, 0x60, 0x61, 0x62, 0x70, 0x30, 0x20, 0x80, 0x90},
      {0x01, 0x10, 0xA0, 0xA1, 0xB0, 0x00, 0x40, 0xC0, 0x50, 0xD0},
      {0x02, 0x00, 0x10, 0x30, 0x10, 0x20, 0x40, 0x40, 0xE0, 0xF0, 0x00},
      // load dialog and play list, then the file commands
      {0xE6, 0x85, 0xE8, 0xE8, 0xEA, 0xE9, 0xEB, 0xEF, 0xED},
      {0x00, 0xDC, 0xDF, 0xDD, 0xDE, 0xDB, 0x00, 0xDE},
      // two Players: the second comes, the steps switch between them, one goes
      {0x00, 0x83, 0xF8, 0x83, 0xFC, 0x30, 0x83, 0x10, 0xFC, 0x20, 0xA8, 0x83, 0xFC, 0x70, 0xF9,
       0x83, 0x20},
      // the engine playing in time: pause, resume, seeks while playing and paused, a stop,
      // a play from the start, a pause whose handler closes the module, then a resume
      {0x9F, 0x00, 0x85, 0x30, 0x84, 0x9D, 0x83, 0x9E, 0x30, 0x9E, 0x9E, 0x20, 0x10, 0x85, 0xC7,
       0x30, 0x9D, 0x88},
      // in time, a PositionChange handler writes 7 at the load's first poll, a pause at
      // 0 ms, a resume: it plays on from 0 ms, not from the position the handler wrote
      {0x9F, 0xCF, 0x00, 0x35, 0x9D},
  };
  bool ok = true;
  for (std::size_t i = 0; i < programs.size(); ++i)
    ok &= WriteSeed(dir, "program" + std::to_string(i), programs[i]);
  return ok;
}

bool WriteTextSeeds(const std::string& dir) {
  const std::vector<std::pair<std::string, std::string>> seeds = {
      {"option", Literal("SetOption (%1, %2)\x01\x02\x02\0\0\0\x01\x02\x01\0\0\0")},
      {"label",
       "Please select the folder where to %2 the module \"%1\" to and press OK when "
       "finished.\x01/music/%1 song.xm\x01move"},
      {"ten",
       "%10 %1 %2%3\x01"
       "a\x01"
       "b\x01"
       "c\x01"
       "d\x01"
       "e\x01"
       "f\x01"
       "g\x01"
       "h\x01"
       "i\x01"
       "%1j"},
      {"path", "/home/user/music/a b/%1.it"},
      {"settings",
       "[songvane]\nOutputMode=1\nMixingMode=0\nMixRate=48000\nFilterMode=0\nMixBufLen=100\n"
       "Amplification=100\nVolume=64\nFadeoutTime=1000\nLoadPath=/music/\n"
       "[folders]\nFolder1=/music/keep/\nFolder2=/tmp/\n"},
      {"broken", "[songvane\nVolume=\xff\xfe\nMixRate=99999999999999\n=\n;comment\n"},
  };
  bool ok = true;
  for (const auto& [name, text] : seeds) ok &= WriteSeed(dir, name, Bytes(text));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTPUT-DIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  mkdir(out.c_str(), 0755);
  bool ok = WriteEngineSeeds(out + "/engine_load");
  ok &= WriteControlSeeds(out + "/control");
  ok &= WriteTextSeeds(out + "/text");
  return ok ? 0 : 1;
}
