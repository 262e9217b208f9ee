#include "app/window/no_display.h"

#include <QString>
#include <cstdio>
#include <cstdlib>

namespace tilvex {

void EndWithoutDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (type != QtFatalMsg) return;
  std::fputs(
      "tilvex: окну программы нужен графический дисплей, а он недоступен (DISPLAY и "
      "WAYLAND_DISPLAY не заданы или дисплей не отвечает).\n"
      "tilvex: the window needs a display and none can be reached; tilvex-cut cuts pictures "
      "without one.\n",
      stderr);
  std::fflush(stderr);
  // Nothing of the program has started yet: there is nothing to tidy.
  std::_Exit(kNoDisplayStatus);
}

}  // namespace tilvex
