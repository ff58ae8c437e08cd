/*
 * Builds small songs in memory and saves them through the module writer, plus one file of
 * patterned bytes. The list of names and the writing code are separate, so a fixture added,
 * renamed or dropped must change in both.
 */
#include "capi/fixture_set.h"

#include "fixtures/module_writer.h"

namespace songvane::capi_tests {

using namespace songvane::fixtures;

namespace {

// Works on its own copy of the song and appends an instrument after those already there.
Song WithNames(Song song, const std::string& title) {
  song.title = title;
  Instrument second;
  second.name = "second voice";
  second.sampleName = "second sample";
  second.pcm = TriangleWave(32, 80);
  song.instruments.push_back(second);
  return song;
}

}  // namespace

const std::vector<Fixture>& FixtureSet() {
  static const std::vector<Fixture> set = {
      {"four.xm", true},    {"four.mod", true},    {"four.s3m", true},   {"four.it", true},
      {"message.it", true}, {"subsongs.xm", true}, {"endless.it", true}, {"not_a_module.xm", false},
  };
  return set;
}

bool WriteFixtureSet(const std::string& folder) {
  const std::string dir = folder + "/";
  const Song four = WithNames(ShortSong(4, 16), "four positions");
  Song message = ShortSong(2, 16);
  message.title = "with a message";
  message.message = "first line\nsecond line";
  std::vector<uint8_t> junk(2048);
  // A fixed formula keeps the bytes the same on every run: 11, 48, 85, wrapping at 256.
  for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 37 + 11);
  // The first failed write ends the chain; files already written stay in the folder.
  return WriteFile(dir + "four.xm", Format::kXm, four) &&
         WriteFile(dir + "four.mod", Format::kMod, four) &&
         WriteFile(dir + "four.s3m", Format::kS3m, four) &&
         WriteFile(dir + "four.it", Format::kIt, four) &&
         WriteFile(dir + "message.it", Format::kIt, message) &&
         WriteFile(dir + "subsongs.xm", Format::kXm, TwoSubsongs()) &&
         WriteFile(dir + "endless.it", Format::kIt, EndlessLoopSong()) &&
         WriteBytes(dir + "not_a_module.xm", junk);
}

}  // namespace songvane::capi_tests

extern "C" int capi_write_fixtures(const char* folder) {
  // A null folder gives 0 before any std::string is built from it.
  return folder != nullptr && songvane::capi_tests::WriteFixtureSet(folder) ? 1 : 0;
}
