/*
 * Plays the file windows without a screen, with queued answers standing in for the user's typing
 * and clicks. CreateWindow builds a state record, keeps it in a bounded list and shares it with
 * the new window, so what the window showed stays readable after it is destroyed. ShowModal takes
 * answers of the window's kind one by one and turns them into item texts and event callbacks until
 * something closes the window. Windows hold plain references to the factory's queue and options,
 * so the factory must outlive them.
 */
#include "scripted/scripted_windows.h"

#include <algorithm>
#include <cctype>

#include "songvane/error.h"

namespace songvane::scripted {

namespace {

// The sizes are compared first because the three-iterator std::equal reads as many characters from
// b as a has.
bool SameFace(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

class ScriptedItem : public DropDownItem {
 public:
  ScriptedItem(ScriptedItemState& state, const ScriptedToolkitOptions& options)
      : state_(state), options_(options) {}

  const std::string& Name() const override { return state_.spec.name; }
  ItemKind Kind() const override { return state_.spec.kind; }
  std::string Text() const override { return state_.text; }
  void SetText(const std::string& text) override { state_.text = text; }

  std::string FontName() const override { return state_.fontName; }
  void SetFontName(const std::string& face) override {
    // The installed spelling is stored, not the requested one, so reading the name back shows
    // which face was taken: with only "DejaVu Sans" installed, both "dejavu sans" and an unknown
    // face read back as "DejaVu Sans".
    for (const auto& installed : options_.installedFonts) {
      if (SameFace(installed, face)) {
        state_.fontName = installed;
        return;
      }
    }
    state_.fontName = options_.installedFonts.empty() ? std::string() : options_.installedFonts[0];
  }

  int32_t EntryCount() const override { return static_cast<int32_t>(state_.entries.size()); }
  std::string Entry(int32_t index) const override {
    if (index < 0 || index >= EntryCount()) throw OutOfRangeError("DropDown.Entry");
    return state_.entries[static_cast<size_t>(index)];
  }
  void InsertEntry(int32_t index, const std::string& text) override {
    // An index equal to the count is allowed here and appends: with two entries 0 to 2 are valid,
    // while Entry and RemoveEntry accept only 0 and 1.
    if (index < 0 || index > EntryCount()) throw OutOfRangeError("DropDown.InsertEntry");
    state_.entries.insert(state_.entries.begin() + index, text);
  }
  void RemoveEntry(int32_t index) override {
    if (index < 0 || index >= EntryCount()) throw OutOfRangeError("DropDown.RemoveEntry");
    state_.entries.erase(state_.entries.begin() + index);
  }

 private:
  ScriptedItemState& state_;
  const ScriptedToolkitOptions& options_;
};

class ScriptedWindow : public ModalWindow {
 public:
  ScriptedWindow(std::shared_ptr<ScriptedWindowState> state, WindowEvents& events,
                 AnswerQueue& queue, const ScriptedToolkitOptions& options)
      : state_(std::move(state)), events_(events), queue_(queue), options_(options) {
    // The same index names the same item in items_ and state_->items, which EditField relies on.
    // Each item refers into the state's vector, so that vector must not change size while the
    // window lives.
    for (auto& item : state_->items) items_.emplace_back(item, options_);
  }
  ~ScriptedWindow() override { state_->open = false; }

  WindowItem& Item(const std::string& name) override { return Find(name); }
  DropDownItem& DropDown(const std::string& name) override {
    ScriptedItem& item = Find(name);
    if (item.Kind() != ItemKind::kDropDown) throw OutOfRangeError("Window.DropDown");
    return item;
  }
  int32_t Handle() const override { return state_->handle; }

  void ShowModal() override {
    if (options_.refuseModal)
      throw Error(errors::kPermissionDenied, "Window.ShowModal",
                  "The window cannot be shown modally");
    // The window counts as open before Activated runs, so a handler that calls Close there ends
    // the loop before any answer is taken.
    state_->open = true;
    state_->shownModal = true;
    events_.Activated();
    while (state_->open) {
      auto answer = queue_.Take(state_->kind);
      if (!answer) {
        // With no answer left, Cancel is sure to leave the window closed, so the loop cannot wait
        // for input that never comes.
        Cancel();
        break;
      }
      Apply(*answer);
    }
  }

  void ShowModeless() override {
    state_->open = true;
    state_->shownModeless = true;
    events_.Activated();
  }

  void Close() override { state_->open = false; }
  bool IsOpen() const override { return state_->open; }

 private:
  ScriptedItem& Find(const std::string& name) {
    for (auto& item : items_)
      if (item.Name() == name) return item;
    throw OutOfRangeError("Window.Item");
  }

  // The edit field the user types into: the first in tab order.
  ScriptedItem* EditField() {
    ScriptedItem* best = nullptr;
    int32_t bestTab = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      const auto& spec = state_->items[i].spec;
      if (spec.kind != ItemKind::kDropDown && spec.kind != ItemKind::kTextBox) continue;
      // The strict comparison keeps the earlier item on a tie: tab indexes 3, 1, 1 pick the second
      // item.
      if (!best || spec.tabIndex < bestTab) {
        best = &items_[i];
        bestTab = spec.tabIndex;
      }
    }
    return best;
  }

  const std::string* ButtonWithRole(ButtonRole role) {
    for (auto& item : state_->items)
      if (item.spec.kind == ItemKind::kPushButton && item.spec.role == role) return &item.spec.name;
    return nullptr;
  }

  void Press(const std::string& name) {
    if (state_->open) events_.ButtonClicked(name);
  }

  void CloseBox() {
    events_.CloseBoxClicked();
    state_->open = false;
  }

  void Cancel() {
    // The cancel button's handler may leave the window open; the close box then ends it
    // regardless. A cancel answer in Apply has no such second step, so there the window can stay
    // open for the next answer.
    if (const std::string* cancel = ButtonWithRole(ButtonRole::kCancel)) Press(*cancel);
    if (state_->open) CloseBox();
  }

  void Apply(const Answer& answer) {
    // Text wins over folder when both are given, and it is typed before any press so that click
    // handlers see it.
    const auto& typed = answer.text ? answer.text : answer.folder;
    if (typed) {
      if (ScriptedItem* edit = EditField()) edit->SetText(*typed);
    }
    if (answer.browse) {
      // The folder goes to the front of the queue before the press, so a folder browser opened by
      // the click handler takes it ahead of browse answers queued earlier.
      queue_.PushFront(
          Answer{window_kinds::kBrowse, {}, *answer.browse, std::nullopt, std::nullopt, ""});
      Press("btnBrowse");
    }
    if (answer.button.empty()) return;
    if (answer.button == buttons::kClose) {
      CloseBox();
    } else if (answer.button == buttons::kOK) {
      if (const std::string* ok = ButtonWithRole(ButtonRole::kDefault)) Press(*ok);
    } else if (answer.button == buttons::kCancel) {
      if (const std::string* cancel = ButtonWithRole(ButtonRole::kCancel)) Press(*cancel);
    } else {
      Press(answer.button);  // any other button by its item name
    }
  }

  std::shared_ptr<ScriptedWindowState> state_;
  WindowEvents& events_;
  AnswerQueue& queue_;
  const ScriptedToolkitOptions& options_;
  std::vector<ScriptedItem> items_;
};

}  // namespace

const ScriptedItemState* ScriptedWindowState::Find(const std::string& name) const {
  for (const auto& item : items)
    if (item.spec.name == name) return &item;
  return nullptr;
}

std::string AnswerKindOf(const std::string& windowName) {
  if (windowName == "FileOpWindow") return window_kinds::kFileOp;
  if (windowName == "FileRenameWindow") return window_kinds::kRename;
  return windowName;
}

// Without a queue the factory makes an empty one, so its modal windows cancel until Queue() is
// filled.
ScriptedWindowFactory::ScriptedWindowFactory(std::shared_ptr<AnswerQueue> queue,
                                             ScriptedToolkitOptions options)
    : queue_(queue ? std::move(queue) : std::make_shared<AnswerQueue>()),
      options_(std::move(options)) {}

std::unique_ptr<ModalWindow> ScriptedWindowFactory::CreateWindow(const WindowSpec& spec,
                                                                 WindowEvents& events) {
  auto state = std::make_shared<ScriptedWindowState>();
  state->spec = spec;
  state->kind = AnswerKindOf(spec.name);
  state->handle = ++nextHandle_;
  const std::string defaultFont =
      options_.installedFonts.empty() ? std::string() : options_.installedFonts[0];
  for (const auto& item : spec.items)
    state->items.push_back(ScriptedItemState{item, item.caption, defaultFont, {}});
  // Dropping the oldest record ends only the factory's share in it; a window still alive keeps its
  // own. The 65th window pushes out the first.
  if (windows_.size() >= kKeptWindows) windows_.erase(windows_.begin());
  windows_.push_back(state);
  return std::make_unique<ScriptedWindow>(state, events, *queue_, options_);
}

std::shared_ptr<const ScriptedWindowState> ScriptedWindowFactory::Last() const {
  return windows_.empty() ? nullptr : windows_.back();
}

std::shared_ptr<WindowFactory> MakeScriptedWindowFactory(std::shared_ptr<AnswerQueue> queue) {
  return std::make_shared<ScriptedWindowFactory>(std::move(queue));
}

}  // namespace songvane::scripted
