// The scripted headless toolkit for the file windows: each window answers from an
// AnswerQueue (see answer_queue.h) inside ShowModal, and keeps its items' texts,
// entries, fonts and geometry after it has closed so that tests and the automation
// bridge can read what the window showed.
//
// Threading: user-interface thread only.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "songvane/windows.h"

#include "songvane/scripted.h"

namespace songvane::scripted {

// What a scripted item holds; readable after its window is gone.
struct ScriptedItemState {
  WindowItemSpec spec;
  std::string text;
  std::string fontName;
  std::vector<std::string> entries;  // drop-down entries
};

// What a scripted window showed. `kind` is the answer kind it takes ("fileop",
// "rename"; the class name itself for other windows).
struct ScriptedWindowState {
  WindowSpec spec;
  std::string kind;
  int32_t handle = 0;
  std::vector<ScriptedItemState> items;
  bool open = false;
  bool shownModal = false;
  bool shownModeless = false;
  const ScriptedItemState* Find(const std::string& name) const;
};

struct ScriptedToolkitOptions {
  // The installed font faces; others are replaced by the first of them.
  std::vector<std::string> installedFonts{"DejaVu Sans"};
  // ShowModal throws, as a toolkit that cannot show a modal window does.
  bool refuseModal = false;
};

class ScriptedWindowFactory : public WindowFactory {
 public:
  explicit ScriptedWindowFactory(std::shared_ptr<AnswerQueue> queue,
                                 ScriptedToolkitOptions options = {});

  std::unique_ptr<ModalWindow> CreateWindow(const WindowSpec& spec, WindowEvents& events) override;

  // The windows created so far, oldest first: the last kKeptWindows of them, so that a
  // long session (the automation bridge) does not grow without end.
  static constexpr size_t kKeptWindows = 64;
  const std::vector<std::shared_ptr<const ScriptedWindowState>>& Windows() const noexcept {
    return windows_;
  }
  // The last window created; nullptr before the first.
  std::shared_ptr<const ScriptedWindowState> Last() const;

  AnswerQueue& Queue() noexcept { return *queue_; }
  ScriptedToolkitOptions& Options() noexcept { return options_; }

 private:
  std::shared_ptr<AnswerQueue> queue_;
  ScriptedToolkitOptions options_;
  std::vector<std::shared_ptr<const ScriptedWindowState>> windows_;
  int32_t nextHandle_ = 0x5100;
};

// The answer kind a window of that class name takes ("FileOpWindow" -> "fileop").
std::string AnswerKindOf(const std::string& windowName);

}  // namespace songvane::scripted
