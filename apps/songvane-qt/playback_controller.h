// Plays the play list through the Player widgets: a songvane::Sequencer over the two
// widgets' Players walks the list (repeat, shuffle, skipping and marking files that do
// not load, gapless joins and crossfades in the engine); this object keeps the list's
// model and the Sequencer in step and gives the time, the volume and the state in the
// units a desktop player shows (milliseconds of what is heard, volume 0..1). The
// window, the keyboard and the desktop's media controls all drive playback through
// this one object.
//
// Threading: the GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "play_queue.h"
#include "songvane/qt/player_widget.h"
#include "songvane/sequencer.h"

namespace songvane_qt {

class PlaybackController : public QObject, private songvane::SequencerEvents {
  Q_OBJECT

 public:
  enum class Status { Stopped, Playing, Paused };

  PlaybackController(songvane::qt::PlayerWidget& player, PlayQueue& queue,
                     QObject* parent = nullptr);
  ~PlaybackController() override;

  Status CurrentStatus() const;
  PlayQueue& Queue() { return queue_; }

  // Loads the entry and plays it, from its start. An entry that does not load is
  // marked and the next one that does plays instead (the message is reported once,
  // through loadFailed).
  void PlayRow(int row);
  // Whether Next and Previous would move (a desktop client's buttons).
  bool HasNext() const;
  bool HasPrevious() const;
  void Next();      // the next entry (under repeat and shuffle); nothing at the end
  void Previous();  // back to the start when more than 3 s were heard, else the entry before
  void Play();      // resumes where it was paused; plays the current (or first) entry
  void Pause();
  void PlayPause();
  // Stops with the fade-out of the settings, which runs on a timer: the window and the
  // desktop's controls answer meanwhile, and the status is Stopped at once. Any other
  // command (a second Stop too) ends the fade at once.
  void Stop();
  // For quitting: pauses at once, without a fade-out, so that the window closes without
  // waiting and the time heard is what is saved.
  void HaltForQuit();

  // Time of the current song in ms: what is heard now, and its duration (0 when none).
  qint64 PositionMs() const;
  qint64 DurationMs() const;
  // Moves within the current song, clamped to it.
  void SeekMs(qint64 ms);
  void SeekBy(qint64 deltaMs) { SeekMs(PositionMs() + deltaMs); }

  double Volume() const { return volume_; }  // 0..1
  void SetVolume(double volume);

  // The song of the current entry: title (the file name when the module has none),
  // artist, file, and the id of its entry (0: none loaded).
  QString Title() const;
  QString Artist() const;
  QString FilePath() const;
  quint64 TrackId() const { return trackId_; }

  // Loads the entry as a restart left it: playing, or paused at `positionMs`. An
  // entry that does not load is marked, and nothing else starts.
  void Restore(int row, qint64 positionMs, bool play);

  // A message the control showed while loading (it replaces the generic one).
  void NoteControlMessage(const QString& text);

  // The second Player primes the next song while one plays: the songs join with no gap,
  // or, with a cross-fade of `ms` > 0, the next one comes in `ms` before the current
  // one ends with equal-power gains (not with repeat one). The factory makes the
  // second Player before the first song plays.
  void SetSpareFactory(std::function<songvane::qt::PlayerWidget*()> factory) {
    spareFactory_ = std::move(factory);
  }
  void SetCrossfadeMs(int ms);
  int CrossfadeMs() const { return crossfadeMs_; }
  bool Fading() const;
  // The Player of the current song (the other one after a cross-fade).
  songvane::qt::PlayerWidget& Active() { return *player_; }

 signals:
  void statusChanged();
  void trackChanged();  // another song (or none) is loaded; its title or length is known
  void volumeChanged();
  void seeked(qint64 positionMs);  // the time jumped (a seek, or the song started again)
  void loadFailed(const QString& file, const QString& message);
  void songStarted(const QString& file);                   // a file loaded and began to play
  void activeChanged(songvane::qt::PlayerWidget* player);  // after a cross-fade began

 private:
  // SequencerEvents
  void SongChanged(int32_t index) override;
  void SongSkipped(int32_t index, const std::string& path, const std::string& reason) override;
  void Finished() override;
  bool Prepare(songvane::Player& player, int32_t index, std::string& reason) override;

  // Plays `row` once its file was read and timed on a thread of loads_ (Player::Prepare):
  // the Sequencer's load then takes it at once. A newer request wins.
  void JumpPrepared(quint64 id, quint64 ticket);
  songvane::Sequencer& Sequence();  // made on first use, with the second Player
  static std::vector<std::string> ToStd(const QStringList& paths);
  void SyncEntries();
  void SyncModes();
  songvane::qt::PlayerWidget* WidgetOf(const songvane::Player& player) const;
  void NoteStatus();
  void ApplyVolume();
  void ApplyVolumeTo(songvane::Player& player, double volume) const;
  songvane::Player* Native() const;
  void ConnectPlayer(songvane::qt::PlayerWidget* widget);
  void StopFadeStep();
  void FinishStop();

  songvane::qt::PlayerWidget* first_;             // the window's Player
  songvane::qt::PlayerWidget* second_ = nullptr;  // primes the next song
  songvane::qt::PlayerWidget* player_;            // the one that plays the current song
  std::function<songvane::qt::PlayerWidget*()> spareFactory_;
  std::unique_ptr<songvane::Sequencer> sequencer_;
  int crossfadeMs_ = 0;
  QTimer stopFade_;  // while a Stop fades out
  QElapsedTimer stopClock_;
  int stopFadeMs_ = 0;
  bool stopping_ = false;  // from Stop until the control has stopped
  PlayQueue& queue_;
  double volume_ = 1.0;
  quint64 trackId_ = 0;
  Status lastStatus_ = Status::Stopped;
  QString controlMessage_;  // the control's last message, for the next skipped file
  quint64 loadTicket_ = 0;  // the latest PlayRow; an older one's answer is dropped
  // Last member: destroyed first, it waits for a file being read.
  QThreadPool loads_;
};

}  // namespace songvane_qt
