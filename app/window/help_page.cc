#include "app/window/help_page.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "picture/error.h"

namespace tilvex {

QString FindHelpPage(const QString& program_folder) {
  const QString page = QDir::cleanPath(program_folder + QStringLiteral("/../share/tilvex/") +
                                       QString::fromLatin1(kHelpPageName));
  if (!QFileInfo(page).isFile()) {
    Fail(Fault::kCannotOpen, {.file = page.toStdString(), .system_error = ENOENT});
  }
  return page;
}

}  // namespace tilvex
