// The names in an open folder, read through its descriptor, so that a folder
// swapped for a link after it was opened is never read through.
#ifndef TILVEX_TILING_FOLDER_ENTRIES_H_
#define TILVEX_TILING_FOLDER_ENTRIES_H_

#include <functional>
#include <string>

namespace tilvex {

// Calls `visit` with every name in the folder open as `folder_fd` but "."
// and "..", in the order the file system lists them. A folder that cannot be
// listed has no names.
void ForEachEntry(int folder_fd, const std::function<void(const std::string& name)>& visit);

}  // namespace tilvex

#endif  // TILVEX_TILING_FOLDER_ENTRIES_H_
