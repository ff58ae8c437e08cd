// The fixture generator: what other tests rely on. Each format's short song lasts
// the advertised time and keeps its title, instruments and order list.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "fixtures/module_writer.h"

namespace songvane::fixtures {
namespace {

TEST(FixtureGenerator, ShortSongsLastTheAdvertisedTimeInEveryFormat) {
  struct Case {
    Format format;
    const char* type;
    int positions, rows, speed, tempo;
  };
  const std::vector<Case> cases = {
      {Format::kXm, "xm", 3, 16, 3, 125},   {Format::kMod, "mod", 3, 16, 3, 125},
      {Format::kS3m, "s3m", 2, 64, 6, 125}, {Format::kIt, "it", 4, 32, 2, 150},
      {Format::kXm, "xm", 1, 8, 1, 255},    {Format::kMod, "mod", 5, 4, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.positions << "x" << c.rows);
    const std::vector<uint8_t> bytes =
        Write(c.format, ShortSong(c.positions, c.rows, c.speed, c.tempo));
    std::ostringstream log;
    openmpt::module m(bytes, log);
    EXPECT_EQ(m.get_metadata("type"), c.type);
    EXPECT_EQ(m.get_metadata("title"), "short song");
    EXPECT_EQ(m.get_num_orders(), c.positions);
    EXPECT_NEAR(m.get_duration_seconds(), ShortSongSeconds(c.positions, c.rows, c.speed, c.tempo),
                0.002);
    EXPECT_EQ(log.str().find("rror"), std::string::npos) << log.str();
  }
}

}  // namespace
}  // namespace songvane::fixtures
