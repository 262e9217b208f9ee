/*
 * Joins the program's folder to its sibling data folder, resolving `..` in the text alone.
 */
#include "app/window/help_page.h"

#include <QDir>

namespace tilvex {

QString HelpPagePath(const QString& program_folder) {
  return QDir::cleanPath(program_folder + QStringLiteral("/../share/tilvex/") +
                         QString::fromLatin1(kHelpPageName));
}

}  // namespace tilvex
