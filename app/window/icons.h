// The program's pictures, drawn in code so that they look the same on every
// desktop: tool button icons, the option arrows, the logo and the window
// icon.
#ifndef TILVEX_APP_WINDOW_ICONS_H_
#define TILVEX_APP_WINDOW_ICONS_H_

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace tilvex {

enum class DrawnIcon { kOpen, kGrid, kCut, kHelp, kExit, kAbout, kClose };

QIcon MakeIcon(DrawnIcon kind);

// The 19 x 19 picture button: a blue triangle pointing down (show the
// options) or up (hide them) on a light round button.
QPixmap ArrowButtonPixmap(bool down);

// The product logo, 122 x 96, on a background of one plain colour (the
// colour of its bottom-left pixel).
QImage LogoImage();

// The program's icon: a picture cut into a 3 x 3 grid of tiles.
QIcon ApplicationIcon();

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_ICONS_H_
