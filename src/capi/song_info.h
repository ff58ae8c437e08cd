// The C record of a song's information, built from the C++ SongInfo it points into.
#pragma once

#include <string>
#include <vector>

#include "songvane/renderer.h"
#include "songvane/songvane.h"

namespace songvane::capi {

// Owns its SongInfo; the C record's strings and arrays point into it, so the record is
// valid as long as this object lives and is never changed.
class SongInfoRecord {
 public:
  explicit SongInfoRecord(SongInfo info);
  SongInfoRecord(const SongInfoRecord&) = delete;
  SongInfoRecord& operator=(const SongInfoRecord&) = delete;

  const songvane_song_info* Record() const noexcept { return &record_; }

 private:
  SongInfo info_;
  std::vector<songvane_subsong_info> subsongs_;
  std::vector<const char*> instrumentNames_;
  std::vector<const char*> sampleNames_;
  songvane_song_info record_{};
};

// 1 when the duration covers the whole song, 0 when it is a lower bound.
int32_t DurationComplete(const SubsongInfo& subsong) noexcept;

}  // namespace songvane::capi
