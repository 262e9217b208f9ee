/*
 * Gives each picture of a batch a tile folder that no other picture of the call gets. A folder is
 * the base folder plus the picture's name, and the set of lower-cased folders handed out so far
 * decides when a number is added.
 */
#include "app/batch_folders.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "tiling/cut_plan.h"

namespace tilvex {

namespace {

// Holds for an empty name as well, so that falls through to the next choice too.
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
    std::string folder = base + name + "/";
    // The insert fails while the folder is taken: a.png and A.jpg in one folder give a/ and A-2/.
    for (int n = 2; !taken.insert(AsciiLower(folder)).second; ++n) {
      folder = base + name + "-" + std::to_string(n) + "/";
    }
    folders.push_back(folder);
  }
  return folders;
}

}  // namespace tilvex
