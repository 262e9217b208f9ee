// The program's help lives on its web page. The page is reached through an
// Internet shortcut file in the temporary-files folder, which is written
// afresh each time, and then opened in the user's browser.
#ifndef TILVEX_APP_WINDOW_WEB_HELP_H_
#define TILVEX_APP_WINDOW_WEB_HELP_H_

#include <string>

namespace tilvex {

// The product's web page, without a trailing "/".
inline constexpr char kProductPageAddress[] = "https://ostrand.example/tilvex";
inline constexpr char kShortcutFileName[] = "ostrand.url";

// The four lines of the shortcut file, each ended by CR LF.
std::string InternetShortcutText(const std::string& address);

// Writes the shortcut file into `folder` and returns its path. The file is
// written under a fresh name and renamed into place, so an existing file or
// link of that name is replaced, never written through. Fails with
// "Cannot create file "%s". %s".
std::string WriteInternetShortcut(const std::string& folder, const std::string& address);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_WEB_HELP_H_
