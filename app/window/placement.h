// Where a window restored from the settings may go. A stored place can be
// anything (a screen since unplugged, a hand-edited file), so it is brought
// back where the user can reach the window, as the desktop does for a
// window it places itself.
#ifndef TILVEX_APP_WINDOW_PLACEMENT_H_
#define TILVEX_APP_WINDOW_PLACEMENT_H_

#include <QList>
#include <QRect>
#include <QSize>

namespace tilvex {

// `outer` (the window's frame rectangle; its width or height may be zero or
// negative) fitted onto one of `areas` (the screens' available areas, the
// primary first): no smaller than `minimum`, no larger than the area, and
// moved wholly inside the area when any part of it lies outside. The area
// is the one `outer` overlaps most, else the nearest.
QRect FitOnScreen(const QRect& outer, const QList<QRect>& areas, const QSize& minimum);

// The primary screen's available area, where a first start puts the main
// window and from whose corner stored places count; empty without a screen.
QRect WorkArea();

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_PLACEMENT_H_
