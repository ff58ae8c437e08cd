/*
 * Serves the playback settings and the folder history from a copy in memory and keeps that copy
 * and the settings file in step. Writes go through Update, which merges a change into what the
 * file holds at that moment. CheckForChanges runs on a timer and compares the file's stamp with
 * the last one taken in, so the helper's own saves must record their stamp too. Playback changes
 * noticed while saving paths are left in a flag for the next tick. Dialogs go to a HelperUi, by
 * default one that prints text.
 */
#include "companions/standard_helper.h"

#include <iostream>
#include <ostream>

#include "songvane/constants.h"
#include "songvane/error.h"
#include "songvane/message_text.h"
#include "songvane/version.h"

namespace songvane::companions {

namespace {

void WarnOnStderr(const std::string& warning) {
  std::cerr << "songvane: warning: " << TerminalText(warning) << "\n" << std::flush;
}

// Which keys each page of the configuration dialog shows.
std::vector<std::string> PageKeys(int32_t page) {
  switch (page) {
    case sovaConfigGeneral:
      return {"OutputMode", "MixRate"};
    case sovaConfigMixing:
      return {"MixingMode", "MixRate", "FilterMode"};
    case sovaConfigBuffer:
      return {"MixBufLen"};
    case sovaConfigVolume:
      return {"Volume", "Amplification"};
    case sovaConfigFadeout:
      return {"FadeoutTime"};
    case sovaConfigSystemVolume:
    case sovaConfigDesigns:
      return {};
    // Page numbers without a case of their own, sovaConfigAll among them, list every integer key.
    default: {
      std::vector<std::string> all;
      for (const auto& key : IntegerKeys()) all.push_back(key.name);
      return all;
    }
  }
}

const char* PageTitle(int32_t page) {
  switch (page) {
    case sovaConfigGeneral:
      return "General";
    case sovaConfigMixing:
      return "Mixing";
    case sovaConfigBuffer:
      return "Buffer";
    case sovaConfigVolume:
      return "Volume";
    case sovaConfigSystemVolume:
      return "System volume";
    case sovaConfigFadeout:
      return "Fade-out";
    case sovaConfigDesigns:
      return "Designs";
    default:
      return "All settings";
  }
}

class TerminalHelperUi : public HelperUi {
 public:
  TerminalHelperUi(std::ostream& out, std::string path) : out_(out), path_(std::move(path)) {}

  // Prints the page and leaves `settings` untouched. The false result tells
  // StandardHelper::ShowConfigDialog that there is nothing to save.
  bool ShowConfigDialog(int32_t page, Settings& settings) override {
    out_ << PageTitle(page) << " (" << path_ << ")\n";
    auto keys = PageKeys(page);
    if (page == sovaConfigSystemVolume)
      out_ << "  The system volume is set in the desktop's sound settings.\n";
    if (page == sovaConfigDesigns) out_ << "  The command line has no designs.\n";
    for (const auto& name : keys) {
      // The result is used without a null check, so each name in PageKeys must be one that
      // FindIntegerKey knows.
      const IntegerKey* key = FindIntegerKey(name);
      out_ << "  " << key->name << " = " << settings.*key->member << "    " << key->meaning << " ("
           << AllowedText(*key) << ")\n";
    }
    if (page == sovaConfigAll) {
      out_ << "  LoadPath = " << settings.LoadPath << "\n";
      // Numbered from 1, as in FolderItem: Folders[0] is printed as Folder1.
      for (size_t i = 0; i < settings.Folders.size(); ++i)
        out_ << "  Folder" << i + 1 << " = " << settings.Folders[i] << "\n";
    }
    out_ << "Change a value with: songvane config set KEY VALUE\n" << std::flush;
    return false;
  }

  void ShowHelpTopic(int32_t topic) override {
    switch (topic) {
      case sovaHelpContents:
        out_ << "Help: songvane play, info, render, config and automation; run\n"
                "songvane --help or songvane COMMAND --help for each.\n";
        break;
      case sovaHelpUsing:
        out_ << "Using the player: songvane play FILE... plays the files in turn. Keys: space\n"
                "pause/resume, n/p next/previous file, r random file, right/left forward/back,\n"
                "Home start, +/- volume, q quit.\n";
        break;
      case sovaHelpDesigns:
        out_ << "Designs belong to graphical hosts; the command line has none.\n";
        break;
      default:
        out_ << "Songvane plays tracker modules (XM, IT, S3M, MOD). Settings live in\n"
             << path_ << "; see songvane config --help.\n";
        break;
    }
    out_ << std::flush;
  }

  void ShowAbout() override { out_ << AboutText() << std::flush; }

 private:
  std::ostream& out_;
  std::string path_;
};

}  // namespace

std::shared_ptr<HelperUi> MakeTerminalHelperUi(std::ostream& out, std::string settingsPath) {
  return std::make_shared<TerminalHelperUi>(out, std::move(settingsPath));
}

// Members are initialised in the order the class declares them, so path_ must stay declared before
// ui_, whose default is built from it. A poll interval of 0 or below becomes 250. Reload needs
// path_ and warn_ and therefore runs in the body.
StandardHelper::StandardHelper(Options options)
    : path_(options.path.empty() ? DefaultSettingsPath() : std::move(options.path)),
      site_(std::move(options.site)),
      pollIntervalMs_(options.pollIntervalMs > 0 ? options.pollIntervalMs : 250),
      ui_(options.ui ? std::move(options.ui) : MakeTerminalHelperUi(std::cout, path_)),
      warn_(options.warn ? std::move(options.warn) : WarningSink(&WarnOnStderr)),
      calls_(std::move(options.calls)) {
  Reload();
}

StandardHelper::~StandardHelper() = default;

// The stamp is taken before the read. If the file changes between the two, known_ is the older
// stamp and the next tick reads again; the other way round, that change would go unnoticed. No
// event is raised here: the caller compares the values.
void StandardHelper::Reload() {
  known_ = StampOf(path_);
  ReadResult read = ReadSettingsFile(path_);
  Warn(read.problems);
  current_ = std::move(read.settings);
}

// Joins the problems into one warning, with "; " between them. An empty list forgets the last
// warning, so a fault that is mended and later comes back is reported again.
void StandardHelper::Warn(const std::vector<std::string>& problems) {
  if (problems.empty()) {
    lastWarning_.clear();
    return;
  }
  std::string text = "settings file " + path_ + ": ";
  for (size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
  text += "; the defaults stand for what is wrong";
  // The same fault found again on the next look at the file is not news.
  if (text == lastWarning_) return;
  lastWarning_ = text;
  warn_(text);
}

// Does nothing without a Site or when the watch already runs. The callback holds a plain `this`;
// watch_ is the last member declared and so the first destroyed, while the members the callback
// uses still exist.
void StandardHelper::Attach() {
  if (!site_ || watch_) return;
  watch_ = site_->CreateTimer([this] { CheckForChanges(); });
  watch_->SetInterval(pollIntervalMs_);
  watch_->SetEnabled(true);
}

void StandardHelper::Detach() { watch_.reset(); }

// A session mode wins even when it is 0, since only nullopt falls back to the file's value. It is
// kept apart from current_, so no save writes it.
int32_t StandardHelper::OutputMode() { return sessionOutputMode_.value_or(current_.OutputMode); }
int32_t StandardHelper::MixingMode() { return current_.MixingMode; }
int32_t StandardHelper::MixRate() { return current_.MixRate; }
int32_t StandardHelper::FilterMode() { return current_.FilterMode; }
int32_t StandardHelper::MixBufLen() { return current_.MixBufLen; }
int32_t StandardHelper::Amplification() { return current_.Amplification; }
int32_t StandardHelper::Volume() { return current_.Volume; }
int32_t StandardHelper::FadeoutTime() { return current_.FadeoutTime; }

std::string StandardHelper::LoadPath() { return current_.LoadPath; }

void StandardHelper::SetLoadPath(const std::string& path) {
  current_.LoadPath = path;
  SavePaths();
}

int32_t StandardHelper::FolderCount() { return static_cast<int32_t>(current_.Folders.size()); }

// Counts from 1: with three folders, 1 to 3 are valid and 0 and 4 throw. The check comes before
// the cast, so a negative index cannot wrap to a huge one.
std::string StandardHelper::FolderItem(int32_t index) {
  if (index < 1 || index > FolderCount()) throw OutOfRangeError("Helper.FolderItem");
  return current_.Folders[static_cast<size_t>(index - 1)];
}

void StandardHelper::ClearFolders() {
  current_.Folders.clear();
  SavePaths();
}

void StandardHelper::AddFolder(const std::string& folder) {
  current_.Folders.push_back(folder);
  SavePaths();
}

// The lock lives until the return, so it covers reading, changing and writing as one step. `next`
// is filled even when the write fails; callers must check the result before they adopt it.
WriteResult StandardHelper::Update(const std::function<void(Settings&)>& change, Settings& next) {
  // Under the lock, start from what the file holds now, so that a value another
  // program has just written is kept; only `change` is ours.
  SettingsLock lock(path_);
  ReadResult read = ReadSettingsFile(path_);
  Warn(read.problems);
  next = std::move(read.settings);
  change(next);
  return WriteFileAtomically(path_, FormatSettings(next), calls_);
}

void StandardHelper::SavePaths() {
  // Nothing to write when the file holds these paths already (a song opened from the
  // folder of the last one): no lock taken, no disk sync on the way to playing.
  const FileStamp before = StampOf(path_);
  if (before.exists) {
    ReadResult held = ReadSettingsFile(path_);
    // The second stamp shows that the file did not change while it was being read, so `held`
    // really belongs to `before`.
    if (held.settings.LoadPath == current_.LoadPath && held.settings.Folders == current_.Folders &&
        StampOf(path_) == before) {
      Warn(held.problems);
      known_ = before;
      // Recording the stamp hides this change from the watch. If the file now has Volume 40 and
      // the session had 64, the flag is what makes the next tick raise ConfigChanged.
      if (PlaybackDiffers(held.settings, current_)) changePending_ = true;
      current_ = std::move(held.settings);
      return;
    }
  }
  // The paths are ours (what this session holds, even what a failed write kept only
  // in memory); the playback values are the file's.
  Settings next;
  WriteResult written = Update(
      [this](Settings& file) {
        file.LoadPath = current_.LoadPath;
        file.Folders = current_.Folders;
      },
      next);
  if (!written.ok) {
    warn_("cannot save the folders: " + written.error + " (the old settings file is kept)");
    return;
  }
  // Taking the stamp of our own write keeps the watch from treating it as another program's
  // change.
  known_ = written.stamp;
  if (PlaybackDiffers(next, current_)) changePending_ = true;
  current_ = std::move(next);
}

// Merges by key. With Volume 50 in use, 60 in `settings` and Amplification raised by another
// program meanwhile, the file gets Volume 60 and keeps the new Amplification. The folder list is
// one value here: if it differs, it replaces the file's list whole.
void StandardHelper::Save(const Settings& settings) {
  // What the caller changed from the values in use, applied over the file's values.
  const Settings base = current_;
  const auto change = [&](Settings& file) {
    for (const auto& key : IntegerKeys())
      if (settings.*key.member != base.*key.member) file.*key.member = settings.*key.member;
    if (settings.LoadPath != base.LoadPath) file.LoadPath = settings.LoadPath;
    if (settings.Folders != base.Folders) file.Folders = settings.Folders;
  };
  Settings next;
  WriteResult written = Update(change, next);
  if (!written.ok) throw Error(errors::kDeviceIO, "Helper", written.error);
  known_ = written.stamp;
  // Compared before the move replaces current_. Values that another program wrote and Update
  // picked up count as changes too. The event comes last, so handlers read the new values.
  bool changed = PlaybackDiffers(next, current_);
  current_ = std::move(next);
  if (changed) RaiseConfigChanged();
}

// A change in the paths alone is taken in without an event. The pending flag is tested outside the
// stamp check because SavePaths can set it while the stamp already matches.
void StandardHelper::CheckForChanges() {
  FileStamp stamp = StampOf(path_);
  if (stamp != known_) {
    Settings before = current_;
    Reload();
    if (PlaybackDiffers(before, current_)) changePending_ = true;
  }
  if (changePending_) {
    // Cleared before the event, so a handler that saves paths can set it again for the next tick.
    changePending_ = false;
    RaiseConfigChanged();
  }
}

void StandardHelper::ShowAbout() { ui_->ShowAbout(); }

// The dialog edits a copy, so a dialog that returns false leaves the values in use alone. An Error
// from Save reaches the caller.
void StandardHelper::ShowConfigDialog(int32_t& config) {
  Settings edited = current_;
  if (ui_->ShowConfigDialog(config, edited)) Save(edited);
}

void StandardHelper::ShowHelpTopic(int32_t& help) { ui_->ShowHelpTopic(help); }

void StandardHelper::NotifyFileChanged(const std::string& /*oldPath*/,
                                       const std::string& /*newPath*/) {
  // The settings hold folders, not files: nothing refers to the file that moved.
}

std::string StandardHelper::RequestedModule() { return requested_; }

void StandardHelper::RequestLoad(const std::string& path) {
  // Stored before the event, so that a handler can fetch the path through RequestedModule.
  requested_ = path;
  RaiseLoadModuleRequest();
}

}  // namespace songvane::companions

namespace songvane {

// The poll interval and the file system calls are not passed on and keep the defaults of the inner
// Options.
std::shared_ptr<StandardHelper> MakeStandardHelper(StandardHelper::Options options) {
  companions::StandardHelper::Options inner;
  inner.path = std::move(options.path);
  inner.site = std::move(options.site);
  inner.warn = std::move(options.warn);
  inner.ui = std::move(options.ui);
  return std::make_shared<companions::StandardHelper>(std::move(inner));
}

std::string AboutText() {
  return std::string("Songvane ") + Version() +
         "\nA player component for tracker modules (XM, IT, S3M, MOD).\n"
         "Copyright (c) 2026, the Songvane developers. BSD 3-Clause License.\n"
         "Uses libopenmpt (BSD 3-Clause License) to decode modules, SDL2 (zlib License)\n"
         "for audio output and inih (BSD 3-Clause License) to read its settings.\n";
}

}  // namespace songvane
