// The desktop player's window: what plays now (title, artist, time and a seek slider,
// volume, subsong, level meters), the play list, and tabs with the instruments, the
// song's message and a log of the control's events. The Player widget lives on it,
// invisible, and does the playing; the play list, the keyboard and the desktop's
// media controls drive it through one PlaybackController.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "desktop_presence.h"
#include "folder_scan.h"
#include "play_queue.h"
#include "playback_controller.h"
#include "song_probe.h"
#include "songvane/companions.h"
#include "songvane/qt/player_widget.h"
#include "state_store.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class QTimer;
class QTreeView;

namespace songvane_qt {

class LevelMeters;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Options {
    bool keepState = true;  // restore and save the play list (the state file)
    QString statePath;      // empty: StateFilePath()
  };
  MainWindow();
  explicit MainWindow(Options options);
  ~MainWindow() override;

  // The Player of the current song (after a cross-fade, the second one).
  songvane::qt::PlayerWidget& Player() { return *player_; }
  PlayQueue& Queue() { return queue_; }
  PlaybackController& Controller() { return *controller_; }
  QTreeView* PlayListView() { return playList_; }

  // Adds files and folders (searched for module files) at the end of the play list,
  // each file once: one already in the list is not added again. `playFirst` plays the
  // first file (its entry, new or not). Folders are searched on a thread of their own
  // (the status bar shows how far, with a button that stops it): their files are added
  // when the search ends.
  void AddFiles(const QStringList& paths, bool playFirst);
  FolderScan& Scan() { return scan_; }
  DesktopPresence& Presence() { return *presence_; }
  // The play list, song and time of the last run (nothing when keepState is off).
  void RestoreState();
  void SaveState();
  // Output without sound for this run (not saved).
  void UseSilentOutput();
  // Also writes every logged event to standard output.
  void PrintEvents(bool on) { printEvents_ = on; }
  // The last message shown in the status bar (for tests and the log).
  QString LastStatusMessage() const { return lastStatus_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The actions that the transport toolbar and the window-wide shortcuts share with the menus.
  struct MenuActions {
    QAction* open = nullptr;
    QAction* stop = nullptr;
    QAction* previous = nullptr;
    QAction* next = nullptr;
    QAction* back = nullptr;
    QAction* forward = nullptr;
    QAction* remove = nullptr;
  };

  void BuildForm();
  QLayout* BuildSongRow();
  QLayout* BuildTimeRow();
  QLayout* BuildControlsRow();
  QWidget* BuildPlayListBox();
  QWidget* BuildSongTabs();
  void BuildScanProgress();
  void BuildMenus();
  void BuildFileMenu(MenuActions& actions);
  void BuildPlayMenu(MenuActions& actions);
  void BuildRepeatMenu(QMenu* play);
  void BuildListMenu(MenuActions& actions);
  void BuildSettingsMenu();
  void BuildHelpMenu();
  void BuildTransportBar(const MenuActions& actions);
  void ConnectEvents();
  void ConnectController();
  void ConnectQueue();
  void ConnectPlayer(songvane::qt::PlayerWidget* widget);
  void SetCrossfade(int ms);
  void Log(const QString& event, const QString& detail = QString());
  void ShowStatus(const QString& text);
  void RefreshSong();
  void RefreshTime();
  void RefreshLevels();
  void RefreshOptions();
  void RefreshModes();
  void RefreshRecent();
  void ShowFigures();
  void SaveOptions();
  void OpenFilesDialog();
  void AddFolderDialog();
  void RemoveSelected();
  void ChangeVolume(int steps);
  void AfterFileCommand(const QString& oldPath);
  void ProbeNewRows(int first, int last);
  // Adds those of `files` not in the list yet at `row` (-1: the end); plays the first
  // given when `playFirst`, or, for a drop on an idle player, the first added.
  void InsertFiles(const QStringList& files, int row, bool playFirst, bool dropped);
  void DropPaths(const QStringList& paths, int row);

  Options options_;
  songvane::qt::PlayerWidget* player_;
  PlayQueue queue_;
  PlaybackController* controller_;
  SongProbe probe_;
  DesktopPresence* presence_ = nullptr;
  FolderScan scan_;
  QLabel* scanText_ = nullptr;
  QPushButton* scanStop_ = nullptr;
  SavedState state_;

  QLabel* title_ = nullptr;
  QLabel* artist_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* figures_ = nullptr;
  QLabel* elapsed_ = nullptr;
  QLabel* total_ = nullptr;
  QSlider* seek_ = nullptr;
  QSlider* volume_ = nullptr;
  QLabel* volumeText_ = nullptr;
  QComboBox* subsongs_ = nullptr;
  LevelMeters* levels_ = nullptr;
  QTreeView* playList_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QListWidget* instruments_ = nullptr;
  QPlainTextEdit* message_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QCheckBox* logRows_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QMenu* repeatMenu_ = nullptr;
  QAction* playPause_ = nullptr;
  QAction* shuffle_ = nullptr;
  QActionGroup* repeat_ = nullptr;
  QActionGroup* crossfade_ = nullptr;
  QTimer* tick_ = nullptr;
  QList<QPair<QAction*, QString>> optionActions_;
  QString lastStatus_;
  bool printEvents_ = false;
  bool silent_ = false;
};

}  // namespace songvane_qt
