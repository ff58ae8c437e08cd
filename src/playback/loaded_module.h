// One loaded module: the libopenmpt decoder and its figures and names, read once at
// load time (the record's texts in CP437, the song's own texts in UTF-8) so that info
// queries never touch the decoder.
//
// Subsongs: libopenmpt finds them (separate parts of the order list). Positions count
// from the selected subsong's first order, and Length() is the orders from there to
// the next end marker, so a player's positions and length describe that subsong.
//
// Threading: the figures are immutable after Load, but for the selected subsong
// (SelectSubsong, under the engine's lock). The decoder (`Decoder()`) is not
// thread-safe; once the module plays, every call on it must hold the mixer's lock.
#pragma once

#include <cstdint>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine_abi/songvane_api.h"
#include "playback/file_reader.h"
#include "playback/song_scan.h"

namespace songvane::playback {

class LoadedModule {
 public:
  // At the song's end: carry on from the restart position (a player counts a loop),
  // stop at once, or fade out briefly first (as a render of the song ends).
  enum class AtEnd { kContinue, kStop, kFadeout };

  struct Subsong {
    std::string name;  // UTF-8, may be empty
    int64_t durationMs = 0;
    bool complete = true;  // false: durationMs is only as far as the song was followed
    bool timed = true;     // false: found when selected (until then 0, not complete)
    int32_t firstOrder = 0;
    int32_t length = 0;  // orders from firstOrder to the next end marker
  };

  // When the decoder that plays is loaded: at once, or at the first Decoder() (a
  // renderer asked only what the song says about itself never loads its samples).
  enum class Decoding { kNow, kWhenFirstUsed };

  // Reads and times the file; nullptr when it is not a module libopenmpt reads or not
  // a regular file of acceptable size. Never throws.
  static std::unique_ptr<LoadedModule> Load(const char* path, AtEnd atEnd,
                                            Decoding decoding = Decoding::kNow);

  // With Decoding::kWhenFirstUsed the first call loads it (allocating: never on the
  // audio thread) and throws what libopenmpt throws for a file changed meanwhile.
  openmpt::module& Decoder() {
    if (!decoder_) MakeDecoder();
    return *decoder_;
  }
  // The decoder's interactive controls (channel mutes); null where libopenmpt lacks
  // them. Same locking as Decoder().
  openmpt::ext::interactive* Interactive() {
    Decoder();
    return interactive_;
  }

  const std::string& Title() const { return title_; }  // CP437
  // Positions of the selected subsong: its orders before the next end marker ("---");
  // skip markers ("+++") count, since position numbers are order-list indices.
  int32_t Length() const { return Selected().length; }
  int32_t Patterns() const { return patterns_; }
  int32_t Channels() const { return channels_; }
  // The module's instruments, or its samples when it has no instruments.
  int32_t Instruments() const { return static_cast<int32_t>(names_.size()); }
  const std::string& InstrumentName(int32_t index) const { return names_[index]; }  // CP437
  // Pattern played at a position of the selected subsong, or -1 for a marker or a
  // position out of range.
  int32_t PatternAt(int32_t position) const;
  // The selected subsong's first order: position = order - FirstOrder().
  int32_t FirstOrder() const { return Selected().firstOrder; }

  const std::vector<Subsong>& Subsongs() const { return subsongs_; }  // at least one
  // [0, count[, or kAllSubsongs.
  int32_t SelectedSubsong() const { return selected_; }
  // The selected subsong; for kAllSubsongs one that spans them all (the whole order
  // list, the sum of their durations).
  const Subsong& Selected() const {
    return selected_ == kAllSubsongs ? all_ : subsongs_[static_cast<size_t>(selected_)];
  }
  // Every subsong one after another, as libopenmpt plays them.
  static constexpr int32_t kAllSubsongs = -1;
  // Selects subsong [0, count[ or kAllSubsongs and moves the decoder to its start
  // (also when it is selected already, unless it is where a fresh load starts); false
  // (nothing changes) for an index out of range. The caller holds the decoder's lock.
  bool SelectSubsong(int32_t index);

  // The song's own texts (UTF-8, line breaks as '\n') and name lists.
  const std::string& TitleText() const { return titleText_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Message() const { return message_; }
  const std::string& FormatName() const { return formatName_; }
  const std::string& FormatId() const { return formatId_; }
  const std::string& Tracker() const { return tracker_; }
  const std::vector<std::string>& InstrumentNames() const { return instrumentNames_; }
  const std::vector<std::string>& SampleNames() const { return sampleNames_; }

  // Moves the decoder to the start of the row that plays at `seconds` from the song's
  // start (libopenmpt alone goes to the first row starting at or after it), as if
  // played up to there. The caller holds the decoder's lock.
  void SeekToTime(double seconds);

  // Hands `sink` every item the describe entry points report, in their order.
  void Describe(SONGVANEsongSink sink, void* user) const;

  // The selected subsong's playing time in seconds, found at load within fixed bounds
  // of work (SongScan); when its end was not reached (a song whose loops never end, or
  // one that lasts for hours), how far it was followed, with LengthComplete() false.
  double DurationSeconds() const { return static_cast<double>(Selected().durationMs) / 1000.0; }
  bool LengthComplete() const { return Selected().complete; }
  // libopenmpt follows the whole song (every subsong ends): time seeks and subsong
  // selections are asked of it (SongScan).
  bool Followable() const { return followable_; }

  // Applies the mixing and filter modes (options 11 and 10) to the decoder.
  void ApplyRenderModes(int32_t mixingMode, int32_t filterMode);

 private:
  LoadedModule(std::unique_ptr<FileStream> file, AtEnd atEnd, SongScan scan);
  void MakeDecoder();
  void SetLength(Subsong& song) const;  // from its firstOrder
  void SumUpAll();                      // all_ from subsongs_
  // Moves to the start of the row that the length scan heard playing at or before
  // `seconds` (a song libopenmpt cannot follow as a whole: no time seek).
  void SeekToMark(double seconds);

  std::unique_ptr<FileStream> file_;  // until the decoder is made
  AtEnd atEnd_;
  std::unique_ptr<openmpt::module_ext> decoder_;
  openmpt::ext::interactive* interactive_ = nullptr;
  // libopenmpt may be asked for time seeks and subsong selections (SongScan).
  bool followable_ = false;
  std::vector<RowMark> marks_;
  std::string title_;
  int32_t patterns_ = 0;
  int32_t channels_ = 0;
  std::vector<std::string> names_;
  std::vector<int32_t> orderPatterns_;  // the whole order list; markers as libopenmpt gives them
  std::vector<Subsong> subsongs_;
  Subsong all_;
  bool allFromLibrary_ = false;  // all_ timed by libopenmpt, not summed up
  int32_t selected_ = 0;
  std::string titleText_, artist_, message_, formatName_, formatId_, tracker_;
  std::vector<std::string> instrumentNames_, sampleNames_;
};

}  // namespace songvane::playback
