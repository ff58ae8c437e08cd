// Helpers for the Qt tests: a driver that answers modal dialogs as they open, a
// private settings folder with silent output, and module files from our generator.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

#include "fixtures/module_writer.h"

namespace songvane::qttest {

// Answers modal dialogs in order: each step names the object name of the dialog it
// expects on top and what to do with it. A step runs from the event loop (never from
// inside the previous step), so a step may open further modal dialogs.
class ModalDriver : public QObject {
 public:
  using Action = std::function<void(QWidget* dialog)>;

  ModalDriver() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ModalDriver::Poll);
    timer_.start();
  }
  ~ModalDriver() override { timer_.stop(); }

  ModalDriver& Then(const QString& objectName, Action action) {
    steps_.push_back({objectName, std::move(action)});
    return *this;
  }
  bool Done() const { return steps_.empty() && !pending_; }
  // What the driver saw on top when it gave up (empty unless something was left).
  QString Unanswered() const { return unanswered_; }

 private:
  struct Step {
    QString objectName;
    Action action;
  };

  void Poll() {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = QApplication::activePopupWidget();
    if (pending_ || steps_.empty()) {
      ++idle_;
      return;
    }
    if (top && top->isVisible() && top->objectName() == steps_.front().objectName) {
      idle_ = 0;
      Step step = std::move(steps_.front());
      steps_.pop_front();
      pending_ = true;
      QPointer<QWidget> target(top);
      QMetaObject::invokeMethod(
          this,
          [this, target, step] {
            pending_ = false;
            if (target) step.action(target);
          },
          Qt::QueuedConnection);
      return;
    }
    // A guard against a hang, not a timing check: after a long wait with no matching
    // dialog, close what is open so the test can fail instead of blocking forever.
    if (++idle_ > 3000) {
      unanswered_ = top ? top->objectName() : QStringLiteral("<nothing>");
      steps_.clear();
      if (top) QMetaObject::invokeMethod(top, "reject", Qt::QueuedConnection);
    }
  }

  QTimer timer_;
  std::deque<Step> steps_;
  bool pending_ = false;
  int idle_ = 0;
  QString unanswered_;
};

template <class T>
T* Find(QWidget* dialog, const char* name) {
  return dialog->findChild<T*>(QLatin1String(name));
}

inline void Click(QWidget* dialog, const char* button) {
  auto* b = Find<QPushButton>(dialog, button);
  QVERIFY2(b, button);
  QTest::mouseClick(b, Qt::LeftButton);
}

// Replaces the text of a line edit (or an editable combo) by typing it.
inline void TypeInto(QWidget* widget, const QString& text) {
  if (auto* combo = qobject_cast<QComboBox*>(widget)) widget = combo->lineEdit();
  auto* edit = qobject_cast<QLineEdit*>(widget);
  QVERIFY(edit);
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// A settings folder of its own (XDG_CONFIG_HOME) with silent output, so nothing
// touches the user's settings and nothing needs a sound device.
class ScopedSettingsHome {
 public:
  ScopedSettingsHome() {
    old_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    QDir(dir_.path()).mkpath(QStringLiteral("songvane"));
    QFile file(SettingsPath());
    if (file.open(QIODevice::WriteOnly))
      file.write("[Playback]\nOutputMode=1\nMixRate=48000\nFadeoutTime=0\n");
  }
  ~ScopedSettingsHome() { qputenv("XDG_CONFIG_HOME", old_); }
  QString SettingsPath() const { return dir_.path() + QStringLiteral("/songvane/songvane.conf"); }

 private:
  QTemporaryDir dir_;
  QByteArray old_;
};

// A short looping XM module at `path`.
inline bool WriteModule(const QString& path, int positions = 4) {
  return fixtures::WriteShortSong(path.toStdString(), positions, 16);
}

}  // namespace songvane::qttest
