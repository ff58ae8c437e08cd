/*
 * Wraps the engine's C entry points in C++ calls: each looks its function up by id, passes plain
 * values across and, where the engine answers yes or no, takes exactly 1 for yes. Descriptions
 * come back through a callback, Collect, which fills a SongInfo item by item. Calls that take a
 * module or play handle answer zero and negative handles themselves, without binding anything. The
 * noexcept readers catch binding errors and return a neutral value instead.
 */
#include "binding/song_binding.h"

#include "binding/entry_points.h"
#include "songvane/error.h"

namespace songvane::binding {

namespace {

using detail::Entry;

// decltype takes the signature from the declaration alone, so nothing links against the engine.
// Nothing checks that `fn` and `id` name the same function; a mismatch compiles and calls through
// the wrong type.
#define SONGVANE_ENTRY(fn, id, source) Entry<decltype(fn)>(detail::id, source)

// Collects the describe entry points' items into a SongInfo.
void Collect(void* user, int32_t item, int32_t index, const char* text, int64_t value) {
  auto& info = *static_cast<SongInfo*>(user);
  // Copied into a string of our own, with null read as empty, so the SongInfo never points into
  // the engine's text.
  const std::string s = text != nullptr ? text : "";
  switch (item) {
    case SONGVANE_ITEM_TITLE:
      info.title = s;
      break;
    case SONGVANE_ITEM_ARTIST:
      info.artist = s;
      break;
    case SONGVANE_ITEM_MESSAGE:
      info.message = s;
      break;
    case SONGVANE_ITEM_FORMAT_NAME:
      info.formatName = s;
      break;
    case SONGVANE_ITEM_FORMAT_ID:
      info.formatId = s;
      break;
    case SONGVANE_ITEM_TRACKER:
      info.tracker = s;
      break;
    case SONGVANE_ITEM_ORDERS:
      info.orders = static_cast<int32_t>(value);
      break;
    case SONGVANE_ITEM_PATTERNS:
      info.patterns = static_cast<int32_t>(value);
      break;
    case SONGVANE_ITEM_CHANNELS:
      info.channels = static_cast<int32_t>(value);
      break;
    case SONGVANE_ITEM_INSTRUMENT:
      info.instrumentNames.push_back(s);
      break;
    case SONGVANE_ITEM_SAMPLE:
      info.sampleNames.push_back(s);
      break;
    case SONGVANE_ITEM_SUBSONG:
      // Counts as complete until a cut item with its index says otherwise.
      info.subsongs.push_back({s, value, true});
      break;
    case SONGVANE_ITEM_SUBSONG_CUT:
      // A cut for a subsong that has not been collected yet is dropped, so cut items have to
      // follow their subsongs.
      if (index >= 0 && static_cast<size_t>(index) < info.subsongs.size()) {
        info.subsongs[static_cast<size_t>(index)].durationComplete = false;
      }
      break;
    case SONGVANE_ITEM_CURRENT_SUBSONG:
      // Worked out from the subsongs collected so far, so this item has to come after them and
      // their cuts. With subsongs of 60000 and 30000 ms, the second one cut, value 1 gives 30000
      // and incomplete, -1 gives 90000 and incomplete, and 5 leaves 0 and complete.
      info.durationMs = 0;
      info.durationComplete = true;
      if (value >= 0 && static_cast<size_t>(value) < info.subsongs.size()) {
        info.durationMs = info.subsongs[static_cast<size_t>(value)].durationMs;
        info.durationComplete = info.subsongs[static_cast<size_t>(value)].durationComplete;
      } else if (value == -1) {  // every subsong, one after another
        for (const SubsongInfo& subsong : info.subsongs) {
          info.durationMs += subsong.durationMs;
          info.durationComplete = info.durationComplete && subsong.durationComplete;
        }
      }
      break;
    case SONGVANE_ITEM_ALL_SUBSONGS:
      // Replaces any duration set before it; if the current-subsong item comes later, that one
      // wins. Here `index` carries the complete flag.
      info.durationMs = value;
      info.durationComplete = index != 0;
      break;
    default:
      break;  // items of a newer engine
  }
}

}  // namespace

SongInfo DescribeModule(int32_t module) {
  SongInfo info;
  if (module <= 0) return info;
  if (SONGVANE_ENTRY(SONGVANEdescribeModule, kDescribeModule, "DescribeModule")(module, &Collect,
                                                                                &info) != 1) {
    // Items collected before the engine refused are dropped, so a caller gets a whole description
    // or an empty one.
    return SongInfo{};
  }
  return info;
}

bool PrepareModule(const std::string& fileName) {
  return SONGVANE_ENTRY(SONGVANEprepareModule, kPrepareModule, "Prepare")(fileName.c_str()) == 1;
}

std::string OutputError() noexcept {
  try {
    auto* entry = SONGVANE_ENTRY(SONGVANEgetOutputError, kGetOutputError, "OutputError");
    // The first call, with no buffer, only asks for the length.
    const int32_t length = entry(nullptr, 0);
    if (length <= 0) return {};
    std::string why(static_cast<size_t>(length), '\0');
    // The size passed counts the terminator, which falls on the NUL that std::string keeps after
    // its last character.
    entry(why.data(), length + 1);
    return why;
  } catch (...) {
    return {};
  }
}

std::vector<std::string> ModuleExtensions() {
  std::vector<std::string> extensions;
  SONGVANE_ENTRY(SONGVANEdescribeFormats, kDescribeFormats, "ModuleExtensions")
  (
      [](void* user, int32_t, int32_t, const char* text, int64_t) {
        // The lambda captures nothing, so it converts to the plain function pointer the engine
        // expects; the vector travels through `user`. Null texts are skipped.
        if (text != nullptr) static_cast<std::vector<std::string>*>(user)->emplace_back(text);
      },
      &extensions);
  return extensions;
}

bool SelectSubsong(int32_t module, int32_t subsong) {
  if (module <= 0) return false;
  return SONGVANE_ENTRY(SONGVANEselectSubsong, kSelectSubsong, "SelectSubsong")(module, subsong) ==
         1;
}

int64_t PlayTimeMs(int32_t playHandle) noexcept {
  if (playHandle <= 0) return 0;
  try {
    int64_t ms = 0;
    // The result code is not looked at: `ms` stays 0 if the engine writes nothing. A caller that
    // must tell this from a real 0 uses ReadPlayTimeMs.
    SONGVANE_ENTRY(SONGVANEgetPlayTime, kGetPlayTime, "ElapsedMs")(playHandle, &ms);
    return ms;
  } catch (...) {
    return 0;
  }
}

bool ReadPlayTimeMs(int32_t playHandle, int64_t& ms) noexcept {
  ms = 0;
  if (playHandle <= 0) return false;
  try {
    return SONGVANE_ENTRY(SONGVANEgetPlayTime, kGetPlayTime, "ElapsedMs")(playHandle, &ms) == 1;
  } catch (...) {
    ms = 0;
    return false;
  }
}

bool SetPositionMs(int32_t playHandle, int64_t ms) {
  if (playHandle <= 0) return false;
  return SONGVANE_ENTRY(SONGVANEsetPositionMs, kSetPositionMs, "SeekMs")(playHandle, ms) == 1;
}

bool SetPlayTime(int32_t playHandle, int64_t ms) {
  if (playHandle <= 0) return false;
  try {
    return SONGVANE_ENTRY(SONGVANEsetPlayTime, kSetPlayTime, "Resume")(playHandle, ms) == 1;
  } catch (const Error& e) {
    // Only a library without this entry point falls back to the coarser move. If the library
    // itself cannot be opened, the error goes on to the caller.
    if (e.Number() != errors::kEntryPointMissing) throw;
  }
  return SetPositionMs(playHandle, ms);
}

int32_t Levels(int32_t playHandle, float* channels, int32_t count, float* master) noexcept {
  try {
    if (playHandle > 0) {
      return SONGVANE_ENTRY(SONGVANEgetLevels, kGetLevels, "Levels")(playHandle, channels, count,
                                                                     master);
    }
  } catch (...) {
  }
  // Reached for a handle of 0 or less and after a failed binding, so the caller's meters read
  // silence and not stale values. `master` has room for two floats.
  for (int32_t i = 0; channels != nullptr && i < count; ++i) channels[i] = 0.0f;
  if (master != nullptr) master[0] = master[1] = 0.0f;
  return 0;
}

bool SetPlayFactor(int32_t playHandle, int32_t which, double factor) {
  if (playHandle <= 0) return false;
  return SONGVANE_ENTRY(SONGVANEsetPlayFactor, kSetPlayFactor, "SetPlayFactor")(playHandle, which,
                                                                                factor) == 1;
}

bool SetChannelMuted(int32_t playHandle, int32_t channel, bool muted) {
  if (playHandle <= 0) return false;
  return SONGVANE_ENTRY(SONGVANEsetChannelMuted, kSetChannelMuted, "SetChannelMuted")(
             playHandle, channel, muted ? 1 : 0) == 1;
}

bool SetPlayEnd(int32_t playHandle, bool endsAtSongEnd) {
  if (playHandle <= 0) return false;
  return SONGVANE_ENTRY(SONGVANEsetPlayEnd, kSetPlayEnd, "SetEndAtSongEnd")(
             playHandle, endsAtSongEnd ? 1 : 0) == 1;
}

// The pointer is handed on just as the engine returns it, and the caller gives it back through
// RendererClose.
SONGVANErenderer* RendererOpen(const std::string& fileName,
                               const SONGVANErenderSettings& settings) {
  return SONGVANE_ENTRY(SONGVANErendererOpen, kRendererOpen, "Renderer")(fileName.c_str(),
                                                                         &settings);
}

void RendererClose(SONGVANErenderer* renderer) noexcept {
  if (renderer == nullptr) return;
  try {
    SONGVANE_ENTRY(SONGVANErendererClose, kRendererClose, "Renderer")(renderer);
  } catch (...) {
    // Unbound while open: the library went away; nothing left to free through it.
  }
}

SongInfo RendererDescribe(SONGVANErenderer* renderer) {
  SongInfo info;
  // Unlike in DescribeModule, no result code is looked at: what was collected is what the caller
  // gets.
  SONGVANE_ENTRY(SONGVANErendererDescribe, kRendererDescribe, "Renderer")
  (renderer, &Collect, &info);
  return info;
}

bool RendererSelectSubsong(SONGVANErenderer* renderer, int32_t subsong) {
  return SONGVANE_ENTRY(SONGVANErendererSelectSubsong, kRendererSelectSubsong, "SelectSubsong")(
             renderer, subsong) == 1;
}

bool RendererSeekMs(SONGVANErenderer* renderer, int64_t ms) {
  return SONGVANE_ENTRY(SONGVANErendererSeekMs, kRendererSeekMs, "SeekMs")(renderer, ms) == 1;
}

int64_t RendererPositionMs(SONGVANErenderer* renderer) {
  return SONGVANE_ENTRY(SONGVANErendererPositionMs, kRendererPositionMs, "PositionMs")(renderer);
}

int64_t RendererRead(SONGVANErenderer* renderer, int32_t format, void* buffer, int64_t frames) {
  return SONGVANE_ENTRY(SONGVANErendererRead, kRendererRead, "Read")(renderer, format, buffer,
                                                                     frames);
}

bool RendererEnded(SONGVANErenderer* renderer) {
  return SONGVANE_ENTRY(SONGVANErendererEnded, kRendererEnded, "Ended")(renderer) == 1;
}

}  // namespace songvane::binding
