// The demo player's window: the Player widget on a form with transport buttons, a
// position slider, the song's figures, the instrument list, the play list and a log
// of the control's events.
#pragma once

#include <QMainWindow>

#include "songvane/qt/player_widget.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSlider;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow();
  ~MainWindow() override;

  songvane::qt::PlayerWidget& Player() { return *player_; }
  // Fills the play list with the files and loads the first.
  void OpenFiles(const QStringList& files);
  // A file handed over by a later start: loaded through the Helper's load request.
  void RequestLoad(const QString& file);
  // Output without sound for this run (not saved).
  void UseSilentOutput();
  // Also writes every logged event to standard output.
  void PrintEvents(bool on) { printEvents_ = on; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  void BuildForm();
  void ConnectEvents();
  void Log(const QString& event, const QString& detail = QString());
  void RefreshSong();
  void RefreshPlayList();
  void RefreshOptions();
  void ShowFigures();
  void LoadFromPlayList(int index);
  void SaveOptions();

  songvane::qt::PlayerWidget* player_;
  QLabel* title_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* figures_ = nullptr;
  QSlider* position_ = nullptr;
  QListWidget* instruments_ = nullptr;
  QListWidget* playList_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QCheckBox* logRows_ = nullptr;
  QList<QPair<QAction*, QString>> optionActions_;
  bool printEvents_ = false;
};
