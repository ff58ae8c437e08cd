// FontControl over a widget's font. Qt substitutes a face that is not installed
// (Tahoma here falls back to DejaVu Sans); FontName reports the face really used.
#pragma once

#include <QFont>
#include <QFontInfo>
#include <QWidget>

#include "songvane/toolkit.h"

namespace songvane::qt {

class WidgetFontControl : public FontControl {
 public:
  explicit WidgetFontControl(QWidget& widget) : widget_(widget) {}

  std::string FontName() const override { return QFontInfo(widget_.font()).family().toStdString(); }
  void SetFontName(const std::string& face) override {
    QFont font = widget_.font();
    font.setFamilies({QString::fromStdString(face)});
    widget_.setFont(font);
  }

 private:
  QWidget& widget_;
};

}  // namespace songvane::qt
