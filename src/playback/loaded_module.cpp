#include "playback/loaded_module.h"

#include <algorithm>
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

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const char* path, AtEnd atEnd) {
  auto data = ReadRegularFile(path);
  if (!data) return nullptr;
  try {
    // No scan of the subsongs at load: libopenmpt would time every one of them, without
    // a bound. The length is found below, within one.
    const std::map<std::string, std::string> ctls = {
        {"play.at_end", atEnd == AtEnd::kContinue ? "continue" : "stop"},
        {"seek.sync_samples", "1"},
        {"load.skip_subsongs_init", "1"},
    };
    auto decoder = std::make_unique<openmpt::module>(*data, NullLog(), ctls);
    auto loaded = std::unique_ptr<LoadedModule>(new LoadedModule(std::move(decoder)));
    // Timed on a decoder of its own (no samples needed), so the one that plays keeps
    // its position.
    openmpt::module scratch(*data, NullLog(),
                            {{"load.skip_subsongs_init", "1"}, {"load.skip_samples", "1"}});
    const SongLength length = FindLength(scratch, kLengthScanBudget);
    loaded->duration_ = length.seconds;
    loaded->lengthComplete_ = length.complete;
    return loaded;
  } catch (...) {
    return nullptr;
  }
}

LoadedModule::LoadedModule(std::unique_ptr<openmpt::module> decoder)
    : decoder_(std::move(decoder)) {
  openmpt::module& m = *decoder_;
  title_ = Utf8ToCp437(m.get_metadata("title"));
  patterns_ = m.get_num_patterns();
  channels_ = m.get_num_channels();
  const int32_t orders = m.get_num_orders();
  orderPatterns_.reserve(static_cast<size_t>(orders));
  for (int32_t o = 0; o < orders; ++o) {
    int32_t p = m.get_order_pattern(o);
    if (p == 0xFFFF) break;  // end marker: the song ends here
    orderPatterns_.push_back(p);
  }
  length_ = static_cast<int32_t>(orderPatterns_.size());
  const std::vector<std::string> names =
      m.get_num_instruments() > 0 ? m.get_instrument_names() : m.get_sample_names();
  names_.reserve(names.size());
  for (const std::string& n : names) names_.push_back(Utf8ToCp437(n));
}

LoadedModule::SongLength LoadedModule::FindLength(openmpt::module& scratch,
                                                  std::chrono::milliseconds budget) {
  // Seeking to a time makes libopenmpt follow the song up to it, or to its end when the
  // song is shorter: the time it lands on. Each step goes four times as far; the next
  // step is taken only when it can be expected (at four times the cost of the last) to
  // fit in what is left of the budget.
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  SongLength found;
  try {
    for (double target = 60;; target *= 4) {
      const auto stepStart = Clock::now();
      const double reached = scratch.set_position_seconds(target);
      found.seconds = std::max(found.seconds, reached);
      if (reached < target - 0.001) {
        found.complete = true;
        return found;
      }
      const auto now = Clock::now();
      if (4 * (now - stepStart) > budget - (now - start)) return found;
    }
  } catch (...) {
    return found;
  }
}

int32_t LoadedModule::PatternAt(int32_t order) const {
  if (order < 0 || order >= length_) return -1;
  int32_t p = orderPatterns_[static_cast<size_t>(order)];
  return p < patterns_ ? p : -1;
}

void LoadedModule::ApplyRenderModes(int32_t mixingMode, int32_t filterMode) {
  decoder_->set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT,
                             StereoSeparationPercent(mixingMode));
  decoder_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                             InterpolationFilterLength(filterMode));
}

}  // namespace songvane::playback
