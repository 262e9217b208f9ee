// What the desktop program says when it cannot open a window.
#ifndef TILVEX_APP_WINDOW_NO_DISPLAY_H_
#define TILVEX_APP_WINDOW_NO_DISPLAY_H_

#include <QtGlobal>

namespace tilvex {

// The status of a program that cannot run as asked, as for a usage error.
inline constexpr int kNoDisplayStatus = 2;

// A Qt message handler for the making of the application: Qt's own
// messages pass to standard error; a fatal one (no display, no platform
// plugin) ends the program with kNoDisplayStatus after saying that the
// window needs a display, instead of Qt's abort.
void EndWithoutDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_NO_DISPLAY_H_
