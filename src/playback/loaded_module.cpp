#include "playback/loaded_module.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

#include "playback/cp437.h"
#include "playback/file_reader.h"
#include "playback/options.h"

namespace songvane::playback {
namespace {

// libopenmpt logs warnings about odd files to the stream it is given; a component
// should not write to the host's stderr, so they go nowhere.
std::ostream& NullLog() {
  static std::ostream sink(nullptr);
  return sink;
}

const char* AtEndText(LoadedModule::AtEnd atEnd) {
  switch (atEnd) {
    case LoadedModule::AtEnd::kContinue:
      return "continue";
    case LoadedModule::AtEnd::kStop:
      return "stop";
    case LoadedModule::AtEnd::kFadeout:
      break;
  }
  return "fadeout";
}

// Line breaks as '\n' whatever the tracker wrote (CR, CR LF), no trailing blank lines.
std::string NormalizedText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

constexpr int32_t kEndMarker = 0xFFFF;  // "---" as libopenmpt numbers it

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const char* path, AtEnd atEnd, Decoding decoding) {
  // Streamed from the file: libopenmpt reads what it needs, so the file's bytes are
  // never held twice (a whole copy of ours beside libopenmpt's own).
  std::unique_ptr<FileStream> file = OpenRegularFile(path);
  if (!file) return nullptr;
  try {
    // Timed first, on decoders of the scan's own: the one that plays is a fresh load,
    // as libopenmpt plays a file it has just read.
    SongScan scan = ScanSong(*file);
    auto module =
        std::unique_ptr<LoadedModule>(new LoadedModule(std::move(file), atEnd, std::move(scan)));
    if (decoding == Decoding::kNow) module->MakeDecoder();
    return module;
  } catch (...) {
    return nullptr;
  }
}

void LoadedModule::MakeDecoder() {
  file_->clear();
  file_->seekg(0);
  // No subsong scan of libopenmpt's own: the figures are the scan's, found within its
  // bounds; libopenmpt would follow every subsong without one.
  const std::map<std::string, std::string> ctls = {
      {"play.at_end", AtEndText(atEnd_)},
      {"seek.sync_samples", "1"},
      {"load.skip_subsongs_init", "1"},
  };
  decoder_ = std::make_unique<openmpt::module_ext>(*file_, NullLog(), ctls);
  file_.reset();
  interactive_ = static_cast<openmpt::ext::interactive*>(
      decoder_->get_interface(openmpt::ext::interactive_id));
}

LoadedModule::LoadedModule(std::unique_ptr<FileStream> file, AtEnd atEnd, SongScan scan)
    : file_(std::move(file)),
      atEnd_(atEnd),
      followable_(scan.followable),
      marks_(std::move(scan.marks)) {
  // What the module says about itself, from a decoder of the scan's: the same headers
  // as the one that plays, without its samples.
  openmpt::module& m = *scan.described;
  titleText_ = m.get_metadata("title");
  title_ = Utf8ToCp437(titleText_);
  artist_ = m.get_metadata("artist");
  // The raw message: libopenmpt's "message" falls back to the instrument names.
  message_ = NormalizedText(m.get_metadata("message_raw"));
  formatName_ = m.get_metadata("type_long");
  formatId_ = m.get_metadata("type");
  tracker_ = m.get_metadata("tracker");
  patterns_ = m.get_num_patterns();
  channels_ = m.get_num_channels();
  const int32_t orders = m.get_num_orders();
  orderPatterns_.reserve(static_cast<size_t>(orders));
  for (int32_t o = 0; o < orders; ++o) orderPatterns_.push_back(m.get_order_pattern(o));
  if (m.get_num_instruments() > 0) instrumentNames_ = m.get_instrument_names();
  sampleNames_ = m.get_sample_names();
  const std::vector<std::string>& names =
      instrumentNames_.empty() ? sampleNames_ : instrumentNames_;
  names_.reserve(names.size());
  for (const std::string& n : names) names_.push_back(Utf8ToCp437(n));

  for (ScannedSubsong& scanned : scan.subsongs) {
    Subsong song;
    song.name = std::move(scanned.name);
    song.durationMs = scanned.durationMs;
    song.complete = scanned.complete;
    song.timed = scanned.timed;
    song.firstOrder = std::clamp(scanned.firstOrder, 0, std::max(0, orders));
    SetLength(song);
    subsongs_.push_back(std::move(song));
  }
  if (subsongs_.empty()) subsongs_.emplace_back();
  SumUpAll();
}

void LoadedModule::SumUpAll() {
  if (allFromLibrary_) return;
  all_ = Subsong{};
  all_.length = static_cast<int32_t>(orderPatterns_.size());
  for (const Subsong& song : subsongs_) {
    all_.durationMs += song.durationMs;
    all_.complete = all_.complete && song.complete;
    all_.timed = all_.timed && song.timed;
  }
  if (subsongs_.size() == 1) all_ = subsongs_[0];
}

void LoadedModule::SetLength(Subsong& song) const {
  const auto orders = static_cast<int32_t>(orderPatterns_.size());
  int32_t end = song.firstOrder;
  while (end < orders && orderPatterns_[static_cast<size_t>(end)] != kEndMarker) ++end;
  song.length = end - song.firstOrder;
}

bool LoadedModule::SelectSubsong(int32_t index) {
  const bool all = index == kAllSubsongs;
  if (!all && (index < 0 || index >= static_cast<int32_t>(subsongs_.size()))) return false;
  openmpt::module& m = Decoder();
  // Left alone while it is where it starts (a fresh load, for one): a move, even to the
  // start, changes how some songs then play.
  if (index == selected_ && m.get_position_seconds() == 0.0 && m.get_current_row() == 0 &&
      m.get_current_order() == Selected().firstOrder) {
    return true;
  }
  if (subsongs_.size() > 1) {
    // Bounded: a song of several subsongs is followable (SongScan).
    m.select_subsong(index);
    Subsong& song = all ? all_ : subsongs_[static_cast<size_t>(index)];
    if (!song.timed && all) {
      // libopenmpt times them all one after another in one scan (bounded).
      all_.durationMs = std::llround(std::max(0.0, m.get_duration_seconds()) * 1000.0);
      all_.timed = all_.complete = allFromLibrary_ = true;
    } else if (!song.timed) {
      song.durationMs = std::llround(std::max(0.0, m.get_duration_seconds()) * 1000.0);
      song.firstOrder =
          std::clamp(m.get_current_order(), 0, static_cast<int32_t>(orderPatterns_.size()));
      song.timed = song.complete = true;
      SetLength(song);
      SumUpAll();
    }
  } else {
    m.set_position_order_row(0, 0);
  }
  selected_ = index;
  return true;
}

int32_t LoadedModule::PatternAt(int32_t position) const {
  if (position < 0 || position >= Length()) return -1;
  const int32_t p = orderPatterns_[static_cast<size_t>(FirstOrder() + position)];
  return p < patterns_ ? p : -1;
}

void LoadedModule::SeekToMark(double seconds) {
  const auto frame = static_cast<int64_t>(seconds * kScanRate);
  auto after = std::upper_bound(marks_.begin(), marks_.end(), frame,
                                [](int64_t f, const RowMark& mark) { return f < mark.frame; });
  if (after == marks_.begin()) {
    Decoder().set_position_order_row(0, 0);
    return;
  }
  const RowMark& mark = *(after - 1);
  Decoder().set_position_order_row(mark.order, mark.row);
}

void LoadedModule::SeekToTime(double seconds) {
  if (!followable_) {
    SeekToMark(seconds);
    return;
  }
  openmpt::module& m = Decoder();
  constexpr double kSlack = 1e-9;
  m.set_position_seconds(seconds);
  const double landed = m.get_position_seconds();
  if (!(landed > seconds + kSlack)) return;
  // Landed on the next row. Cheap first: the row before it in its pattern.
  const int32_t order = m.get_current_order(), row = m.get_current_row();
  if (row > 0) {
    m.set_position_order_row(order, row - 1);
    const double back = m.get_position_seconds();
    if (back <= seconds + kSlack && back < landed) return;
  }
  // Else (a pattern's first row, a jump, the song's end): the latest earlier time that
  // lands at or before `seconds`, found by widening steps back, then halving.
  double good = -1.0, bad = seconds;
  for (double step = 0.001; step < 600.0 && seconds - step >= 0.0; step *= 2.0) {
    m.set_position_seconds(seconds - step);
    if (m.get_position_seconds() <= seconds + kSlack) {
      good = seconds - step;
      break;
    }
    bad = seconds - step;
  }
  if (good < 0.0) good = 0.0;
  while (bad - good > 0.0005) {
    const double mid = (good + bad) / 2.0;
    m.set_position_seconds(mid);
    if (m.get_position_seconds() <= seconds + kSlack) {
      good = mid;
    } else {
      bad = mid;
    }
  }
  m.set_position_seconds(good);
}

void LoadedModule::Describe(SONGVANEsongSink sink, void* user) const {
  const auto text = [&](int32_t item, const std::string& value, int32_t index = 0) {
    sink(user, item, index, value.c_str(), 0);
  };
  const auto number = [&](int32_t item, int64_t value) { sink(user, item, 0, "", value); };
  text(SONGVANE_ITEM_TITLE, titleText_);
  text(SONGVANE_ITEM_ARTIST, artist_);
  text(SONGVANE_ITEM_MESSAGE, message_);
  text(SONGVANE_ITEM_FORMAT_NAME, formatName_);
  text(SONGVANE_ITEM_FORMAT_ID, formatId_);
  text(SONGVANE_ITEM_TRACKER, tracker_);
  number(SONGVANE_ITEM_ORDERS, Length());
  number(SONGVANE_ITEM_PATTERNS, patterns_);
  number(SONGVANE_ITEM_CHANNELS, channels_);
  for (size_t i = 0; i < instrumentNames_.size(); ++i)
    text(SONGVANE_ITEM_INSTRUMENT, instrumentNames_[i], static_cast<int32_t>(i));
  for (size_t i = 0; i < sampleNames_.size(); ++i)
    text(SONGVANE_ITEM_SAMPLE, sampleNames_[i], static_cast<int32_t>(i));
  for (size_t i = 0; i < subsongs_.size(); ++i)
    sink(user, SONGVANE_ITEM_SUBSONG, static_cast<int32_t>(i), subsongs_[i].name.c_str(),
         subsongs_[i].durationMs);
  for (size_t i = 0; i < subsongs_.size(); ++i) {
    if (!subsongs_[i].complete)
      sink(user, SONGVANE_ITEM_SUBSONG_CUT, static_cast<int32_t>(i), "", 0);
  }
  number(SONGVANE_ITEM_CURRENT_SUBSONG, selected_);  // kAllSubsongs: -1
  if (selected_ == kAllSubsongs)
    sink(user, SONGVANE_ITEM_ALL_SUBSONGS, all_.complete ? 1 : 0, "", all_.durationMs);
}

void LoadedModule::ApplyRenderModes(int32_t mixingMode, int32_t filterMode) {
  Decoder().set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                             StereoSeparationPercent(mixingMode));
  Decoder().set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                             InterpolationFilterLength(filterMode));
}

}  // namespace songvane::playback
