// Level meters: one bar a channel (and the two master bars at the right), 0..1 each,
// drawn green to red. The window feeds them from the Player's levels.
#pragma once

#include <QVector>
#include <QWidget>

namespace songvane_qt {

class LevelMeters : public QWidget {
  Q_OBJECT

 public:
  explicit LevelMeters(QWidget* parent = nullptr);

  void SetLevels(const QVector<float>& channels, float left, float right);
  const QVector<float>& ChannelLevels() const { return channels_; }

  QSize sizeHint() const override { return {320, 48}; }
  QSize minimumSizeHint() const override { return {64, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVector<float> channels_;
  float left_ = 0;
  float right_ = 0;
};

}  // namespace songvane_qt
