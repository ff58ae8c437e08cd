/*
 * Keeps the last levels it was given and paints them as vertical bars over a darker track.
 * SetLevels stores new values and asks for a repaint when something differs, and paintEvent works
 * from the stored values and the current size.
 */
#include "level_meters.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

namespace songvane_qt {

LevelMeters::LevelMeters(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("levelMeters"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Channel levels"));
}

void LevelMeters::SetLevels(const QVector<float>& channels, float left, float right) {
  if (channels == channels_ && left == left_ && right == right_) return;
  channels_ = channels;
  left_ = left;
  right_ = right;
  update();
}

void LevelMeters::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = rect().adjusted(1, 1, -1, -1);
  const int bars = channels_.size() + 2;
  const double gap = 2;
  const double masterGap = 6;  // sets the two master bars apart
  // Bars no wider than a thumb, from the left: a song of few channels looks like one.
  const double width = std::clamp((area.width() - masterGap - gap * (bars - 1)) / bars, 2.0, 28.0);
  // The gradient spans the full height of the area, not the filled part, so a low level stays
  // green and red shows up near the top.
  QLinearGradient gradient(0, area.bottom(), 0, area.top());
  gradient.setColorAt(0.0, QColor(40, 170, 60));
  gradient.setColorAt(0.7, QColor(220, 200, 40));
  gradient.setColorAt(1.0, QColor(220, 50, 40));
  auto bar = [&](int index, float level, double extra) {
    const double x = area.left() + index * (width + gap) + extra;
    const double height = area.height() * std::clamp(level, 0.0f, 1.0f);
    painter.fillRect(QRectF(x, area.top(), width, area.height()),
                     palette().color(QPalette::Base).darker(130));
    // QRect::bottom() is top + height - 1, so 1 is added to end the fill where the track ends.
    painter.fillRect(QRectF(x, area.bottom() + 1 - height, width, height), gradient);
  };
  for (int i = 0; i < channels_.size(); ++i) bar(i, channels_.at(i), 0);
  bar(channels_.size(), left_, masterGap);
  bar(channels_.size() + 1, right_, masterGap);
}

}  // namespace songvane_qt
