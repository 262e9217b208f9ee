/*
 * Chooses the screen for a wanted window rectangle, then limits the size and shifts the corner to
 * suit that screen's area.
 */
#include "app/window/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace tilvex {
namespace {

long long OverlapArea(const QRect& a, const QRect& b) {
  const QRect overlap = a.intersected(b);
  // Widened before multiplying, so a large overlap cannot overflow int.
  return overlap.isEmpty() ? 0 : 1LL * overlap.width() * overlap.height();
}

// How far apart two rectangles lie (squared), 0 when they touch or overlap.
long long GapBetween(const QRect& a, const QRect& b) {
  const long long dx = std::max({0LL, 1LL * b.left() - a.right(), 1LL * a.left() - b.right()});
  const long long dy = std::max({0LL, 1LL * b.top() - a.bottom(), 1LL * a.top() - b.bottom()});
  return dx * dx + dy * dy;
}

// `value` kept within [low, high]; `low` wins when the range is empty.
int Within(int value, int low, int high) { return std::max(low, std::min(value, high)); }

}  // namespace

QRect FitOnScreen(const QRect& outer, const QList<QRect>& areas, const QSize& minimum) {
  const int width = std::max(outer.width(), minimum.width());
  const int height = std::max(outer.height(), minimum.height());
  if (areas.isEmpty()) return QRect(outer.topLeft(), QSize(width, height));

  // The screen the window overlaps most; off every screen, the nearest.
  const QRect wanted(outer.topLeft(), QSize(width, height));
  QRect area = areas.front();
  long long best_overlap = 0;
  long long best_gap = GapBetween(wanted, area);
  for (const QRect& candidate : areas) {
    const long long overlap = OverlapArea(wanted, candidate);
    const long long gap = GapBetween(wanted, candidate);
    // Gaps count only while no area overlaps the window. Ties keep the earlier area, which favours
    // the front of the list.
    if (overlap > best_overlap || (best_overlap == 0 && overlap == 0 && gap < best_gap)) {
      best_overlap = overlap;
      best_gap = gap;
      area = candidate;
    }
  }
  const QSize size(Within(width, minimum.width(), area.width()),
                   Within(height, minimum.height(), area.height()));
  // The size must be settled first, as it sets the furthest corner. On an area from 0 to 1920, a
  // window 800 wide wanted at 1500 moves to 1120. A window wider than the area starts at the
  // area's left edge.
  const int left = Within(outer.left(), area.left(), area.left() + area.width() - size.width());
  const int top = Within(outer.top(), area.top(), area.top() + area.height() - size.height());
  return QRect(QPoint(left, top), size);
}

QRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

}  // namespace tilvex
