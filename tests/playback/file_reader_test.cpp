// The module file stream: what libopenmpt reads through it is the file's bytes, in
// any mix of small reads, large reads and seeks, and no more than the file held when
// it was opened.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "playback/engine_session.h"
#include "playback/file_reader.h"

namespace songvane::playback::testing {
namespace {

// Checks the stream that OpenRegularFile returns against a copy of the file kept in memory. The
// fixture writes the same bytes to disk before each test; the tests then compare reads and seeks
// with that copy, append to the file behind an open stream, or offer paths and size caps that must
// yield no stream.
class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Larger than the stream's read-ahead block, with no two neighbours alike.
    bytes_.resize(300 * 1024);
    // The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 1, so a
    // read displaced by 256 is noticed.
    for (size_t i = 0; i < bytes_.size(); ++i)
      bytes_[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    path_ = dir_.File("module.bin");
    std::ofstream(path_, std::ios::binary)
        .write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
  }
  TempDir dir_;
  std::string path_;
  std::vector<char> bytes_;
};

TEST_F(FileStreamTest, ReadsAndSeeksGiveTheFilesBytes) {
  auto stream = OpenRegularFile(path_.c_str());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Size(), bytes_.size());
  struct Step {
    const char* what;
    long long seekTo;  // -1: read on from where the stream is
    size_t count;
  };
  // The order matters: the -1 steps continue from 17 and 70017, reaching 220017 before the seek
  // back.
  const std::vector<Step> steps = {
      {"a small read at the start", 0, 17},
      {"small reads on, across the read-ahead block", -1, 70000},
      {"a large read, straight into the reader's memory", -1, 150000},
      {"back into what was read ahead", 60000, 10},
      {"forward past the buffer", 250000, 5000},
      {"a read running over the end stops there", 306000, 5000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // A short read sets failbit, after which seekg does nothing and tellg returns -1.
    stream->clear();
    if (s.seekTo >= 0) stream->seekg(s.seekTo);
    const auto at = static_cast<size_t>(stream->tellg());
    std::vector<char> got(s.count);
    stream->read(got.data(), static_cast<std::streamsize>(s.count));
    const auto n = static_cast<size_t>(stream->gcount());
    // At 306000 only 1200 of the 307200 bytes remain, so 1200 is expected, not 5000.
    EXPECT_EQ(n, std::min(s.count, bytes_.size() - at));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n),
                           bytes_.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  stream->clear();
  stream->seekg(0, std::ios::end);
  EXPECT_EQ(static_cast<size_t>(stream->tellg()), bytes_.size());
  stream->seekg(static_cast<std::streamoff>(bytes_.size() + 1));
  EXPECT_TRUE(stream->fail()) << "no seek past the end";
}

TEST_F(FileStreamTest, AFileGrowingAfterOpenIsCutWhereItWas) {
  auto stream = OpenRegularFile(path_.c_str());
  ASSERT_TRUE(stream);
  // The temporary closes with this statement, so the extra bytes are in the file before the stream
  // is read.
  std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(100000, 'x');
  std::vector<char> all((std::istreambuf_iterator<char>(*stream)),
                        std::istreambuf_iterator<char>());
  EXPECT_EQ(all, bytes_);
}

TEST_F(FileStreamTest, RefusesWhatIsNoModuleFile) {
  std::ofstream(dir_.File("empty"));
  EXPECT_FALSE(OpenRegularFile(dir_.File("empty").c_str()));
  EXPECT_FALSE(OpenRegularFile(dir_.File("missing").c_str()));
  EXPECT_FALSE(OpenRegularFile(dir_.File("").c_str())) << "a folder";
  // The cap is inclusive: one byte less refuses the file, its exact size accepts it.
  EXPECT_FALSE(OpenRegularFile(path_.c_str(), bytes_.size() - 1)) << "over the size cap";
  EXPECT_TRUE(OpenRegularFile(path_.c_str(), bytes_.size()));
}

}  // namespace
}  // namespace songvane::playback::testing
