#include "app/batch_folders.h"

#include <filesystem>
#include <set>

#include "tiling/cutting_run.h"

namespace tilvex {

std::vector<std::string> BatchOutputFolders(const std::vector<std::string>& pictures,
                                            const std::string& output) {
  std::vector<std::string> folders;
  std::set<std::string> taken;
  for (const std::string& picture : pictures) {
    const std::filesystem::path path(picture);
    const std::string base = output.empty() ? FolderOfFile(picture) : OutputFolderFor(output);
    std::string name = path.stem().string();
    if (name.empty()) name = path.filename().string();
    std::string folder = base + name + "/";
    for (int n = 2; !taken.insert(folder).second; ++n) {
      folder = base + name + "-" + std::to_string(n) + "/";
    }
    folders.push_back(folder);
  }
  return folders;
}

}  // namespace tilvex
