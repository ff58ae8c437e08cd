#include "host.h"

#include <iostream>

#include "load_failure.h"
#include "songvane/standard_companions.h"

namespace songvane::cli {

namespace {

// The command line deletes no files; a shell that is asked anyway leaves the file.
class NoShell : public ShellFunc {
 public:
  void ShellDelete(const std::string&) override {}
};

// The command line browses no folders: every browse is a cancel.
class NoFolderBrowser : public FolderBrowser {
 public:
  void SetCaption(const std::string&) override {}
  void SetEnableOkSetting(bool) override {}
  void SetInitialFolder(const std::string&) override {}
  std::string BrowseForFolder(int32_t) override { return ""; }
  void SetEnableOK(bool) override {}
  void SetSelectionChangedHandler(SelectionChangedHandler) override {}
};

}  // namespace

Host::Host(const Console& console, const RunSettings& run)
    : site_(std::make_shared<HeadlessSite>(HeadlessSite::Clock::kReal)),
      run_(run),
      dialog_(std::make_shared<ArgsFileDialog>()) {
  // Each Player gets a Helper of its own (a Helper has one listener), all over the one
  // settings file; only the first one's warnings about that file are shown.
  auto site = site_;
  registry_.Register<songvane::Helper>(class_names::kHelper, [this, site, console] {
    StandardHelper::Options options;
    options.site = site;
    const bool first = runs_.empty();
    options.warn = [console, first](const std::string& warning) {
      if (first) PrintWarning(console, warning);
    };
    std::shared_ptr<StandardHelper> standard = MakeStandardHelper(std::move(options));
    if (first) helper_ = standard;
    auto helper = std::make_shared<RunHelper>(standard, run_);
    runs_.push_back(helper);
    return helper;
  });

  auto dialog = dialog_;
  bool colour = console.colourErr;
  registry_.Register<MessageService>(class_names::kMessageService, [colour] {
    return ExplainingLoadFailures(MakeStderrMessageService("songvane: ", colour));
  });
  registry_.Register<FileDialog>(class_names::kFileDialog, [dialog] { return dialog; });
  registry_.Register<ShellFunc>(class_names::kShellFunc,
                                [] { return std::make_shared<NoShell>(); });
  registry_.Register<FolderBrowser>(class_names::kBrowseFolders,
                                    [] { return std::make_shared<NoFolderBrowser>(); });

  player_ = std::make_unique<songvane::Player>(site_, registry_);
  player_->InitProperties();
}

Host::~Host() {
  // The Players go first: they detach their Helpers and close the engine.
  second_.reset();
  player_.reset();
}

songvane::Player& Host::SecondPlayer() {
  if (!second_) {
    second_ = std::make_unique<songvane::Player>(site_, registry_);
    second_->InitProperties();
  }
  return *second_;
}

void Host::SetRunVolume(int32_t volume) {
  for (auto& run : runs_) run->SetRunVolume(volume);
}

void Host::SetRunOutputMode(songvane::OutputMode mode) {
  for (auto& run : runs_) run->SetRunOutputMode(mode);
}

}  // namespace songvane::cli
