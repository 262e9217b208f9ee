#include "tiling/cut_plan.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/messages.h"
#include "tiling/mosaic_pages.h"

namespace tilvex {

namespace {

constexpr const char* kTileExtensions[] = {".bmp", ".jpg", ".gif"};

// A number of at most nine ASCII digits, or -1.
int DigitsValue(const std::string& digits) {
  if (digits.empty() || digits.size() > 9) return -1;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string OutputFolderFor(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::string FolderOfFile(const std::string& path) {
  std::size_t at = path.find_last_of('/');
  return at == std::string::npos ? std::string("./") : path.substr(0, at + 1);
}

CutPlan::CutPlan(const CutSettings& settings, int height, int width, bool animates)
    : settings_(settings),
      grid_(MakeTileGrid(height, width, settings.tile_height, settings.tile_width)) {
  settings_.gif_mode = settings.gif_mode && animates;
  // A cut that would write no tile would write no page either: nothing
  // the user could look at.
  if (FilesPerTile() == 0) Fail(NothingToWriteMessage());
}

int CutPlan::FilesPerTile() const {
  return int{WritesBmp()} + int{WritesJpg()} + int{AnimatedTiles()};
}

std::vector<std::string> CutPlan::PageNames() const {
  std::vector<std::string> names;
  if (AnimatedTiles()) names.push_back(kGifPageName);
  if (WritesBmp()) names.push_back(kBmpPageName);
  // Each page shows tiles this cut writes: a page of another cut's tiles,
  // or of none, is never written.
  if (WritesJpg()) names.push_back(kJpgPageName);
  return names;
}

std::string CutPlan::ResultPage() const {
  if (grid_.TileCount() == 0) return {};
  if (AnimatedTiles()) return kGifPageName;
  if (WritesJpg()) return kJpgPageName;
  return kBmpPageName;
}

void CutPlan::ForEachName(const std::function<void(const std::string&)>& visit) const {
  const bool writes[] = {WritesBmp(), WritesJpg(), AnimatedTiles()};
  for (int row = 0; row < grid_.rows; ++row) {
    for (int column = 0; column < grid_.columns; ++column) {
      const std::string stem = grid_.Stem(row, column);
      for (int k = 0; k < 3; ++k) {
        if (writes[k]) visit(stem + kTileExtensions[k]);
      }
    }
  }
  for (const std::string& page : PageNames()) visit(page);
}

long long CutPlan::WriteOrder(const std::string& name) const {
  const long long tile_files = 3LL * grid_.TileCount();
  const std::vector<std::string> pages = PageNames();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (name == pages[i]) return tile_files + static_cast<long long>(i);
  }
  // A tile name: row digits, "-", column digits, extension.
  const std::size_t dash = name.find('-');
  const std::size_t dot = name.rfind('.');
  if (dash == std::string::npos || dot == std::string::npos || dot < dash) return -1;
  const int row = DigitsValue(name.substr(0, dash));
  const int column = DigitsValue(name.substr(dash + 1, dot - dash - 1));
  if (row < 1 || column < 1 || row > grid_.rows || column > grid_.columns ||
      grid_.Stem(row - 1, column - 1) != name.substr(0, dot)) {
    return -1;
  }
  const std::string extension = name.substr(dot);
  const bool writes[] = {WritesBmp(), WritesJpg(), AnimatedTiles()};
  for (int k = 0; k < 3; ++k) {
    if (extension == kTileExtensions[k] && writes[k]) {
      return 3LL * ((row - 1) * static_cast<long long>(grid_.columns) + column - 1) + k;
    }
  }
  return -1;
}

void CutPlan::CheckOutputFolder() const {
  // Files are compared, not paths: whatever links lead to a picture or from
  // a name in the output folder, the same device and inode is the same file.
  std::set<std::pair<dev_t, ino_t>> guarded;
  auto guard = [&](const std::string& path) {
    struct stat info;
    if (!path.empty() && ::stat(path.c_str(), &info) == 0)
      guarded.insert({info.st_dev, info.st_ino});
  };
  guard(settings_.source_path);
  for (const std::string& picture : settings_.guarded_pictures) guard(picture);

  std::pair<long long, std::string> picture_named{-1, {}};
  std::pair<long long, std::string> folder_named{-1, {}};
  auto keep_first = [](std::pair<long long, std::string>& first, long long order,
                       const std::string& name) {
    if (first.first < 0 || order < first.first) first = {order, name};
  };
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(settings_.output_folder, error)) {
    const std::string name = entry.path().filename().string();
    const long long order = WriteOrder(name);
    if (order < 0) continue;
    struct stat info;
    if (::stat(entry.path().c_str(), &info) == 0 &&
        guarded.count({info.st_dev, info.st_ino}) != 0) {
      keep_first(picture_named, order, name);
    }
    // A renamed file replaces a link, whatever it leads to, but no folder.
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      keep_first(folder_named, order, name);
    }
  }
  if (picture_named.first >= 0) {
    Fail("Файл \"" + picture_named.second +
         "\" с исходным изображением был бы заменён фрагментом с тем же именем. "
         "Укажите другую папку для сохранения фрагментов");
  }
  if (folder_named.first >= 0) FailCreate(settings_.output_folder + folder_named.second, EISDIR);
}

}  // namespace tilvex
