/*
 * Gives widgets small integer handles and finds the widget again from its handle. The number is
 * kept as a property on the widget, so asking twice gives the same one, and 0 stands for no
 * widget.
 */
#include "songvane/qt/window_handles.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace songvane::qt {

namespace {

constexpr const char* kHandleProperty = "songvaneWindowHandle";

QHash<int32_t, QPointer<QWidget>>& Handles() {
  static QHash<int32_t, QPointer<QWidget>> handles;
  return handles;
}

}  // namespace

int32_t WindowHandleOf(QWidget* widget) {
  if (!widget) return 0;
  const QVariant known = widget->property(kHandleProperty);
  if (known.isValid()) return known.toInt();
  static int32_t next = 0;
  // Drop entries of destroyed widgets now and then so the table stays small.
  auto& handles = Handles();
  for (auto it = handles.begin(); it != handles.end();) it = it.value() ? ++it : handles.erase(it);
  const int32_t handle = ++next;
  handles.insert(handle, widget);
  widget->setProperty(kHandleProperty, handle);
  return handle;
}

QWidget* WidgetOfHandle(int32_t handle) {
  if (handle == 0) return nullptr;
  // An unknown handle or a destroyed widget gives null, since QPointer clears itself.
  return Handles().value(handle).data();
}

}  // namespace songvane::qt
