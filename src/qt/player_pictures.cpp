/*
 * Paints both pictures from the same note shape, which DrawNotes scales to the box it is given.
 * Each call paints a fresh pixmap, so a running GUI application is needed.
 */
#include "songvane/qt/player_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace songvane::qt {

namespace {

// A beamed pair of eighth notes over a short wave: music, and something that plays.
void DrawNotes(QPainter& painter, const QRectF& box, const QColor& ink) {
  const qreal w = box.width();
  const qreal h = box.height();
  // Maps fractions of the box to picture coordinates. In the design picture's box (7, 4, 25, 25),
  // at(0.32, 0.70) is 7 + 8 = 15 across and 4 + 17.5 = 21.5 down.
  auto at = [&](qreal fx, qreal fy) { return QPointF(box.left() + fx * w, box.top() + fy * h); };
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  const qreal headW = 0.24 * w;
  const qreal headH = 0.17 * h;
  painter.drawEllipse(QRectF(at(0.10, 0.62), QSizeF(headW, headH)));
  painter.drawEllipse(QRectF(at(0.56, 0.54), QSizeF(headW, headH)));
  // The lower limit keeps the stems visible in the small icon: 0.07 * 12 is 0.84 and becomes 1.0,
  // while the 25 wide box gives 1.75.
  QPen stem(ink, qMax<qreal>(1.0, 0.07 * w));
  stem.setCapStyle(Qt::FlatCap);
  painter.setPen(stem);
  painter.drawLine(at(0.32, 0.70), at(0.32, 0.12));
  painter.drawLine(at(0.78, 0.62), at(0.78, 0.04));
  QPen beam(ink, qMax<qreal>(1.5, 0.12 * h));
  beam.setCapStyle(Qt::FlatCap);
  painter.setPen(beam);
  painter.drawLine(at(0.32, 0.16), at(0.78, 0.08));
}

}  // namespace

QPixmap DesignPicture() {
  QPixmap picture(kDesignPictureSize);
  picture.fill(kDesignBackground);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor gold(240, 200, 96);
  DrawNotes(painter, QRectF(7, 4, 25, 25), gold);
  // A wave along the bottom: the sound the notes become.
  QPainterPath wave;
  wave.moveTo(5, 35);
  // The sine starts at 0, so the first point meets moveTo(5, 35). The wave swings 3 pixels either
  // way, between 32 and 38, inside the height of 41.
  for (int x = 5; x <= 34; ++x) wave.lineTo(x, 35 - 3.0 * std::sin((x - 5) * 0.55));
  painter.setPen(QPen(QColor(255, 128, 96), 1.4));
  // DrawNotes leaves its ink brush set, which would fill the wave as a shape.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(wave);
  return picture;
}

QPixmap ToolboxPicture() {
  QPixmap picture(kToolboxIconSize);
  picture.fill(kDesignBackground);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawNotes(painter, QRectF(2, 1, 12, 13), QColor(240, 200, 96));
  return picture;
}

QIcon ToolboxIcon() { return QIcon(ToolboxPicture()); }

}  // namespace songvane::qt
