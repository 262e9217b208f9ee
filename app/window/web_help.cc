/*
 * Puts together the text of an Internet shortcut and saves it under a fixed name in the caller's
 * folder.
 */
#include "app/window/web_help.h"

#include "picture/file_io.h"

namespace tilvex {

std::string InternetShortcutText(const std::string& address) {
  return "[InternetShortcut]\r\n"
         "URL=" +
         address +
         "\r\n"
         "IconFile=" +
         address +
         "/tilvex.ico\r\n"
         "IconIndex=1\r\n";
}

std::string WriteInternetShortcut(const std::string& folder, const std::string& address) {
  std::string path = folder;
  // "/tmp" and "/tmp/" both give "/tmp/ostrand.url", as the slash is added only where it is
  // missing.
  if (path.empty() || path.back() != '/') path += '/';
  path += kShortcutFileName;
  const std::string text = InternetShortcutText(address);
  WriteFileReplacing(path,
                     ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return path;
}

}  // namespace tilvex
