// The file commands' windows as real widgets: a WindowFactory that builds a fixed
// dialog from a WindowSpec, with every item at its twip position (15 twips a pixel),
// the tab order the WindowSpec gives, the default button on Enter, the cancel button on
// Escape, and the button captions' mnemonics.
//
// Threading: the GUI thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "songvane/windows.h"

namespace songvane::qt {

// The dialog behind a ModalWindow. Its object name is the WindowSpec's class name
// ("FileOpWindow", "FileRenameWindow"); each item's object name is its own name.
class WindowDialog : public QDialog {
  Q_OBJECT

 public:
  WindowDialog(const WindowSpec& spec, WindowEvents& events);

  // Closes the window on the logic's request (ends a modal loop).
  void CloseByLogic();
  // Resets the once-per-showing activation notice.
  void PrepareShowing();
  // The window is centred on the screen that holds the application's active window.
  void CentreOnScreen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void NotifyActivated();
  QWidget* ButtonWithRole(ButtonRole role) const;

  WindowEvents& events_;
  WindowSpec spec_;
  bool activatedThisShowing_ = false;
  bool closingByLogic_ = false;
};

class QtWindowFactory : public WindowFactory {
 public:
  // Throws Error 91 when there is no QApplication to make widgets with.
  std::unique_ptr<ModalWindow> CreateWindow(const WindowSpec& spec, WindowEvents& events) override;
};

// Installs a QtWindowFactory as the process's window factory (and the Qt toolkit).
void InstallQtWindowFactory();

}  // namespace songvane::qt
