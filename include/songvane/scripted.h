// The user's actions for the scripted headless windows and dialogs, in the order the
// windows will meet them. A window takes the answers addressed to its kind from the
// front of the queue; it never takes an answer meant for another kind, and a window
// that finds no answer for itself is cancelled.
//
//   {"window":"open", "files":["/m/a.xm","/m/b.it"]}   choose these files (none: cancel)
//   {"window":"fileop", "folder":"/m/keep", "button":"OK"}
//   {"window":"fileop", "browse":"/m/keep", "button":"OK"}   browse ("" cancels it)
//   {"window":"rename", "text":"b.xm", "button":"OK"}
//   {"window":"browse", "folder":"/m/keep"}             the folder browser alone
//
// An answer for the copy/move or rename window is applied in this order: type
// `folder`/`text` into the edit field, press Browse when `browse` is given (the
// folder browser then answers with it), then press `button`. Without a button the
// window stays open and takes the next answer for it; the rename window also takes
// the next one after a refused name.
//
// RegisterScriptedCompanions and MakeScriptedWindowFactory give a host (a bridge that
// takes the user's actions from another program, a test) the file dialog, the folder
// browser, the shell functions and the copy, move and rename windows answering from
// one queue.
//
// Threading: user-interface thread only.
// Failures: nothing here throws beyond allocation failure.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "songvane/companions.h"
#include "songvane/export.h"
#include "songvane/windows.h"

namespace songvane::scripted {

namespace window_kinds {
inline constexpr const char* kOpen = "open";      // the file dialog
inline constexpr const char* kFileOp = "fileop";  // the copy and move window
inline constexpr const char* kRename = "rename";  // the rename window
inline constexpr const char* kBrowse = "browse";  // the folder browser
}  // namespace window_kinds

namespace buttons {
inline constexpr const char* kOK = "OK";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kClose = "Close";  // the window's close box
}  // namespace buttons

struct Answer {
  std::string window;                 // one of window_kinds
  std::vector<std::string> files;     // open: full paths in the order chosen
  std::optional<std::string> folder;  // fileop: typed; browse: the chosen folder
  std::optional<std::string> browse;  // fileop: press Browse; the browser returns it
  std::optional<std::string> text;    // rename: typed
  std::string button;                 // "OK", "Cancel", "Close" or "" (none yet)
};

class SONGVANE_API AnswerQueue {
 public:
  void Push(Answer answer) { answers_.push_back(std::move(answer)); }
  // Puts an answer before all others (a window hands its browse step on this way).
  void PushFront(Answer answer) { answers_.push_front(std::move(answer)); }
  // The first answer, when it is for that kind of window; it is removed.
  std::optional<Answer> Take(const std::string& window) {
    if (answers_.empty() || answers_.front().window != window) return std::nullopt;
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }
  bool Empty() const noexcept { return answers_.empty(); }
  size_t Size() const noexcept { return answers_.size(); }
  void Clear() noexcept { answers_.clear(); }

 private:
  std::deque<Answer> answers_;
};

// The queue the default scripted windows and dialogs answer from.
SONGVANE_API std::shared_ptr<AnswerQueue> DefaultAnswerQueue();

// Registers the stand-ins of the outside controls in `registry`: the file dialog and
// the folder browser answering from `queue`, and the shell functions that move a
// deleted file to the desktop trash.
SONGVANE_API void RegisterScriptedCompanions(
    ComponentRegistry& registry, std::shared_ptr<AnswerQueue> queue = DefaultAnswerQueue());

// Windows (copy, move, rename) that answer from `queue`, for SetCurrentWindowFactory.
[[nodiscard]] SONGVANE_API std::shared_ptr<WindowFactory> MakeScriptedWindowFactory(
    std::shared_ptr<AnswerQueue> queue);

}  // namespace songvane::scripted
