// The program's help: a page in Russian installed with it, opened in the
// user's browser.
#ifndef TILVEX_APP_WINDOW_HELP_PAGE_H_
#define TILVEX_APP_WINDOW_HELP_PAGE_H_

#include <QString>

namespace tilvex {

// The help page's name, in the data folder beside the programs'
// (PREFIX/share/tilvex/ for PREFIX/bin/tilvex; not share/doc, which
// systems may leave out).
inline constexpr char kHelpPageName[] = "help.html";

// Where the help page of the program in `program_folder` lies: the way the
// installed programs lie beside their documents, so that an installation
// under any prefix (and the build tree, which is laid out the same) finds
// its own page. The page may be missing.
QString HelpPagePath(const QString& program_folder);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_HELP_PAGE_H_
