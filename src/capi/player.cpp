// The Player through the C API. Each C Player owns its Site (a HeadlessSite on the real
// clock, whose loop songvane_player_pump runs), its registry of companions (the standard
// ones, or the host's callbacks for messages and the open dialog) and the Player, and
// turns the seventeen events into calls of the one C callback.
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capi/boundary.h"
#include "songvane/companions.h"
#include "songvane/headless_site.h"
#include "songvane/message_text.h"
#include "songvane/player.h"
#include "songvane/standard_companions.h"

// Left incomplete, so code here cannot follow a handle by mistake; its value is only a key into
// the handle table.
struct songvane_player;  // only ever a handle value

// The files an open dialog callback chose; valid during the callback only.
struct songvane_file_choice {
  std::vector<std::string> files;
};

namespace songvane::capi {
namespace {

// The open dialog a Player's ShowLoad shows, answered by the host's callback.
class CallbackFileDialog final : public FileDialog {
 public:
  // The setters only store what they are given; ShowOpen passes it all to the host in one call and
  // keeps the answer for the Selected functions.
  CallbackFileDialog(songvane_open_files_callback callback, void* user)
      : callback_(callback), user_(user) {}
  // Ignored, because the host's callback has no parameter for a default file.
  void SetDefaultFile(const std::string&) override {}
  void SetInitialDir(const std::string& dir) override { initialDir_ = dir; }
  void SetMultiSelect(bool multi) override { multi_ = multi; }
  void SetFilter(const std::string& filter) override { filter_ = filter; }
  void ShowOpen(int32_t) override {
    // Lives on this stack frame, so the host must not keep the pointer after its callback returns.
    // A callback that adds no file leaves an empty selection, which also replaces the one from an
    // earlier showing.
    songvane_file_choice choice;
    callback_(&choice, initialDir_.c_str(), filter_.c_str(), multi_ ? 1 : 0, user_);
    files_ = std::move(choice.files);
  }
  std::vector<std::string> SelectedFiles() override { return files_; }
  std::size_t SelectedFileCount() override { return files_.size(); }
  std::optional<std::string> SelectedFile(std::size_t index) override {
    // An index past the end gives no value, which covers an empty selection too.
    if (index >= files_.size()) return std::nullopt;
    return files_[index];
  }

 private:
  songvane_open_files_callback callback_;
  void* user_;
  std::string initialDir_, filter_;
  bool multi_ = false;
  std::vector<std::string> files_;
};

// Shows a message through the host's callback or the standard service, and keeps the
// last one, which becomes the last error message of a load that failed.
class RecordingMessageService final : public MessageService {
 public:
  RecordingMessageService(std::shared_ptr<MessageService> standard,
                          songvane_message_callback callback, void* user)
      : standard_(std::move(standard)), callback_(callback), user_(user) {}
  void ShowMessage(const std::string& text, const ValueList& params) override {
    // Filled in and kept before anyone is told, so songvane_player_load can report the text
    // whether or not the host has a callback.
    last_ = FillMessageText(text, params);
    shown_ = true;
    if (callback_ != nullptr) {
      // The pointer leads into last_, so it holds only until the next message or TakeLast.
      callback_(last_.c_str(), user_);
    } else {
      // The standard service gets the text unfilled, together with its parameters.
      standard_->ShowMessage(text, params);
    }
  }
  // The message shown since the last call, or "" (and forgets it).
  std::string TakeLast() {
    // shown_ decides, not the text: a string that was moved from may hold anything, and this keeps
    // an old message from being returned twice.
    std::string last = shown_ ? std::move(last_) : std::string();
    shown_ = false;
    return last;
  }

 private:
  std::shared_ptr<MessageService> standard_;
  songvane_message_callback callback_;
  void* user_;
  std::string last_;
  bool shown_ = false;
};

// All that one C Player owns, kept alive by shared pointers: one in the handle table and one in
// each call at work on it. It connects itself to the Player as its event receiver and passes every
// event to the host's callback through Raise.
class PlayerObject final : public PlayerEvents {
 public:
  // The constructing thread becomes the owner, and WithPlayer refuses calls from others.
  explicit PlayerObject(const songvane_player_options& options)
      : thread_(std::this_thread::get_id()), site_(std::make_shared<HeadlessSite>()) {
    StandardCompanionOptions standard;
    if (options.settings_path != nullptr) standard.settingsPath = options.settings_path;
    standard.site = site_;
    // A negative mode leaves the default of StandardCompanionOptions in place.
    // songvane_player_create has already limited the value to -1 to 2, so the cast gets 0, 1 or 2.
    if (options.output_mode >= 0)
      standard.outputMode = static_cast<OutputMode>(options.output_mode);
    RegisterStandardCompanions(registry_, standard);
    messages_ = std::make_shared<RecordingMessageService>(MakeStderrMessageService(),
                                                          options.on_message, options.user);
    // The factory returns the very object kept in messages_. With a new one each time,
    // songvane_player_load would look for the failure text in a service the Player never used.
    registry_.Register<MessageService>(class_names::kMessageService, [m = messages_] { return m; });
    // Without a callback no dialog is registered here, and the registry keeps what the standard
    // companions gave it.
    if (options.on_open_files != nullptr) {
      auto dialog = std::make_shared<CallbackFileDialog>(options.on_open_files, options.user);
      registry_.Register<FileDialog>(class_names::kFileDialog, [dialog] { return dialog; });
    }
    // Made once the site and registry are filled, since it is built on both.
    player_ = std::make_unique<Player>(site_, registry_);
    player_->Connect(this);
  }
  ~PlayerObject() override {
    closed_ = true;  // the close's own events reach no callback
    if (player_) {
      // The receiver is this object, which is being destroyed, so the Player must let go of it
      // before it closes.
      player_->Disconnect(this);
      // A close is a release: it does not block the host for the fade-out of a stop.
      try {
        player_->SetFadeoutTimeMs(0);
      } catch (...) {
      }
    }
    // Ended by hand at this point, while the site, registry and message service it works with are
    // all still alive.
    player_.reset();
  }
  PlayerObject(const PlayerObject&) = delete;
  PlayerObject& operator=(const PlayerObject&) = delete;

  // thread_ is set once in the constructor and never changed, so any thread may make this
  // comparison.
  bool OnOwnThread() const noexcept { return std::this_thread::get_id() == thread_; }
  Player& Get() noexcept { return *player_; }
  HeadlessSite& Site() noexcept { return *site_; }
  RecordingMessageService& Messages() noexcept { return *messages_; }

  void SetHandle(songvane_player* handle) noexcept { handle_ = handle; }
  void SetCallback(songvane_event_callback callback, void* user) noexcept {
    callback_ = callback;
    user_ = user;
  }
  // From here on no event reaches the callback, and a running pump ends.
  void MarkClosed() noexcept {
    // Set before Quit, so nothing that happens as the loop ends can reach the host.
    closed_ = true;
    site_->Quit();
  }
  bool Closed() const noexcept { return closed_; }

  void BeforeLoad() override { Raise(SONGVANE_EVENT_BEFORE_LOAD); }
  void AfterLoad() override { Raise(SONGVANE_EVENT_AFTER_LOAD); }
  void BeforePlay() override { Raise(SONGVANE_EVENT_BEFORE_PLAY); }
  void AfterPlay() override { Raise(SONGVANE_EVENT_AFTER_PLAY); }
  void BeforeStop() override { Raise(SONGVANE_EVENT_BEFORE_STOP); }
  void AfterStop() override { Raise(SONGVANE_EVENT_AFTER_STOP); }
  void BeforePause() override { Raise(SONGVANE_EVENT_BEFORE_PAUSE); }
  void AfterPause() override { Raise(SONGVANE_EVENT_AFTER_PAUSE); }
  void BeforeClose() override { Raise(SONGVANE_EVENT_BEFORE_CLOSE); }
  void AfterClose() override { Raise(SONGVANE_EVENT_AFTER_CLOSE); }
  void BeforeFadeout() override { Raise(SONGVANE_EVENT_BEFORE_FADEOUT); }
  void AfterFadeout() override { Raise(SONGVANE_EVENT_AFTER_FADEOUT); }
  void ModuleRestart() override { Raise(SONGVANE_EVENT_MODULE_RESTART); }
  void InitFailed() override { Raise(SONGVANE_EVENT_INIT_FAILED); }
  // The event's argument is a reference, and the host gets its address: what the callback writes
  // there is what the Player finds when the event returns. The same holds for the pattern and row
  // events.
  void PositionChange(int32_t& position) override {
    Raise(SONGVANE_EVENT_POSITION_CHANGE, &position);
  }
  void PatternChange(int32_t& pattern) override { Raise(SONGVANE_EVENT_PATTERN_CHANGE, &pattern); }
  void RowChange(int32_t& row) override { Raise(SONGVANE_EVENT_ROW_CHANGE, &row); }

 private:
  void Raise(songvane_event event, int32_t* args = nullptr) {
    // The single gate for events: none passes after a close or while no callback is set. `args` is
    // null for events without a value, and otherwise valid only during the callback.
    if (closed_ || callback_ == nullptr) return;
    callback_(handle_, event, args, user_);
  }

  std::thread::id thread_;
  std::shared_ptr<HeadlessSite> site_;
  ComponentRegistry registry_;
  std::shared_ptr<RecordingMessageService> messages_;
  // Declared after the site and registry, so it is also destroyed before them if the constructor
  // fails after making it.
  std::unique_ptr<Player> player_;
  songvane_player* handle_ = nullptr;
  songvane_event_callback callback_ = nullptr;
  void* user_ = nullptr;
  bool closed_ = false;
};

using Players = HandleTable<PlayerObject>;

// Runs `work(PlayerObject&)` on an open Player of this thread. The object is held for
// the whole call, so a callback that closes the Player only ends it afterwards.
template <class Work>
songvane_result WithPlayer(songvane_player* handle, Work&& work) {
  // Every check and the work itself run inside Guarded, so no exception leaves through the C
  // functions built on this. The order is null, unknown handle, wrong thread, then the work with
  // its own argument checks; a call with several mistakes reports the first.
  return Guarded([&] {
    if (handle == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "player is NULL");
    // This copy of the shared pointer is what holds the object. With a plain reference, a close
    // from inside an event callback would destroy the Player while its command is still running.
    std::shared_ptr<PlayerObject> object = Players::Instance().Find(HandleValue(handle));
    if (!object) {
      return Fail(SONGVANE_ERROR_INVALID_HANDLE, "not an open player (closed, or another kind)");
    }
    if (!object->OnOwnThread()) {
      return Fail(SONGVANE_ERROR_WRONG_THREAD,
                  "a Player is used from the thread that created it only");
    }
    return work(*object);
  });
}

template <class Command>
songvane_result Do(songvane_player* handle, Command&& command) {
  return WithPlayer(handle, [&](PlayerObject& object) {
    // Whatever the command returns is dropped; only an exception makes the call fail.
    command(object.Get());
    return SONGVANE_OK;
  });
}

template <class Value, class Reader>
songvane_result Read(songvane_player* handle, Value* out, Reader&& reader) {
  return WithPlayer(handle, [&](PlayerObject& object) {
    // Checked after the handle, so a bad handle is reported first. If the reader throws, the
    // caller's value stays as it was.
    if (out == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "output is NULL");
    *out = reader(object.Get());
    return SONGVANE_OK;
  });
}

// Maps state by state instead of casting, so the C values do not depend on the order of the C++
// enum. A state that is not listed would read as stopped.
int32_t StateOf(const Player& player) {
  switch (player.State()) {
    case PlayState::Playing:
      return SONGVANE_STATE_PLAYING;
    case PlayState::Paused:
      return SONGVANE_STATE_PAUSED;
    case PlayState::Stopped:
      break;
  }
  return SONGVANE_STATE_STOPPED;
}

}  // namespace
}  // namespace songvane::capi

using namespace songvane;
using namespace songvane::capi;

extern "C" {

const char* songvane_event_name(int event) {
  // In the order of the event constants, which start at 1. A new event needs its name at the
  // matching place and the range check below extended.
  static const char* const kNames[] = {
      "BeforeLoad",    "AfterLoad",    "BeforePlay",    "AfterPlay",   "BeforeStop",
      "AfterStop",     "BeforePause",  "AfterPause",    "BeforeClose", "AfterClose",
      "BeforeFadeout", "AfterFadeout", "ModuleRestart", "InitFailed",  "PositionChange",
      "PatternChange", "RowChange"};
  // Keeps the index inside the table; event 3 reads entry 2, "BeforePlay", while 0 gives null.
  if (event < SONGVANE_EVENT_BEFORE_LOAD || event > SONGVANE_EVENT_ROW_CHANGE) return nullptr;
  return kNames[event - 1];
}

songvane_result songvane_file_choice_add(songvane_file_choice* choice, const char* path) {
  return Guarded([&] {
    if (choice == nullptr || path == nullptr) {
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "choice or path is NULL");
    }
    // The path is copied, so the host may free its string at once. Each call adds one more file,
    // in the order of the calls.
    choice->files.emplace_back(path);
    return SONGVANE_OK;
  });
}

void songvane_player_options_init(songvane_player_options* options) {
  if (options == nullptr) return;
  *options = {};
  // Zero is a real output mode, so "leave the default" needs a value of its own. Everything else
  // starts as null or zero, which means no path and no callbacks.
  options->output_mode = -1;
}

songvane_result songvane_player_create(const songvane_player_options* options,
                                       songvane_player** player) {
  return Guarded([&] {
    if (player == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "player is NULL");
    songvane_player_options given;
    songvane_player_options_init(&given);
    // Copied as a whole, so the host should start from songvane_player_options_init: a struct that
    // is merely zeroed asks for output mode 0 and not for the default.
    if (options != nullptr) given = *options;
    // Checked before anything is built, so a refused mode creates no Player and leaves *player
    // untouched.
    if (given.output_mode < -1 || given.output_mode > 2) {
      return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "output_mode must be -1, 0, 1 or 2");
    }
    auto object = std::make_shared<PlayerObject>(given);
    // Taken before the pointer is moved into the table. It stays valid because the table now holds
    // the object and nobody else knows the handle yet.
    PlayerObject& raw = *object;
    auto* handle = AsHandle<songvane_player>(Players::Instance().Add(std::move(object)));
    // The object needs its own handle to pass to the event callback. No callback can be set until
    // the host has that handle, so no event goes out with a null one.
    raw.SetHandle(handle);
    *player = handle;
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_close(songvane_player* player) {
  return WithPlayer(player, [&](PlayerObject& object) {
    // The table lets go of it; the Player ends when the last call that holds it (this
    // one, or the command whose event callback closes it) returns.
    object.MarkClosed();
    // From here on any call with this handle, even from a callback still running, gets
    // SONGVANE_ERROR_INVALID_HANDLE. The pointer returned is dropped at once, but WithPlayer still
    // holds its own.
    Players::Instance().Remove(HandleValue(player));
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_set_event_callback(songvane_player* player,
                                                   songvane_event_callback callback, void* user) {
  return WithPlayer(player, [&](PlayerObject& object) {
    // Replaces the previous callback and its user pointer together; a null callback turns the
    // events off.
    object.SetCallback(callback, user);
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_pump(songvane_player* player, int32_t max_ms) {
  return WithPlayer(player, [&](PlayerObject& object) {
    if (max_ms < 0) return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "max_ms must be 0 or more");
    // With 0 the loop gets one DoEvents call instead of a timed run. Either way it runs on the
    // calling thread, so events raised meanwhile reach the host before this function returns.
    if (max_ms == 0) {
      object.Site().DoEvents();
    } else {
      object.Site().RunFor(max_ms);
    }
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_quit(songvane_player* player) {
  // Bypasses WithPlayer and its thread check, so that another thread can end a running pump. The
  // work under the table's lock must stay this small: anything in it that used the table again
  // would wait for itself.
  return Guarded([&] {
    if (player == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "player is NULL");
    // Under the table's lock: another thread never becomes the Player's last holder.
    if (!Players::Instance().With(HandleValue(player),
                                  [](PlayerObject& object) { object.Site().Quit(); })) {
      return Fail(SONGVANE_ERROR_INVALID_HANDLE, "not an open player (closed, or another kind)");
    }
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_load(songvane_player* player, const char* path) {
  return WithPlayer(player, [&](PlayerObject& object) {
    if (path == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "path is NULL");
    // Throws away a message left by an earlier command, so it cannot be taken for the reason this
    // load failed.
    object.Messages().TakeLast();
    if (object.Get().Load(path)) return SONGVANE_OK;
    std::string message = object.Messages().TakeLast();
    // Nothing was shown, so a general text that names the file is reported instead.
    if (message.empty()) message = std::string("Unable to load module '") + path + "'";
    // A load that merely returns false always carries the bad-format number. One that throws goes
    // through Guarded and keeps its own number, with the code CodeOf picks for it.
    return Fail(SONGVANE_ERROR_LOAD_FAILED, errors::kBadFileFormat, message.c_str());
  });
}

songvane_result songvane_player_show_load(songvane_player* player, int32_t* loaded) {
  return WithPlayer(player, [&](PlayerObject& object) {
    const bool ok = object.Get().ShowLoad(0);
    // A dialog that ends without a loaded module is no failure: the result is still SONGVANE_OK,
    // and only `loaded` tells the difference. It may be null.
    if (loaded != nullptr) *loaded = ok ? 1 : 0;
    return SONGVANE_OK;
  });
}

// This and the commands below run through Do, so their result tells only that the handle was good
// and nothing was thrown, not that the Player did anything.
songvane_result songvane_player_close_module(songvane_player* player) {
  return Do(player, [](Player& p) { p.CloseModule(); });
}
songvane_result songvane_player_play(songvane_player* player) {
  return Do(player, [](Player& p) { p.Play(); });
}
songvane_result songvane_player_pause(songvane_player* player) {
  return Do(player, [](Player& p) { p.Pause(); });
}
songvane_result songvane_player_resume(songvane_player* player) {
  return Do(player, [](Player& p) { p.Resume(); });
}
songvane_result songvane_player_stop(songvane_player* player) {
  return Do(player, [](Player& p) { p.StopPlay(); });
}
songvane_result songvane_player_set_position(songvane_player* player, int32_t position) {
  // Capturing by reference is enough here and below, because Do runs the command before it
  // returns.
  return Do(player, [&](Player& p) { p.SetPosition(position); });
}
songvane_result songvane_player_fast_forward(songvane_player* player, int32_t amount) {
  return Do(player, [&](Player& p) { p.FastForward(amount); });
}
songvane_result songvane_player_rewind(songvane_player* player, int32_t amount) {
  return Do(player, [&](Player& p) { p.Rewind(amount); });
}
songvane_result songvane_player_seek_ms(songvane_player* player, int64_t ms) {
  return Do(player, [&](Player& p) { p.SeekMs(ms); });
}
songvane_result songvane_player_select_subsong(songvane_player* player, int32_t index) {
  return Do(player, [&](Player& p) { p.SelectSubsong(index); });
}

songvane_result songvane_player_figure_value(songvane_player* player, int32_t figure,
                                             int32_t* value) {
  return WithPlayer(player, [&](PlayerObject& object) {
    if (value == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "value is NULL");
    // Read through a const reference, so asking for a figure can use only the Player's const
    // functions.
    const Player& p = object.Get();
    // One selector serves every 32-bit figure, with yes-or-no answers given as 1 or 0. A new
    // figure needs a case here; the time and duration are 64-bit and have functions of their own.
    switch (figure) {
      case SONGVANE_FIGURE_STATE:
        *value = StateOf(p);
        break;
      case SONGVANE_FIGURE_LOADED:
        *value = p.IsLoaded() ? 1 : 0;
        break;
      case SONGVANE_FIGURE_LENGTH:
        *value = p.Length();
        break;
      case SONGVANE_FIGURE_PATTERNS:
        *value = p.Patterns();
        break;
      case SONGVANE_FIGURE_CHANNELS:
        *value = p.Channels();
        break;
      case SONGVANE_FIGURE_POSITION:
        *value = p.CurrentPosition();
        break;
      case SONGVANE_FIGURE_PATTERN:
        *value = p.CurrentPattern();
        break;
      case SONGVANE_FIGURE_ROW:
        *value = p.CurrentRow();
        break;
      case SONGVANE_FIGURE_LOOP:
        *value = p.CurrentLoop();
        break;
      case SONGVANE_FIGURE_MUSIC_VOLUME:
        *value = p.MusicVolume();
        break;
      case SONGVANE_FIGURE_SUBSONG_COUNT:
        *value = p.SubsongCount();
        break;
      case SONGVANE_FIGURE_SUBSONG:
        *value = p.CurrentSubsong();
        break;
      case SONGVANE_FIGURE_DURATION_COMPLETE:
        *value = p.DurationComplete() ? 1 : 0;
        break;
      case SONGVANE_FIGURE_ENGINE_OPEN:
        *value = p.EngineOpen() ? 1 : 0;
        break;
      default:
        // An unknown figure leaves *value unchanged.
        return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "no such figure");
    }
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_duration_ms(songvane_player* player, int64_t* ms) {
  return Read(player, ms, [](Player& p) { return p.DurationMs(); });
}
songvane_result songvane_player_time_ms(songvane_player* player, int64_t* ms) {
  return Read(player, ms, [](Player& p) { return p.ElapsedMs(); });
}
songvane_result songvane_player_set_music_volume(songvane_player* player, int32_t volume) {
  return Do(player, [&](Player& p) { p.SetMusicVolume(volume); });
}
songvane_result songvane_player_set_fadeout_ms(songvane_player* player, int32_t ms) {
  return Do(player, [&](Player& p) { p.SetFadeoutTimeMs(ms); });
}

songvane_result songvane_player_master_levels(songvane_player* player, float* left, float* right) {
  return WithPlayer(player, [&](PlayerObject& object) {
    // Both are checked before the levels are read, so a failed call never leaves one of the two
    // written.
    if (left == nullptr || right == nullptr) {
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "left or right is NULL");
    }
    object.Get().MasterLevels(*left, *right);
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_channel_levels(songvane_player* player, float* levels, size_t count,
                                               size_t* needed) {
  return WithPlayer(player, [&](PlayerObject& object) {
    // A negative count is raised to 0 first; converted directly, -1 would become a huge size and
    // no buffer would ever be large enough.
    const auto channels = static_cast<std::size_t>(std::max(object.Get().Channels(), 0));
    // Set before the size check, so a host can ask for the size with a count of 0. For 4 channels
    // that gives 4 and SONGVANE_ERROR_BUFFER_TOO_SMALL; the text functions answer the same
    // question with SONGVANE_OK.
    if (needed != nullptr) *needed = channels;
    if (count < channels) {
      return Fail(SONGVANE_ERROR_BUFFER_TOO_SMALL, "the buffer holds fewer levels than channels");
    }
    // A null array is fine as long as there is no channel to write.
    if (levels == nullptr && channels > 0) {
      return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "levels is NULL");
    }
    const std::size_t written = channels == 0 ? 0 : object.Get().ChannelLevels(levels, count);
    // On success this becomes the number of levels written, in place of the channel count.
    if (needed != nullptr) *needed = written;
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_text_value(songvane_player* player, int32_t text, char* buffer,
                                           size_t size, size_t* needed) {
  return WithPlayer(player, [&](PlayerObject& object) {
    const Player& p = object.Get();
    // The text is copied out of the Player first, so every case shares one path through CopyText
    // and its rules on size.
    std::string value;
    switch (text) {
      case SONGVANE_TEXT_TITLE:
        value = p.Title();
        break;
      case SONGVANE_TEXT_FILE_NAME:
        value = p.FileName();
        break;
      case SONGVANE_TEXT_ARTIST:
        value = p.Artist();
        break;
      case SONGVANE_TEXT_MESSAGE:
        value = p.Message();
        break;
      case SONGVANE_TEXT_FORMAT_NAME:
        value = p.FormatName();
        break;
      case SONGVANE_TEXT_TRACKER:
        value = p.TrackerName();
        break;
      default:
        // Returns before CopyText, so neither `buffer` nor `needed` is touched.
        return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "no such text");
    }
    return CopyText(value, buffer, size, needed);
  });
}

songvane_result songvane_player_title(songvane_player* player, char* buffer, size_t size,
                                      size_t* needed) {
  return songvane_player_text_value(player, SONGVANE_TEXT_TITLE, buffer, size, needed);
}

songvane_result songvane_player_get_option(songvane_player* player, int32_t option,
                                           int32_t* value) {
  return WithPlayer(player, [&](PlayerObject& object) {
    // Checked before the switch, so a null output is reported even when the option is unknown as
    // well.
    if (value == nullptr) return Fail(SONGVANE_ERROR_NULL_ARGUMENT, "value is NULL");
    const Player& p = object.Get();
    switch (option) {
      case SONGVANE_OPTION_DISPLAY_INIT_FAILURE:
        *value = p.DisplayInitFailure();
        break;
      case SONGVANE_OPTION_DISPLAY_LOAD_FAILURE:
        *value = p.DisplayLoadFailure();
        break;
      case SONGVANE_OPTION_ALLOW_MULTI_OPEN:
        *value = p.AllowMultiOpen();
        break;
      case SONGVANE_OPTION_UNLOAD_ENGINE_ON_CLOSE:
        *value = p.UnloadEngineOnClose();
        break;
      case SONGVANE_OPTION_AUTO_PLAY:
        *value = p.AutoPlay();
        break;
      default:
        return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "no such option");
    }
    return SONGVANE_OK;
  });
}

songvane_result songvane_player_set_option(songvane_player* player, int32_t option, int32_t value) {
  return WithPlayer(player, [&](PlayerObject& object) {
    Player& p = object.Get();
    // Any value but 0 switches the option on, so 5 and -1 both count as 1.
    const bool on = value != 0;
    // Handles the same options as songvane_player_get_option; one added to only one of the two
    // could be written but not read back, or the reverse.
    switch (option) {
      case SONGVANE_OPTION_DISPLAY_INIT_FAILURE:
        p.SetDisplayInitFailure(on);
        break;
      case SONGVANE_OPTION_DISPLAY_LOAD_FAILURE:
        p.SetDisplayLoadFailure(on);
        break;
      case SONGVANE_OPTION_ALLOW_MULTI_OPEN:
        p.SetAllowMultiOpen(on);
        break;
      case SONGVANE_OPTION_UNLOAD_ENGINE_ON_CLOSE:
        p.SetUnloadEngineOnClose(on);
        break;
      case SONGVANE_OPTION_AUTO_PLAY:
        p.SetAutoPlay(on);
        break;
      default:
        return Fail(SONGVANE_ERROR_OUT_OF_RANGE, "no such option");
    }
    return SONGVANE_OK;
  });
}

}  // extern "C"
