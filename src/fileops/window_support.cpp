/*
 * Supplies the pieces a file window is assembled from, and carries an exception past the modal
 * loop: Run stores it and closes the window, and the caller collects it with RethrowIfAny after
 * the loop.
 */
#include "fileops/window_support.h"

#include "fileops/file_system.h"

#include "tools/paths.h"

namespace songvane::fileops {

WindowParts WindowParts::Defaults(const ComponentRegistry& registry) {
  return WindowParts{registry, CurrentWindowFactory(), CurrentToolkit(), CurrentFileSystem()};
}

void ShowOneMessage(const ComponentRegistry& registry, const std::string& text,
                    const ValueList& params) {
  auto service = registry.Create<MessageService>(class_names::kMessageService);
  service->ShowMessage(text, params);
}

void UseTahomaWhenInstalled(ModalWindow& window, std::initializer_list<const char*> items) {
  if (!tools::FontExists("Tahoma", window.Item("btnOK"))) return;
  for (const char* name : items) window.Item(name).SetFontName("Tahoma");
}

WindowItemSpec OkButtonSpec() {
  return {"btnOK", ItemKind::kPushButton, {4260, 60, 1275, 355}, "&OK", 1, ButtonRole::kDefault};
}

WindowItemSpec CancelButtonSpec() {
  return {"btnCancel", ItemKind::kPushButton, {4260, 540, 1275, 355}, "&Cancel",
          2,           ButtonRole::kCancel};
}

std::string FileNameOf(const std::string& path) {
  if (tools::ExtractPath(path).empty()) return path;
  return tools::ExtractFileName(path);
}

void HandlerFailure::Run(ModalWindow* window, const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    // A later failure, such as one from a handler that runs during closing, must not hide the
    // first cause.
    if (!failure_) failure_ = std::current_exception();
    // Run is noexcept, so an exception escaping from Close would terminate the process.
    try {
      if (window) window->Close();
    } catch (...) {
    }
  }
}

void HandlerFailure::RethrowIfAny() {
  if (failure_) {
    auto failure = failure_;
    // Cleared before the throw, so a second call does not raise the same failure again.
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

}  // namespace songvane::fileops
