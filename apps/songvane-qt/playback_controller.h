// Plays the play list through the Player widget: loads an entry, goes on to the next
// one when a song comes round to its start, skips (and marks) files that do not load,
// and gives the time, the volume and the state in the units a desktop player shows
// (milliseconds of what is heard, volume 0..1). The window, the keyboard and the
// desktop's media controls all drive playback through this one object.
//
// Threading: the GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <functional>

#include "play_queue.h"
#include "songvane/qt/player_widget.h"

namespace songvane_qt {

class PlaybackController : public QObject {
  Q_OBJECT

 public:
  enum class Status { Stopped, Playing, Paused };

  PlaybackController(songvane::qt::PlayerWidget& player, PlayQueue& queue,
                     QObject* parent = nullptr);

  Status CurrentStatus() const;
  PlayQueue& Queue() { return queue_; }

  // Loads the entry and plays it, from its start. An entry that does not load is
  // marked and the next one that does plays instead (the message is reported once,
  // through loadFailed).
  void PlayRow(int row);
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

  // Cross-fade: with `ms` > 0 the next song starts on a second Player `ms` before the
  // current one ends and fades in while the current one fades out (not with repeat
  // one, nor for songs shorter than two fades). 0, the default, plays them one after
  // the other. The factory makes the second Player when first needed.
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
  bool LoadRow(int row);
  // Loads `row`, or the next one that loads, and plays it: each file is read on a
  // thread of loads_ first (Player::Prepare), then loaded here at once.
  void LoadAndSkip(int row);
  void PrepareThenLoad(int row, int tries);
  void LoadPrepared(quint64 id, int tries, quint64 ticket);
  void OnSongEnded();
  void NoteStatus();
  void ApplyVolume();
  songvane::Player* Native() const;
  void ConnectPlayer(songvane::qt::PlayerWidget* widget);
  void UpdateWatch();
  void WatchForFade();
  void SetVolumes(double progress);
  void FadeStep();
  void EndFade();
  void StopFadeStep();
  void FinishStop();

  songvane::qt::PlayerWidget* player_;              // the one that plays the current song
  songvane::qt::PlayerWidget* spare_ = nullptr;     // the other, for a cross-fade
  songvane::qt::PlayerWidget* fadeFrom_ = nullptr;  // fading out now
  std::function<songvane::qt::PlayerWidget*()> spareFactory_;
  int crossfadeMs_ = 0;
  bool fadeLoading_ = false;
  QTimer watch_;  // while playing with cross-fade on: is the end near?
  QTimer fade_;   // while fading
  QElapsedTimer fadeClock_;
  QTimer stopFade_;  // while a Stop fades out
  QElapsedTimer stopClock_;
  int stopFadeMs_ = 0;
  bool stopping_ = false;  // from Stop until the control has stopped
  PlayQueue& queue_;
  double volume_ = 1.0;
  quint64 trackId_ = 0;
  Status lastStatus_ = Status::Stopped;
  bool loading_ = false;
  quint64 loadTicket_ = 0;  // the latest LoadAndSkip; an older one's answer is dropped
  QString controlMessage_;
  // Last member: destroyed first, it waits for a file being read.
  QThreadPool loads_;
};

}  // namespace songvane_qt
