// The modal windows of the file commands, as a toolkit sees them: a window is
// described by a WindowSpec (title, client size, items with their kind, caption,
// geometry, tab position and button role), created by the current WindowFactory and
// driven by the window logic through its items. The toolkit reports what the user
// does (activation, a button pressed, the close box) to the logic's WindowEvents.
//
// The Qt front supplies a factory that builds real widgets; without one, a scripted
// headless factory stands in (its windows answer from a queue of user actions, or
// cancel).
//
// Units: positions and sizes are in twips (1/1440 inch; 15 twips = 1 pixel at 96 dpi),
// relative to the window's client area.
// Threading: user-interface thread only. Events are delivered on that thread, from
// inside ShowModal (or, for a modeless window, from the message pump).
// Failures: calls may throw songvane::Error as documented below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "songvane/export.h"
#include "songvane/toolkit.h"

namespace songvane {

struct TwipRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const TwipRect& a, const TwipRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
  }
  friend bool operator!=(const TwipRect& a, const TwipRect& b) { return !(a == b); }
};

enum class ItemKind {
  kLabel,       // static text
  kDropDown,    // drop-down list with an editable text field
  kTextBox,     // single-line text box
  kPushButton,  // push button
};

enum class ButtonRole {
  kNone,
  kDefault,  // pressed by Enter
  kCancel,   // pressed by Escape
};

struct WindowItemSpec {
  std::string name;  // "staDesc", "drpFolders", "btnOK"...: how the logic finds it
  ItemKind kind = ItemKind::kLabel;
  TwipRect geometry;
  // Labels and buttons: the text shown. In button captions the character after "&"
  // is the keyboard mnemonic ("&&" is a literal "&"). Text boxes: the initial text.
  std::string caption;
  int32_t tabIndex = 0;  // 0 has the focus when the window opens
  ButtonRole role = ButtonRole::kNone;
};

// A fixed dialog frame without minimise or maximise box, not shown in the task bar,
// centred on the screen, with a window icon of the toolkit's choosing.
struct WindowSpec {
  // The window's class name ("FileOpWindow", "FileRenameWindow"): a toolkit may use
  // it as an object name; the scripted one picks its answers by it.
  std::string name;
  std::string title;
  int32_t clientWidth = 0;   // twips
  int32_t clientHeight = 0;  // twips
  std::vector<WindowItemSpec> items;
};

// One item of a window. Its font is reached through FontControl (face substitution
// as the toolkit does it).
class SONGVANE_API WindowItem : public FontControl {
 public:
  virtual const std::string& Name() const = 0;
  virtual ItemKind Kind() const = 0;
  // Labels and buttons: the caption; a text box: its text; a drop-down: the text of
  // its edit field.
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// A drop-down list with an editable text field: 0-based entries plus the edit text
// (Text/SetText). Setting the edit text does not add an entry.
class SONGVANE_API DropDownItem : public WindowItem {
 public:
  virtual int32_t EntryCount() const = 0;
  // Throws Error 9 (out of range) outside [0, EntryCount[.
  virtual std::string Entry(int32_t index) const = 0;
  // Inserts before index; index == EntryCount appends. Throws Error 9 outside
  // [0, EntryCount].
  virtual void InsertEntry(int32_t index, const std::string& text) = 0;
  // Throws Error 9 outside [0, EntryCount[.
  virtual void RemoveEntry(int32_t index) = 0;
};

// What the toolkit tells the window logic. Handlers do not throw: the window logic
// keeps a failure of its own, closes the window and rethrows it after ShowModal.
class SONGVANE_API WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // The window became the active one among the system's own windows: when first
  // shown, and again whenever it gets the focus back (the logic takes only the first
  // of one showing where it must).
  virtual void Activated() = 0;
  // A push button was pressed (by click, mnemonic, Enter or Escape for its role).
  virtual void ButtonClicked(const std::string& itemName) = 0;
  // The user closed the window with its close box; the window closes after the
  // handler returns.
  virtual void CloseBoxClicked() = 0;
};

class SONGVANE_API ModalWindow {
 public:
  virtual ~ModalWindow() = default;

  // The item of that name; throws Error 9 when the window has none.
  virtual WindowItem& Item(const std::string& name) = 0;
  // The drop-down of that name; throws Error 9 when there is none of that kind.
  virtual DropDownItem& DropDown(const std::string& name) = 0;

  // The window's 32-bit handle for owner and foreground requests (never 0 once the
  // window exists).
  virtual int32_t Handle() const = 0;

  // Shows the window modally without an owner and returns when it has closed.
  // Throws Error only when the window cannot be shown modally (nothing was shown
  // then, and no handler ran).
  virtual void ShowModal() = 0;
  // Shows the window without modality and returns at once.
  virtual void ShowModeless() = 0;
  // Closes the window (from a handler: after the handler returns). Closing a closed
  // window does nothing.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

class SONGVANE_API WindowFactory {
 public:
  virtual ~WindowFactory() = default;
  // Creates the window with its items, not yet shown. `events` must outlive the
  // window. Throws Error when the toolkit cannot create it.
  virtual std::unique_ptr<ModalWindow> CreateWindow(const WindowSpec& spec,
                                                    WindowEvents& events) = 0;
};

// The process's window factory: what a Player uses when its Site names none
// (Site::Windows). Never null (the scripted headless one, which cancels every window, by
// default).
SONGVANE_API WindowFactory& CurrentWindowFactory();
// Installs a factory (nullptr: back to the default). Returns the previous one.
SONGVANE_API std::shared_ptr<WindowFactory> SetCurrentWindowFactory(
    std::shared_ptr<WindowFactory> factory);

}  // namespace songvane
