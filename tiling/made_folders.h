// The folders a cut makes on the way to its output folder, removed again
// (when still empty) unless the cut commits, so that a cut that does not
// commit leaves no trace.
#ifndef TILVEX_TILING_MADE_FOLDERS_H_
#define TILVEX_TILING_MADE_FOLDERS_H_

#include <string>
#include <vector>

namespace tilvex {

class MadeFolders {
 public:
  MadeFolders() = default;
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Makes each missing folder of `path` (no "/" at its end), from the top
  // down; 0, or the system's error number of the level that failed.
  int Make(const std::string& path);
  // The folders made stay, and their names reach the disk with the cut.
  void Keep();

 private:
  std::vector<std::string> made_;
  bool kept_ = false;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_MADE_FOLDERS_H_
