// The Player control as a Qt widget. Place it on a form (or in Designer), set its five
// options, connect to its seventeen events and call its commands; the widget stays
// invisible while the program runs. In Designer it shows the control's 39 x 41
// picture and keeps that size.
//
// Names are the control's own: commands are slots (Load, Play, StopPlay, ...), the
// module figures and options are properties (Title, CurrentPosition, AutoPlay, ...),
// the events are signals (BeforeLoad ... RowChange). The options' setters follow the
// name uic gives them (setAutoPlay), so forms built from Designer compile. PositionChange,
// PatternChange and RowChange pass the control's own value by reference: a handler connected
// directly may change it, and the control keeps what it wrote.
//
// The options set on the widget before the event loop first runs (or before the first
// command, whichever comes first) are the saved options it is restored from, as a
// form built in Designer sets them; events raised while it restores are dropped, as a
// container ignores them then. Until then the options read back what was set.
//
// Failures: slots never throw. A command that fails emits Failed with the error's
// number, source and description and returns its failure value (false, or nothing).
// Hosts that want the exceptions call the native Player (player()).
//
// Threading: the GUI thread only, like every widget.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

#include "songvane/export.h"
#include "songvane/player.h"
#include "songvane/qt/property_bags.h"

namespace songvane::qt {

class QtSite;

class SONGVANE_API PlayerWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool DisplayInitFailure READ DisplayInitFailure WRITE setDisplayInitFailure NOTIFY
                 DisplayInitFailureChanged DESIGNABLE true STORED true)
  Q_PROPERTY(bool DisplayLoadFailure READ DisplayLoadFailure WRITE setDisplayLoadFailure NOTIFY
                 DisplayLoadFailureChanged DESIGNABLE true STORED true)
  Q_PROPERTY(bool AllowMultiOpen READ AllowMultiOpen WRITE setAllowMultiOpen NOTIFY
                 AllowMultiOpenChanged DESIGNABLE true STORED true)
  Q_PROPERTY(bool UnloadEngineOnClose READ UnloadEngineOnClose WRITE setUnloadEngineOnClose NOTIFY
                 UnloadEngineOnCloseChanged DESIGNABLE true STORED true)
  Q_PROPERTY(bool AutoPlay READ AutoPlay WRITE setAutoPlay NOTIFY AutoPlayChanged
                 DESIGNABLE true STORED true)
  Q_PROPERTY(QString Title READ Title DESIGNABLE false STORED false)
  Q_PROPERTY(int Length READ Length DESIGNABLE false STORED false)
  Q_PROPERTY(int Patterns READ Patterns DESIGNABLE false STORED false)
  Q_PROPERTY(int Channels READ Channels DESIGNABLE false STORED false)
  Q_PROPERTY(QString FileName READ FileName DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentPosition READ CurrentPosition DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentPattern READ CurrentPattern DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentRow READ CurrentRow DESIGNABLE false STORED false)
  Q_PROPERTY(QStringList Instruments READ InstrumentNames DESIGNABLE false STORED false)
  Q_PROPERTY(QStringList FileList READ FileListItems DESIGNABLE false STORED false)

 public:
  enum class Mode { Run, Design };

  // Run mode with the Qt companions (registered into the global registry where a
  // class is still missing).
  explicit PlayerWidget(QWidget* parent = nullptr);
  // Design mode creates no Player: it only keeps the options and shows the picture.
  // Run mode creates the Player with the companions of `registry`.
  PlayerWidget(Mode mode, QWidget* parent, const ComponentRegistry& registry);
  ~PlayerWidget() override;

  bool DesignMode() const { return mode_ == Mode::Design; }
  // The native control (run mode only; nullptr in design mode). Restores first.
  Player* player();
  QtSite& site() { return *site_; }

  // Restores from a saved bag (events frozen meanwhile) and saves to one.
  void ReadProperties(PropertyBag& bag);
  void WriteProperties(PropertyBag& bag);

  bool DisplayInitFailure() const;
  bool DisplayLoadFailure() const;
  bool AllowMultiOpen() const;
  bool UnloadEngineOnClose() const;
  bool AutoPlay() const;
  QString Title() const;
  int Length() const;
  int Patterns() const;
  int Channels() const;
  QString FileName() const;
  int CurrentPosition() const;
  int CurrentPattern() const;
  int CurrentRow() const;
  QStringList InstrumentNames() const;
  QStringList FileListItems() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  void setVisible(bool visible) override;

 public slots:
  void setDisplayInitFailure(bool value);
  void setDisplayLoadFailure(bool value);
  void setAllowMultiOpen(bool value);
  void setUnloadEngineOnClose(bool value);
  void setAutoPlay(bool value);

  void About();
  bool Load(const QString& FileName);
  void CloseModule();
  void Play();
  void StopPlay();
  void Pause();
  void FastForward(int Amount = 1);
  void Rewind(int Amount = 1);
  void SetPosition(int NewPosition);
  bool ShowLoad(int hWnd_To_Lock = 0);
  void ShowConfig(int Config);
  void ShowHelp(int Help);
  bool Delete();
  bool Copy();
  bool Move();
  bool Rename();

 signals:
  void BeforeLoad();
  void AfterLoad();
  void BeforePlay();
  void AfterPlay();
  void BeforeStop();
  void AfterStop();
  void BeforePause();
  void AfterPause();
  void BeforeClose();
  void AfterClose();
  void BeforeFadeout();
  void AfterFadeout();
  void ModuleRestart();
  void InitFailed();
  void PositionChange(int& Position);
  void PatternChange(int& Pattern);
  void RowChange(int& Row);

  // A command failed with this error.
  void Failed(int Number, const QString& Source, const QString& Description);
  // The persisted option with that key was written (every write, same value or not).
  void PropertyChanged(const QString& Name);
  void DisplayInitFailureChanged();
  void DisplayLoadFailureChanged();
  void AllowMultiOpenChanged();
  void UnloadEngineOnCloseChanged();
  void AutoPlayChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class Sink;

  void EnsureRestored();
  bool Option(const char* name, bool (Player::*get)() const) const;
  void SetOption(const char* name, bool value, void (Player::*set)(bool));
  // Runs a command of the Player, turning a failure into Failed and the command's
  // failure value (false, or nothing).
  template <class Command>
  auto Guarded(Command command) -> decltype(command());
  void OnPropertyChanged(const QString& name);

  Mode mode_;
  std::shared_ptr<QtSite> site_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Player> player_;
  MemoryPropertyBag pending_;  // options set before restoring, and all of them in design mode
  bool restored_ = false;
};

}  // namespace songvane::qt
