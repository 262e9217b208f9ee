#include "tiling/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace tilvex {

void ForEachEntry(int folder_fd, const std::function<void(const std::string& name)>& visit) {
  // The listing gets a descriptor of its own: closing the listing closes it,
  // and it reads from the start whatever was read through `folder_fd`.
  const int list_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(list_fd), ::closedir);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") visit(name);
  }
}

}  // namespace tilvex
