// The windows' fonts: the names they were designed with first, then the
// desktop's own sans or serif font where those are not installed.
#ifndef TILVEX_APP_WINDOW_FONTS_H_
#define TILVEX_APP_WINDOW_FONTS_H_

#include <QFont>

namespace tilvex {

// Tahoma, 8 points: the font of every window.
QFont WindowFont();
// Arial at `points`.
QFont ArialFont(int points);
// Times New Roman `pixels` high.
QFont TimesFont(int pixels);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_FONTS_H_
