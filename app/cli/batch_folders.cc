/*
 * Names a tile folder for each picture of a batch, in the order of the pictures. A candidate is
 * tried without a number, then with -2, -3 and up, until it is neither the name of a file on disk
 * nor a folder given to an earlier picture.
 */
#include "app/cli/batch_folders.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tiling/cut_plan.h"

namespace tilvex {

namespace {

bool OnlyDots(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
}

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The folder name of one picture, before numbering.
std::string FolderNameOf(const std::filesystem::path& picture) {
  std::string name = picture.stem().string();
  // For "..png" the stem is ".", so the whole name is used.
  if (OnlyDots(name)) name = picture.filename().string();
  if (OnlyDots(name)) name = "picture";
  return name;
}

}  // namespace

std::vector<std::string> BatchOutputFolders(const std::vector<std::string>& pictures,
                                            const std::string& output) {
  std::vector<std::string> folders;
  std::set<std::string> taken;  // lower-cased
  for (const std::string& picture : pictures) {
    const std::string base = output.empty() ? FolderOfFile(picture) : OutputFolderFor(output);
    const std::string name = FolderNameOf(std::filesystem::path(picture));
    // A name a file already holds (the picture itself, for "..png" beside
    // it) is passed over as well.
    auto free = [&](const std::string& folder) {
      // The closing slash is cut off because lstat on "name/" fails for a plain file, which would
      // then go unnoticed.
      struct stat info;
      const bool file_there = ::lstat(folder.substr(0, folder.size() - 1).c_str(), &info) == 0 &&
                              !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode);
      // A name held by a file is never entered in the set, as && stops first.
      return !file_there && taken.insert(AsciiLower(folder)).second;
    };
    std::string folder = base + name + "/";
    for (int n = 2; !free(folder); ++n) {
      folder = base + name + "-" + std::to_string(n) + "/";
    }
    folders.push_back(folder);
  }
  return folders;
}

}  // namespace tilvex
