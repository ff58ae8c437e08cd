#include "playback/loaded_module.h"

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
  // Streamed from the file: libopenmpt reads what it needs, so the file's bytes are
  // never held twice (a whole copy of ours beside libopenmpt's own).
  std::unique_ptr<FileStream> file = OpenRegularFile(path);
  if (!file) return nullptr;
  try {
    const std::map<std::string, std::string> ctls = {
        {"play.at_end", atEnd == AtEnd::kContinue ? "continue" : "stop"},
        {"seek.sync_samples", "1"},
    };
    auto decoder = std::make_unique<openmpt::module>(*file, NullLog(), ctls);
    return std::unique_ptr<LoadedModule>(new LoadedModule(std::move(decoder)));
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
