/*
 * Records the folder levels that mkdir really made, so that destruction without Keep tries to
 * remove those and no others.
 */
#include "tiling/made_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tiling/cut_plan.h"

namespace tilvex {

MadeFolders::~MadeFolders() {
  if (kept_) return;
  // Deepest first, since rmdir refuses a folder that isn't empty.
  for (auto level = made_.rbegin(); level != made_.rend(); ++level) ::rmdir(level->c_str());
}

int MadeFolders::Make(const std::string& path) {
  const std::string folder = path + "/";
  // Starting at 1 skips a leading slash: "/a/b" gives "/a", then "/a/b".
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    const std::string level = folder.substr(0, at);
    if (::mkdir(level.c_str(), 0777) == 0) {
      made_.push_back(level);
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  return 0;
}

void MadeFolders::Keep() {
  kept_ = true;
  for (const std::string& level : made_) {
    // A folder's name is stored in its parent.
    const int parent = ::open(FolderOfFile(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) continue;
    ::fsync(parent);
    ::close(parent);
  }
}

}  // namespace tilvex
