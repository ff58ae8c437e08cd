/*
 * Builds the real dialogs behind ModalWindow from a WindowSpec and passes what the user does to
 * WindowEvents. QtWindowFactory makes a QtModalWindow, which owns a WindowDialog and wraps its
 * child widgets as items found by name. Button clicks, Enter and Escape end in ButtonClicked, and
 * the logic ends the window through Close; the close box reports CloseBoxClicked and then closes
 * by itself. Each showing first runs PrepareShowing, which resets the two flags that keep
 * activation to one notice and tell a close by the logic from one by the user.
 */
#include "qt/qt_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>

#include "qt/qt_site.h"
#include "qt/qt_toolkit.h"
#include "qt/widget_font_control.h"
#include "songvane/error.h"
#include "songvane/qt/player_pictures.h"
#include "songvane/qt/window_handles.h"

namespace songvane::qt {

namespace {

constexpr const char* kItemNameProperty = "songvaneItem";
// MakeItemWidget stores the ButtonRole here as an int and ButtonWithRole reads it back.
constexpr const char* kRoleProperty = "songvaneRole";

// Position and size are rounded separately, so an edge can fall a pixel off: left 22 and width 22
// give 1 and 1, so the edge is at 2, while 44 twips round to 3.
QRect ToPixels(const TwipRect& r) {
  return {TwipsToPixels(r.left), TwipsToPixels(r.top), TwipsToPixels(r.width),
          TwipsToPixels(r.height)};
}

Error NoSuchItem(const std::string& name) {
  return Error(errors::kOutOfRange, "ModalWindow", "Subscript out of range: " + name);
}

// One item: a widget, its name and kind, its font.
class QtItem : public WindowItem {
 public:
  QtItem(QWidget* widget, const WindowItemSpec& spec)
      : widget_(widget), name_(spec.name), kind_(spec.kind), font_(*widget) {}

  const std::string& Name() const override { return name_; }
  ItemKind Kind() const override { return kind_; }
  std::string FontName() const override { return font_.FontName(); }
  void SetFontName(const std::string& face) override { font_.SetFontName(face); }

  // The widget's class decides, not kind_; a widget of another class gives an empty text.
  std::string Text() const override {
    if (auto* label = qobject_cast<QLabel*>(widget_)) return label->text().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(widget_)) return button->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text().toStdString();
    return {};
  }
  void SetText(const std::string& text) override {
    const QString value = QString::fromStdString(text);
    if (auto* label = qobject_cast<QLabel*>(widget_)) label->setText(value);
    if (auto* button = qobject_cast<QPushButton*>(widget_)) button->setText(value);
    if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setText(value);
  }

 protected:
  QWidget* widget_;

 private:
  std::string name_;
  ItemKind kind_;
  WidgetFontControl font_;
};

// The editable drop-down. Qt moves the edit text to an entry when entries come and go
// around the current one; the list and the edit text are kept apart here, as the
// window logic expects.
class QtDropDown : public DropDownItem {
 public:
  QtDropDown(QComboBox* combo, const WindowItemSpec& spec)
      : combo_(combo), name_(spec.name), font_(*combo) {}

  const std::string& Name() const override { return name_; }
  ItemKind Kind() const override { return ItemKind::kDropDown; }
  std::string FontName() const override { return font_.FontName(); }
  void SetFontName(const std::string& face) override { font_.SetFontName(face); }
  std::string Text() const override { return combo_->currentText().toStdString(); }
  void SetText(const std::string& text) override {
    combo_->setEditText(QString::fromStdString(text));
  }

  int32_t EntryCount() const override { return combo_->count(); }
  std::string Entry(int32_t index) const override {
    if (index < 0 || index >= combo_->count()) throw NoSuchItem(name_);
    return combo_->itemText(index).toStdString();
  }
  // An index equal to the count appends; with three entries 0 to 3 are accepted, while RemoveEntry
  // takes 0 to 2.
  void InsertEntry(int32_t index, const std::string& text) override {
    if (index < 0 || index > combo_->count()) throw NoSuchItem(name_);
    KeepEditText([&] { combo_->insertItem(index, QString::fromStdString(text)); });
  }
  void RemoveEntry(int32_t index) override {
    if (index < 0 || index >= combo_->count()) throw NoSuchItem(name_);
    KeepEditText([&] { combo_->removeItem(index); });
  }

 private:
  template <class Change>
  void KeepEditText(Change change) {
    const QString text = combo_->currentText();
    // Blocks the combo's own signals, so the passing change of the edit text is not announced to
    // listeners.
    const QSignalBlocker block(combo_);
    change();
    combo_->setEditText(text);
  }

  QComboBox* combo_;
  std::string name_;
  WidgetFontControl font_;
};

class QtModalWindow : public ModalWindow {
 public:
  // The dialog has already made a child for each item of the same spec, with the item's name as
  // its object name; the lookup depends on that.
  QtModalWindow(const WindowSpec& spec, WindowEvents& events)
      : dialog_(std::make_unique<WindowDialog>(spec, events)) {
    for (const WindowItemSpec& item : spec.items) {
      auto* widget = dialog_->findChild<QWidget*>(QString::fromStdString(item.name),
                                                  Qt::FindDirectChildrenOnly);
      if (auto* combo = qobject_cast<QComboBox*>(widget))
        items_[item.name] = std::make_unique<QtDropDown>(combo, item);
      else
        items_[item.name] = std::make_unique<QtItem>(widget, item);
    }
  }

  WindowItem& Item(const std::string& name) override {
    auto it = items_.find(name);
    if (it == items_.end()) throw NoSuchItem(name);
    return *it->second;
  }
  DropDownItem& DropDown(const std::string& name) override {
    auto* dropDown = dynamic_cast<DropDownItem*>(&Item(name));
    if (!dropDown) throw NoSuchItem(name);
    return *dropDown;
  }
  int32_t Handle() const override { return WindowHandleOf(dialog_.get()); }

  void ShowModal() override {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
      throw Error(91, "ModalWindow", "No application to show the window in");
    dialog_->PrepareShowing();
    dialog_->CentreOnScreen();
    dialog_->exec();
  }
  void ShowModeless() override {
    dialog_->PrepareShowing();
    dialog_->CentreOnScreen();
    dialog_->show();
  }
  void Close() override { dialog_->CloseByLogic(); }
  bool IsOpen() const override { return dialog_->isVisible(); }

 private:
  std::unique_ptr<WindowDialog> dialog_;
  // Declared after dialog_ and so destroyed before it; the items point at the dialog's widgets.
  std::map<std::string, std::unique_ptr<WindowItem>> items_;
};

// Makes the widget for an item; parent owns it. The object name set at the end is what
// QtModalWindow looks up.
QWidget* MakeItemWidget(const WindowItemSpec& item, QWidget* parent) {
  const QString caption = QString::fromStdString(item.caption);
  QWidget* widget = nullptr;
  switch (item.kind) {
    case ItemKind::kLabel: {
      auto* label = new QLabel(caption, parent);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // Keeps markup characters in a caption from being read as rich text.
      label->setTextFormat(Qt::PlainText);
      widget = label;
      break;
    }
    case ItemKind::kDropDown: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(true);
      // Enter must not add the typed text to the list; entries change only through InsertEntry and
      // RemoveEntry.
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setMaxVisibleItems(12);
      combo->setEditText(caption);
      widget = combo;
      break;
    }
    case ItemKind::kTextBox: {
      auto* edit = new QLineEdit(caption, parent);
      widget = edit;
      break;
    }
    case ItemKind::kPushButton: {
      auto* button = new QPushButton(caption, parent);
      button->setDefault(item.role == ButtonRole::kDefault);
      widget = button;
      break;
    }
  }
  widget->setObjectName(QString::fromStdString(item.name));
  widget->setProperty(kItemNameProperty, QString::fromStdString(item.name));
  widget->setProperty(kRoleProperty, static_cast<int>(item.role));
  widget->setGeometry(ToPixels(item.geometry));
  return widget;
}

}  // namespace

// The events object is kept by reference and must outlive the dialog, while spec is copied.
// Children get their tab order from tabIndex and not from their place in the spec.
WindowDialog::WindowDialog(const WindowSpec& spec, WindowEvents& events)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint),
      events_(events),
      spec_(spec) {
  setObjectName(QString::fromStdString(spec.name));
  setWindowTitle(QString::fromStdString(spec.title));
  setWindowIcon(ToolboxIcon());
  setFixedSize(TwipsToPixels(spec.clientWidth), TwipsToPixels(spec.clientHeight));
  setSizeGripEnabled(false);

  std::vector<std::pair<int32_t, QWidget*>> byTab;
  for (const WindowItemSpec& item : spec.items) {
    QWidget* widget = MakeItemWidget(item, this);
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // Copied into the lambda, because item refers to the caller's spec, which may be gone when
      // the button is clicked.
      const std::string name = item.name;
      connect(button, &QPushButton::clicked, this, [this, name] { events_.ButtonClicked(name); });
    }
    byTab.emplace_back(item.tabIndex, widget);
  }
  // Stable, so items with equal indexes keep the spec's order: indexes 2, 0, 2 give the second,
  // first and third item.
  std::stable_sort(byTab.begin(), byTab.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < byTab.size(); ++i) setTabOrder(byTab[i - 1].second, byTab[i].second);
  // The first in tab order that can take the focus has it when the window opens.
  for (const auto& [tab, widget] : byTab) {
    if (widget->focusPolicy() != Qt::NoFocus) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

// A disabled button counts as absent, so Escape does nothing while the cancel button is disabled.
QWidget* WindowDialog::ButtonWithRole(ButtonRole role) const {
  for (auto* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (button->property(kRoleProperty).toInt() == static_cast<int>(role) && button->isEnabled())
      return button;
  return nullptr;
}

void WindowDialog::PrepareShowing() {
  activatedThisShowing_ = false;
  closingByLogic_ = false;
  // A dialog without an owner stays above the program it belongs to and out of the
  // task bar when it is transient for the active window.
  if (QWidget* active = QApplication::activeWindow(); active && active != this) {
    // Creates the native window; before that windowHandle returns null.
    winId();
    if (QWindow* handle = windowHandle(); handle && active->windowHandle())
      handle->setTransientParent(active->windowHandle());
  }
}

void WindowDialog::CentreOnScreen() {
  QScreen* screen = nullptr;
  if (QWidget* active = QApplication::activeWindow()) screen = active->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // The work area without task bars and panels. An area of 1920 by 1040 at the origin and a frame
  // of 400 by 200 put the corner at 760, 420.
  const QRect area = screen->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

void WindowDialog::CloseByLogic() {
  // Set before done, so that a close event on the way out is not reported as a click on the close
  // box.
  closingByLogic_ = true;
  if (isVisible()) done(QDialog::Rejected);
}

void WindowDialog::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter carries KeypadModifier, so it counts as plain.
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (plain && event->key() == Qt::Key_Escape) {
    if (auto* cancel = qobject_cast<QPushButton*>(ButtonWithRole(ButtonRole::kCancel)))
      cancel->click();
    // Accepted even without a cancel button, so QDialog does not handle the key as well.
    event->accept();
    return;
  }
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // The focused button answers Enter; anywhere else the default button does.
    auto* target = qobject_cast<QPushButton*>(focusWidget());
    if (!target) target = qobject_cast<QPushButton*>(ButtonWithRole(ButtonRole::kDefault));
    if (target) target->click();
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Does not call QDialog::reject, so the dialog stays open unless the button's handler closes it.
void WindowDialog::reject() {
  // Escape and the window manager's close request go through the logic, never past it.
  if (auto* cancel = qobject_cast<QPushButton*>(ButtonWithRole(ButtonRole::kCancel)))
    cancel->click();
}

// The user's close reaches the logic first, then the dialog closes whatever the logic did; the
// event is not refused.
void WindowDialog::closeEvent(QCloseEvent* event) {
  if (!closingByLogic_) events_.CloseBoxClicked();
  closingByLogic_ = true;
  event->accept();
  done(QDialog::Rejected);
}

void WindowDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) NotifyActivated();
}

// Activation has two sources, the delayed call here and changeEvent; NotifyActivated lets the
// first one through.
void WindowDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Some window managers never activate a new window; the notice comes all the same,
  // once the window is on screen.
  QTimer::singleShot(0, this, [this] { NotifyActivated(); });
}

void WindowDialog::NotifyActivated() {
  if (activatedThisShowing_ || !isVisible()) return;
  // Set before the call, so that a handler that runs an event loop does not get a second notice.
  activatedThisShowing_ = true;
  events_.Activated();
}

std::unique_ptr<ModalWindow> QtWindowFactory::CreateWindow(const WindowSpec& spec,
                                                           WindowEvents& events) {
  // Qt ends the process when a widget is made without a QApplication, so this is checked first; a
  // plain QCoreApplication fails the cast too.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Error(91, "WindowFactory", "No application to create the window in");
  return std::make_unique<QtModalWindow>(spec, events);
}

// A repeated call keeps the current factory if it is a QtWindowFactory, and replaces one of
// another kind, such as the scripted default.
void InstallQtWindowFactory() {
  InstallQtToolkit();
  if (!dynamic_cast<QtWindowFactory*>(&CurrentWindowFactory()))
    SetCurrentWindowFactory(std::make_shared<QtWindowFactory>());
}

}  // namespace songvane::qt
