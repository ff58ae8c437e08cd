/*
 * Carries out pointer, repaint and foreground requests through QApplication and the window handle
 * table, and keeps one shared toolkit installed.
 */
#include "qt/qt_toolkit.h"

#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "songvane/error.h"
#include "songvane/qt/window_handles.h"

namespace songvane::qt {

QtToolkit::~QtToolkit() {
  if (busy_ && qApp) QApplication::restoreOverrideCursor();
}

void QtToolkit::SetBusyPointer(bool busy) {
  // Qt stacks override cursors, so a repeated request must not push or pop a second time.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  else
    QApplication::restoreOverrideCursor();
}

void QtToolkit::RepaintActiveWindow() {
  QWidget* active = QApplication::activeWindow();
  if (!active) throw Error(91, "Toolkit", "Object variable or With block variable not set");
  active->repaint();
}

void QtToolkit::BringToFront(int32_t windowHandle) {
  QWidget* widget = WidgetOfHandle(windowHandle);
  if (!widget) return;
  QWidget* window = widget->window();
  window->raise();
  window->activateWindow();
}

std::shared_ptr<QtToolkit> InstallQtToolkit() {
  // Held weakly, so this does not keep a replaced toolkit alive; if another toolkit is current, a
  // new QtToolkit is installed.
  static std::weak_ptr<QtToolkit> installed;
  if (auto current = installed.lock(); current && &CurrentToolkit() == current.get())
    return current;
  auto toolkit = std::make_shared<QtToolkit>();
  SetCurrentToolkit(toolkit);
  installed = toolkit;
  return toolkit;
}

}  // namespace songvane::qt
