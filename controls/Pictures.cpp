/*
 * Draws the library's flag and button pictures in code with QPainter, each returned as a new
 * QPixmap. FlagPicture picks an orientation and three stripe colours for each language code and
 * hands them to Tricolour, which fills the stripes and frames them. The button pictures draw a
 * cross or a tick on a transparent field.
 */
#include "controls/Pictures.h"

#include <QPainter>
#include <QPen>

namespace calvora {
namespace {

constexpr int kFlagWidth = 24;
constexpr int kFlagHeight = 19;

QPixmap Tricolour(bool vertical, QColor a, QColor b, QColor c) {
  QPixmap pixmap(kFlagWidth, kFlagHeight);
  QPainter p(&pixmap);
  const QColor stripes[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    if (vertical) {
      int x0 = i * kFlagWidth / 3, x1 = (i + 1) * kFlagWidth / 3;
      p.fillRect(x0, 0, x1 - x0, kFlagHeight, stripes[i]);
    } else {
      // The stripe bounds come from integer division, so the stripes meet with no gap: for the
      // height of 19 the bands are rows 0–5, 6–11 and 12–18, the last one a row taller.
      int y0 = i * kFlagHeight / 3, y1 = (i + 1) * kFlagHeight / 3;
      p.fillRect(0, y0, kFlagWidth, y1 - y0, stripes[i]);
    }
  }
  p.setPen(QColor(90, 90, 90));
  // The rectangle is inset by one so that the one-pixel outline falls on the last column and row,
  // not outside the pixmap.
  p.drawRect(0, 0, kFlagWidth - 1, kFlagHeight - 1);
  return pixmap;
}

}  // namespace

QPixmap FlagPicture(char code) {
  const QColor white(255, 255, 255);
  switch (code) {
    case '0':
      return Tricolour(true, QColor(0, 146, 70), white, QColor(206, 43, 55));
    case '1':
      return Tricolour(false, QColor(0, 0, 0), QColor(221, 0, 0), QColor(255, 206, 0));
    case '2':
      return Tricolour(false, QColor(0, 90, 170), white, QColor(0, 140, 60));
    case '3':
      return Tricolour(true, QColor(0, 35, 149), white, QColor(237, 41, 57));
    default: {
      QPixmap pixmap(kFlagWidth, kFlagHeight);
      pixmap.fill(QColor(192, 192, 192));
      return pixmap;
    }
  }
}

QPixmap CancelPicture() {
  QPixmap pixmap(18, 18);
  // A new QPixmap's content is undefined, so it is cleared to transparent before the cross is
  // drawn.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(200, 30, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(4, 4, 14, 14);
  p.drawLine(14, 4, 4, 14);
  return pixmap;
}

QPixmap ConfirmPicture() {
  QPixmap pixmap(18, 18);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 140, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QPoint tick[3] = {QPoint(3, 9), QPoint(7, 13), QPoint(15, 4)};
  p.drawPolyline(tick, 3);
  return pixmap;
}

}  // namespace calvora
