// songvane_info_open and _close: a Renderer reads the module (no sound output is
// opened) and its SongInfo becomes the C record.
#include "capi/song_info.h"

#include <memory>

#include "capi/boundary.h"

namespace songvane::capi {

// Turns a song's details into a C record and lends it to the host without keeping a renderer open.
// Opening reads the module with a temporary Renderer, copies its information into a SongInfoRecord
// and files that under the address the host receives. Closing looks the address up and frees the
// record with all its strings and arrays.
int32_t DurationComplete(const SubsongInfo& subsong) noexcept {
  return subsong.durationComplete ? 1 : 0;
}

// Pointers are taken from `info_`, not from the parameter: moving a short string can change where
// its characters are, and the parameter is gone after construction.
SongInfoRecord::SongInfoRecord(SongInfo info) : info_(std::move(info)) {
  for (const auto& subsong : info_.subsongs) {
    subsongs_.push_back({subsong.name.c_str(), subsong.durationMs, DurationComplete(subsong)});
  }
  for (const auto& name : info_.instrumentNames) instrumentNames_.push_back(name.c_str());
  for (const auto& name : info_.sampleNames) sampleNames_.push_back(name.c_str());
  record_.title = info_.title.c_str();
  record_.artist = info_.artist.c_str();
  record_.message = info_.message.c_str();
  record_.format_name = info_.formatName.c_str();
  record_.format_id = info_.formatId.c_str();
  record_.tracker = info_.tracker.c_str();
  record_.channels = info_.channels;
  record_.patterns = info_.patterns;
  record_.length = info_.orders;
  // The record's duration is that of the first subsong, if there is one: subsongs of 90000 and
  // 30000 ms give 90000. The complete flag follows the same choice, so the two describe the same
  // piece.
  record_.duration_ms = info_.subsongs.empty() ? info_.durationMs : info_.subsongs[0].durationMs;
  record_.duration_complete =
      subsongs_.empty() ? (info_.durationComplete ? 1 : 0) : subsongs_[0].duration_complete;
  record_.subsong_count = static_cast<int32_t>(subsongs_.size());
  // Array addresses are taken only after the last push_back, as a growing vector may move its
  // elements.
  record_.subsongs = subsongs_.data();
  record_.instrument_count = static_cast<int32_t>(instrumentNames_.size());
  record_.instrument_names = instrumentNames_.data();
  record_.sample_count = static_cast<int32_t>(sampleNames_.size());
  record_.sample_names = sampleNames_.data();
}

namespace {

// The records songvane_info_open handed out, by their address (which the host reads).
class OpenRecords {
 public:
  static OpenRecords& Instance() {
    static auto* records = new OpenRecords;  // never destroyed, as the handle tables
    return *records;
  }
  void Add(std::unique_ptr<SongInfoRecord> record) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is read before the move empties `record`. It stays valid because the record itself
    // remains in place on the heap while its owner changes.
    const auto* key = record->Record();
    live_.emplace(key, std::move(record));
  }
  // Compares the address without reading through it, so a closed or foreign pointer simply gives
  // nullptr. A record from songvane_renderer_info is not listed here either.
  std::unique_ptr<SongInfoRecord> Remove(const songvane_song_info* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = live_.find(record);
    if (it == live_.end()) return nullptr;
    // Ownership leaves the map before the erase, so the record is destroyed by the caller, after
    // the lock is released.
    auto owned = std::move(it->second);
    live_.erase(it);
    return owned;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<const songvane_song_info*, std::unique_ptr<SongInfoRecord>> live_;
};

}  // namespace

}  // namespace songvane::capi

using namespace songvane::capi;

extern "C" {

songvane_result songvane_info_open(const char* path, const songvane_song_info** info) {
  return Guarded([&] {
    if (path == nullptr || info == nullptr) {
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "path or info is NULL");
    }
    songvane::Renderer renderer(path);
    auto record = std::make_unique<SongInfoRecord>(renderer.Info());
    // Fetched before ownership moves into the table; the host gets it only once the record is
    // filed and can be closed.
    const songvane_song_info* out = record->Record();
    OpenRecords::Instance().Add(std::move(record));
    *info = out;
    return SONGVANE_OK;
  });
}

songvane_result songvane_info_close(const songvane_song_info* info) {
  return Guarded([&] {
    if (info == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "info is NULL");
    if (!OpenRecords::Instance().Remove(info)) {
      return Fail(SONGVANE_ERROR_INVALID_HANDLE,
                  "not a record of songvane_info_open, or closed already");
    }
    return SONGVANE_OK;
  });
}

}  // extern "C"
