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

#include <QList>
#include <QStringList>
#include <QTimer>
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
  // Module figures: ModuleChanged tells of a load, a close, a move or rename of the
  // file and a change of subsong.
  Q_PROPERTY(QString Title READ Title NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(int Length READ Length NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(int Patterns READ Patterns NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(int Channels READ Channels NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(QString FileName READ FileName NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentPosition READ CurrentPosition NOTIFY CurrentPositionChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentPattern READ CurrentPattern NOTIFY CurrentPatternChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentRow READ CurrentRow NOTIFY CurrentRowChanged DESIGNABLE false STORED false)
  Q_PROPERTY(QStringList Instruments READ InstrumentNames NOTIFY ModuleChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(
      QStringList FileList READ FileListItems NOTIFY FileListChanged DESIGNABLE false STORED false)
  // State.
  Q_PROPERTY(bool IsLoaded READ IsLoaded NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(bool IsPlaying READ IsPlaying NOTIFY PlayStateChanged DESIGNABLE false STORED false)
  // Paused now (the native IsPaused stays set through a Play after a Pause).
  Q_PROPERTY(bool IsPaused READ IsPaused NOTIFY PlayStateChanged DESIGNABLE false STORED false)
  // songvane::PlayState as a number: 0 stopped, 1 playing, 2 paused now.
  Q_PROPERTY(int State READ State NOTIFY PlayStateChanged DESIGNABLE false STORED false)
  Q_PROPERTY(
      int CurrentLoop READ CurrentLoop NOTIFY CurrentLoopChanged DESIGNABLE false STORED false)
  // Time (ms; ElapsedMs is what is heard, told about every 50 ms while playing).
  Q_PROPERTY(qint64 DurationMs READ DurationMs NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(qint64 ElapsedMs READ ElapsedMs WRITE SeekMs NOTIFY ElapsedMsChanged
                 DESIGNABLE false STORED false)
  // Subsongs.
  Q_PROPERTY(int SubsongCount READ SubsongCount NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(
      QStringList SubsongNames READ SubsongNames NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(int CurrentSubsong READ CurrentSubsong WRITE setCurrentSubsong NOTIFY
                 CurrentSubsongChanged DESIGNABLE false STORED false)
  // Song text.
  Q_PROPERTY(QString Artist READ Artist NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(QString Message READ Message NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(QString FormatName READ FormatName NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(
      QString TrackerName READ TrackerName NOTIFY ModuleChanged DESIGNABLE false STORED false)
  Q_PROPERTY(
      QStringList SampleNames READ SampleNames NOTIFY ModuleChanged DESIGNABLE false STORED false)
  // Levels as heard, 0..1 (told with ElapsedMs while playing, and once when it stops).
  Q_PROPERTY(QList<qreal> ChannelLevels READ ChannelLevels NOTIFY LevelsChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(
      qreal MasterLevelLeft READ MasterLevelLeft NOTIFY LevelsChanged DESIGNABLE false STORED false)
  Q_PROPERTY(qreal MasterLevelRight READ MasterLevelRight NOTIFY LevelsChanged
                 DESIGNABLE false STORED false)
  // Play controls (not saved).
  Q_PROPERTY(qreal TempoFactor READ TempoFactor WRITE setTempoFactor NOTIFY TempoFactorChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(qreal PitchFactor READ PitchFactor WRITE setPitchFactor NOTIFY PitchFactorChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(int MusicVolume READ MusicVolume WRITE setMusicVolume NOTIFY MusicVolumeChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(int FadeoutTimeMs READ FadeoutTimeMs WRITE setFadeoutTimeMs NOTIFY FadeoutTimeMsChanged
                 DESIGNABLE false STORED false)
  Q_PROPERTY(QList<int> MutedChannels READ MutedChannels WRITE setMutedChannels NOTIFY
                 ChannelControlsChanged DESIGNABLE false STORED false)
  Q_PROPERTY(QList<int> SoloChannels READ SoloChannels WRITE setSoloChannels NOTIFY
                 ChannelControlsChanged DESIGNABLE false STORED false)

 public:
  enum class Mode { Run, Design };

  // Run mode with the Qt companions (registered into the global registry where a
  // class is still missing).
  explicit PlayerWidget(QWidget* parent = nullptr);
  // Design mode creates no Player: it only keeps the options and shows the picture.
  // Run mode creates the Player with the companions of `registry`.
  PlayerWidget(Mode mode, QWidget* parent, const ComponentRegistry& registry);
  ~PlayerWidget() override;

  bool DesignMode() const;
  // The native control (run mode only; nullptr in design mode). Restores first.
  Player* player();
  QtSite& site();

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

  bool IsLoaded() const;
  bool IsPlaying() const;
  bool IsPaused() const;
  int State() const;
  int CurrentLoop() const;
  qint64 DurationMs() const;
  qint64 ElapsedMs() const;
  int SubsongCount() const;
  QStringList SubsongNames() const;
  int CurrentSubsong() const;
  QString Artist() const;
  QString Message() const;
  QString FormatName() const;
  QString TrackerName() const;
  QStringList SampleNames() const;
  QList<qreal> ChannelLevels() const;
  qreal MasterLevelLeft() const;
  qreal MasterLevelRight() const;
  qreal TempoFactor() const;
  qreal PitchFactor() const;
  int MusicVolume() const;
  int FadeoutTimeMs() const;
  QList<int> MutedChannels() const;
  QList<int> SoloChannels() const;
  Q_INVOKABLE bool ChannelMuted(int channel) const;
  Q_INVOKABLE bool ChannelSolo(int channel) const;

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
  // Player::Resume: paused now, on from the sample heard last; stopped, as Play.
  void Resume();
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

  // Beyond the control's commands (failures become Failed, as above).
  void SeekMs(qint64 ms);
  void setCurrentSubsong(int index);
  void setTempoFactor(qreal factor);
  void setPitchFactor(qreal factor);
  void setMusicVolume(int volume);
  void setFadeoutTimeMs(int ms);
  void setChannelMuted(int channel, bool muted);
  void setChannelSolo(int channel, bool solo);
  void setMutedChannels(const QList<int>& channels);  // these muted, the others not
  void setSoloChannels(const QList<int>& channels);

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

  // Change notices of the readable properties (see each property).
  void ModuleChanged();
  void FileListChanged();
  void CurrentPositionChanged();
  void CurrentPatternChanged();
  void CurrentRowChanged();
  void CurrentLoopChanged();
  void PlayStateChanged();
  void ElapsedMsChanged();
  void LevelsChanged();
  void CurrentSubsongChanged();
  void TempoFactorChanged();
  void PitchFactorChanged();
  void MusicVolumeChanged();
  void FadeoutTimeMsChanged();
  void ChannelControlsChanged();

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
  // Emits the change notice of each state that differs from what was last told:
  // the play state (cheap, on every event and tick) and the rest (after commands and
  // loads). `moduleChanged` tells ModuleChanged even when the figures look alike.
  void NotifyPlayState();
  void NotifyModule(bool moduleChanged = false);
  void SetChannelList(const QList<int>& channels, void (Player::*set)(int32_t, bool));

  // The widget's state, behind one pointer: what it holds can change without changing
  // the size or layout of a PlayerWidget, so libsongvane-qt keeps its ABI.
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace songvane::qt
