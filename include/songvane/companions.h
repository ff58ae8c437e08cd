// The companion objects a Player relies on, and the registry that creates them by
// class name. Hosts (the command-line player, the Qt front, tests) register their
// implementations; the Player creates what it needs at its creation.
//
// Threading: every call is made on the host's user-interface thread. Events of the
// Helper must be delivered on that thread too.
// Failures: every operation may throw songvane::Error; callers pass it on unless their
// own documentation says they catch it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "songvane/error.h"
#include "songvane/export.h"
#include "songvane/value.h"

namespace songvane {

// Class names under which the registry creates the companions.
namespace class_names {
inline constexpr const char* kHelper = "QUENSOVAHelper.Helper";
inline constexpr const char* kMessageService = "QUENSOVAHelper.MessageService";
inline constexpr const char* kFileDialog = "QUENOSDialog.OSDialog";
inline constexpr const char* kShellFunc = "QUENShellFunc.ShellFunc";
inline constexpr const char* kBrowseFolders = "QUENBrowseFolders.BrowseFolders";
}  // namespace class_names

// What a Helper tells its Player. Both arrive on the user-interface thread whenever
// it handles messages.
class SONGVANE_API HelperEvents {
 public:
  virtual ~HelperEvents() = default;
  virtual void ConfigChanged() = 0;
  virtual void LoadModuleRequest() = 0;
};

// Owner of the playback configuration, its dialog, help, about box, the remembered
// destination folders and the last load folder.
class SONGVANE_API Helper {
 public:
  virtual ~Helper() = default;

  // Connects the one listener that receives ConfigChanged and LoadModuleRequest
  // (nullptr disconnects). The listener must outlive the connection.
  void SetListener(HelperEvents* listener) noexcept { listener_ = listener; }
  HelperEvents* Listener() const noexcept { return listener_; }

  virtual void Attach() = 0;
  virtual void Detach() = 0;

  // Engine options 2, 11, 1, 10 and 3, passed to the engine unchanged.
  virtual int32_t OutputMode() = 0;
  virtual int32_t MixingMode() = 0;
  virtual int32_t MixRate() = 0;
  virtual int32_t FilterMode() = 0;
  virtual int32_t MixBufLen() = 0;
  // Amplification in percent (100 = unity), music volume 0..64, fade-out in ms.
  virtual int32_t Amplification() = 0;
  virtual int32_t Volume() = 0;
  virtual int32_t FadeoutTime() = 0;

  virtual std::string LoadPath() = 0;
  virtual void SetLoadPath(const std::string& path) = 0;

  // Destination folder history, 1-based.
  virtual int32_t FolderCount() = 0;
  virtual std::string FolderItem(int32_t index) = 0;
  virtual void ClearFolders() = 0;
  virtual void AddFolder(const std::string& folder) = 0;

  virtual void ShowAbout() = 0;
  virtual void ShowConfigDialog(int32_t& config) = 0;  // a sovaConfigEnum value
  virtual void ShowHelpTopic(int32_t& help) = 0;       // a sovaHelpEnum value
  virtual void NotifyFileChanged(const std::string& oldPath, const std::string& newPath) = 0;
  virtual std::string RequestedModule() = 0;

 protected:
  // Implementations raise their events through these.
  void RaiseConfigChanged() {
    if (listener_) listener_->ConfigChanged();
  }
  void RaiseLoadModuleRequest() {
    if (listener_) listener_->LoadModuleRequest();
  }

 private:
  HelperEvents* listener_ = nullptr;
};

// Shows a message to the user. `text` carries "%1", "%2"... for params[0], params[1]...
// The service fills them itself, so a value that contains "%1" stays as it is.
class SONGVANE_API MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void ShowMessage(const std::string& text, const ValueList& params) = 0;
};

// The multi-select open dialog.
class SONGVANE_API FileDialog {
 public:
  virtual ~FileDialog() = default;
  virtual void SetDefaultFile(const std::string& file) = 0;
  virtual void SetInitialDir(const std::string& dir) = 0;
  virtual void SetMultiSelect(bool multi) = 0;
  // Pairs of description and pattern list, separated by "|"; patterns by ";".
  virtual void SetFilter(const std::string& filter) = 0;
  // Shows the dialog modally, owned by the given window handle (0: none).
  virtual void ShowOpen(int32_t ownerWindow) = 0;
  // Full paths in the order chosen; empty when the user cancelled.
  virtual std::vector<std::string> SelectedFiles() = 0;
  // How many files are chosen, and the chosen file at `index` in [0, count[ (nullopt
  // outside): what ShowLoad reads, afresh for every file. A dialog that keeps its
  // selection answers each in O(1) (the defaults copy SelectedFiles() at every call).
  virtual std::size_t SelectedFileCount() { return SelectedFiles().size(); }
  virtual std::optional<std::string> SelectedFile(std::size_t index) {
    auto files = SelectedFiles();
    if (index >= files.size()) return std::nullopt;
    return std::move(files[index]);
  }
};

// Shell functions: deletion of a file the way the desktop does it.
class SONGVANE_API ShellFunc {
 public:
  virtual ~ShellFunc() = default;
  // Asks the shell to delete the file. Success is judged by the caller afterwards,
  // by whether the file still exists.
  virtual void ShellDelete(const std::string& path) = 0;
};

// The folder browser dialog.
class SONGVANE_API FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
  virtual void SetCaption(const std::string& caption) = 0;  // the dialog's prompt
  virtual void SetEnableOkSetting(bool enabled) = 0;        // the persisted "enableok"
  virtual void SetInitialFolder(const std::string& folder) = 0;
  // Shows the dialog owned by the window; returns the chosen folder, "" on cancel.
  virtual std::string BrowseForFolder(int32_t ownerWindow) = 0;
  // Enables or disables the OK button of the open dialog.
  virtual void SetEnableOK(bool enabled) = 0;
  // Raised while the dialog is open with the path of the current selection.
  using SelectionChangedHandler = std::function<void(const std::string& currentPath)>;
  virtual void SetSelectionChangedHandler(SelectionChangedHandler handler) = 0;
};

// Creates companions by class name. Hosts register factories; a Player asks for the
// classes it needs. Creating an unregistered class throws Error 429.
class SONGVANE_API ComponentRegistry {
 public:
  // The registry Players use when none is given. Not thread-safe: fill it on the
  // user-interface thread before creating Players.
  static ComponentRegistry& Global();

  template <class Interface>
  void Register(const std::string& className, std::function<std::shared_ptr<Interface>()> factory) {
    // insert_or_assign: Entry has no default constructor, so operator[] cannot be used.
    factories_.insert_or_assign(
        className, Entry{std::type_index(typeid(Interface)),
                         [f = std::move(factory)]() -> std::shared_ptr<void> { return f(); }});
  }

  void Unregister(const std::string& className) { factories_.erase(className); }
  bool IsRegistered(const std::string& className) const { return factories_.count(className) != 0; }

  // Throws Error(429) when the class is not registered or not of that interface.
  template <class Interface>
  std::shared_ptr<Interface> Create(const std::string& className) const {
    auto it = factories_.find(className);
    if (it == factories_.end() || it->second.type != std::type_index(typeid(Interface)))
      throw Error(errors::kClassNotRegistered, className, "ActiveX component can't create object");
    auto object = std::static_pointer_cast<Interface>(it->second.create());
    if (!object)
      throw Error(errors::kClassNotRegistered, className, "ActiveX component can't create object");
    return object;
  }

 private:
  struct Entry {
    std::type_index type;
    std::function<std::shared_ptr<void>()> create;
  };
  std::map<std::string, Entry> factories_;
};

}  // namespace songvane
