/*
 * Draws the program's pictures with vector painting, so nothing is loaded from disk. Icons start
 * as paint functions written for a 16 x 16 box; these are run once per icon size on a scaled
 * painter and the results gathered into one QIcon. The landscape is shared by the grid icon and
 * the mosaic, and the mosaic by the cut icon, the logo and the window icon. The arrow button and
 * the logo skip the scaling and work in real pixels. Pixmaps need the QApplication to exist first.
 */
#include "app/window/icons.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <functional>

namespace tilvex {
namespace {

using Painting = std::function<void(QPainter&)>;

// Draws `paint`, written for a 16 x 16 box, at `size` pixels square.
QPixmap Render(int size, const Painting& paint) {
  QPixmap pixmap(size, size);
  // A new pixmap's content is undefined; without this the corners around a shape could show
  // rubbish.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 16.0, size / 16.0);
  paint(painter);
  return pixmap;
}

// Runs the painting afresh at each size instead of stretching one bitmap, so edges stay sharp at
// 256 as at 16.
QIcon IconFrom(const Painting& paint) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Render(size, paint));
  return icon;
}

QPen Outline(const QColor& color) {
  // The width is in box units and grows with the icon: 0.8 pixels at 16, 1.6 at 32.
  QPen pen(color, 0.8);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A small landscape: sky, sun and a green hill, filling `area`.
void PaintLandscape(QPainter& painter, const QRectF& area) {
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor(70, 130, 220));
  sky.setColorAt(1, QColor(190, 225, 250));
  painter.fillRect(area, sky);
  // Stays in force for both sun and hill, and after the return, so callers set their own pen
  // before outlining.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 200, 40));
  // Both radii come from the width, which keeps the sun round in an area that isn't square.
  const double unit = area.width() / 16.0;
  painter.drawEllipse(QPointF(area.left() + 11.5 * unit, area.top() + area.height() * 0.3),
                      2.2 * unit, 2.2 * unit);
  QPainterPath hill;
  hill.moveTo(area.left(), area.bottom());
  hill.lineTo(area.left(), area.top() + area.height() * 0.62);
  // The curve only bends towards its control point: the crest lies about 0.52 of the way down, not
  // 0.38.
  hill.quadTo(area.left() + area.width() * 0.45, area.top() + area.height() * 0.38, area.right(),
              area.top() + area.height() * 0.7);
  hill.lineTo(area.right(), area.bottom());
  hill.closeSubpath();
  painter.setBrush(QColor(60, 160, 70));
  painter.drawPath(hill);
}

// The landscape cut into `count` x `count` tiles with gaps between them.
void PaintMosaic(QPainter& painter, const QRectF& area, int count, double gap) {
  // `count` tiles have `count - 1` gaps between them: for the logo, (114 - 2 * 3) / 3 = 36 wide.
  const double tile_w = (area.width() - gap * (count - 1)) / count;
  const double tile_h = (area.height() - gap * (count - 1)) / count;
  for (int r = 0; r < count; ++r) {
    for (int c = 0; c < count; ++c) {
      const QRectF tile(area.left() + c * (tile_w + gap), area.top() + r * (tile_h + gap), tile_w,
                        tile_h);
      painter.save();
      painter.setClipRect(tile);
      // Each tile shows its own part of one picture, as if the gaps were cut
      // out of it.
      PaintLandscape(painter, area);
      // Lifts the clip before the outline is drawn; otherwise the outer half of its stroke would
      // be cut off.
      painter.restore();
      painter.setPen(QPen(QColor(30, 50, 90), gap > 0.5 ? 0.6 : 0.4));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(tile);
    }
  }
}

void PaintRoundBadge(QPainter& painter, const QString& glyph) {
  QRadialGradient face(QPointF(6, 5), 9);
  face.setColorAt(0, QColor(120, 170, 240));
  face.setColorAt(1, QColor(30, 90, 200));
  painter.setPen(Outline(QColor(20, 60, 140)));
  painter.setBrush(face);
  painter.drawEllipse(QRectF(1, 1, 14, 14));
  QFont font(QStringLiteral("Serif"));
  font.setStyleHint(QFont::Serif);
  font.setBold(true);
  // Counted in box units, so the glyph scales with the badge: 11 pixels at 16, 22 at 32.
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // The box is half a unit taller than the circle, which lowers the glyph's centre by a quarter
  // unit.
  painter.drawText(QRectF(1, 1, 14, 14.5), Qt::AlignCenter, glyph);
}

void PaintOpen(QPainter& painter) {
  painter.setPen(Outline(QColor(130, 95, 20)));
  painter.setBrush(QColor(210, 165, 50));
  QPainterPath back;
  back.moveTo(1, 13.5);
  back.lineTo(1, 3);
  back.lineTo(5.5, 3);
  back.lineTo(7, 4.5);
  back.lineTo(13.5, 4.5);
  back.lineTo(13.5, 13.5);
  back.closeSubpath();
  painter.drawPath(back);
  // The lighter front is painted over the back and leans right to 15.5, which makes the folder
  // look open.
  painter.setBrush(QColor(250, 215, 110));
  painter.drawPolygon(
      QPolygonF({QPointF(3.5, 7), QPointF(15.5, 7), QPointF(13.5, 13.5), QPointF(1, 13.5)}));
}

void PaintGrid(QPainter& painter) {
  const QRectF area(1, 2, 14, 12);
  PaintLandscape(painter, area);
  painter.setPen(QPen(QColor(200, 20, 20), 0.9));
  // Thirds of the area: 1 + 14 / 3 = 5.67 across and 2 + 12 / 3 = 6 down.
  for (double x : {5.67, 10.33})
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  for (double y : {6.0, 10.0}) painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
  // Drawn last, so that the frame covers the ends of the red lines.
  painter.setPen(Outline(QColor(30, 50, 90)));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
}

void PaintCut(QPainter& painter) { PaintMosaic(painter, QRectF(0.5, 1.5, 15, 13), 2, 1.6); }

void PaintExit(QPainter& painter) {
  painter.setPen(Outline(QColor(90, 55, 20)));
  painter.setBrush(QColor(170, 110, 50));
  painter.drawRect(QRectF(2, 1, 8, 14));
  painter.setBrush(QColor(60, 35, 10));
  painter.drawRect(QRectF(3.2, 2.2, 5.6, 11.6));
  painter.setBrush(QColor(250, 210, 80));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(QPointF(7.6, 8.3), 0.7, 0.7);
  // The knob was drawn without a pen; the arrow needs an outline again, and comes last to lie over
  // the door.
  painter.setPen(Outline(QColor(20, 100, 30)));
  painter.setBrush(QColor(60, 190, 70));
  painter.drawPolygon(
      QPolygonF({QPointF(8, 6.8), QPointF(11.5, 6.8), QPointF(11.5, 4.8), QPointF(15.5, 8.3),
                 QPointF(11.5, 11.8), QPointF(11.5, 9.8), QPointF(8, 9.8)}));
}

}  // namespace

QIcon MakeIcon(DrawnIcon kind) {
  switch (kind) {
    case DrawnIcon::kOpen:
      return IconFrom(PaintOpen);
    case DrawnIcon::kGrid:
      return IconFrom(PaintGrid);
    case DrawnIcon::kCut:
      return IconFrom(PaintCut);
    case DrawnIcon::kHelp:
      return IconFrom([](QPainter& p) { PaintRoundBadge(p, QStringLiteral("?")); });
    case DrawnIcon::kAbout:
      return IconFrom([](QPainter& p) { PaintRoundBadge(p, QStringLiteral("i")); });
    case DrawnIcon::kExit:
    case DrawnIcon::kClose:
      return IconFrom(PaintExit);
  }
  // Reached only by a value outside the enumerators; gives a null icon.
  return QIcon();
}

QPixmap ArrowButtonPixmap(bool down) {
  constexpr int kSize = 19;
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient face(QPointF(7, 6), 12);
  face.setColorAt(0, QColor(255, 255, 255));
  face.setColorAt(1, QColor(200, 215, 235));
  painter.setPen(QPen(QColor(120, 140, 170), 1));
  painter.setBrush(face);
  // Inset by half the pen's width, so the 1-pixel outline reaches exactly from 0 to 19 and isn't
  // clipped.
  painter.drawEllipse(QRectF(0.5, 0.5, kSize - 1, kSize - 1));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 80, 210));
  // The centre is 9.5; pointing down, the base lies at y = 7 and the tip at 12.5, and pointing up
  // mirrors this.
  const double mid = kSize / 2.0;
  if (down) {
    painter.drawPolygon(QPolygonF(
        {QPointF(mid - 4.5, mid - 2.5), QPointF(mid + 4.5, mid - 2.5), QPointF(mid, mid + 3)}));
  } else {
    painter.drawPolygon(QPolygonF(
        {QPointF(mid - 4.5, mid + 2.5), QPointF(mid + 4.5, mid + 2.5), QPointF(mid, mid - 3)}));
  }
  return pixmap;
}

QImage LogoImage() {
  // This format has no alpha, so the background has to be a colour.
  QImage image(122, 96, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The 4-pixel margin keeps the corner pixels in the plain background colour, which also shows
  // through the gaps.
  PaintMosaic(painter, QRectF(4, 4, 114, 88), 3, 3);
  return image;
}

QIcon ApplicationIcon() {
  return IconFrom([](QPainter& p) { PaintMosaic(p, QRectF(0.5, 0.5, 15, 15), 3, 0.7); });
}

}  // namespace tilvex
