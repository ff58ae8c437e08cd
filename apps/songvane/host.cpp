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
      dialog_(std::make_shared<ArgsFileDialog>()) {
  StandardHelper::Options options;
  options.site = site_;
  options.warn = [console](const std::string& warning) { PrintWarning(console, warning); };
  helper_ = MakeStandardHelper(std::move(options));
  run_ = std::make_shared<RunHelper>(helper_, run);

  auto helper = run_;
  auto dialog = dialog_;
  bool colour = console.colourErr;
  registry_.Register<songvane::Helper>(class_names::kHelper, [helper] { return helper; });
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
  // The Player goes first: it detaches the Helper and closes the engine.
  player_.reset();
}

}  // namespace songvane::cli
