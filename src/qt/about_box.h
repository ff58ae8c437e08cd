// The about box: the control's picture, name, version and the licence notes.
#pragma once

#include <QDialog>

namespace songvane::qt {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);

  static constexpr const char* kObjectName = "songvaneAboutBox";
};

}  // namespace songvane::qt
