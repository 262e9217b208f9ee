/*
 * Settles what a cut will write and checks those names against what already stands in the output
 * folder. The constructor works in a fixed order, grid, tile kinds, then pages drawn from those
 * kinds, and fails on a plan that cannot be carried out; the later methods only read what it set.
 * ForEachName goes from the plan to its names and WriteOrder from a name back to its position, so
 * the two must keep the same order. CheckOutputFolder relies on WriteOrder to pick the plan's
 * names out of a folder listing. Pictures and folders are recognised by device and inode, not by
 * path.
 */
#include "tiling/cut_plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/webp/webp_encoder.h"
#include "tiling/folder_entries.h"
#include "tiling/mosaic_pages.h"

namespace tilvex {

namespace {

// A number of at most nine ASCII digits, or -1.
int DigitsValue(const std::string& digits) {
  // Nine digits give at most 999999999, which fits an int, so the loop below cannot overflow.
  // Empty text is -1, not 0.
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
  // "a/b.png" gives "a/"; a bare "b.png" gives "./", so the result ends in "/" either way.
  return at == std::string::npos ? std::string("./") : path.substr(0, at + 1);
}

bool IsNameACutWrites(std::string_view name) {
  for (const TileFileKind& kind : kTileFileKinds) {
    if (name == kind.page) return true;
  }
  // Split at the first dash and the last dot: "01-03.jpg" gives "01", "03" and ".jpg". A second
  // dash or an extra dot lands in the column part, which the digit test then refuses. Only the
  // shape counts, since no grid is known here.
  const std::size_t dash = name.find('-');
  const std::size_t dot = name.rfind('.');
  if (dash == std::string_view::npos || dot == std::string_view::npos || dot < dash) return false;
  auto all_digits = [](std::string_view digits) {
    return !digits.empty() && digits.size() <= 9 &&
           digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!all_digits(name.substr(0, dash)) || !all_digits(name.substr(dash + 1, dot - dash - 1))) {
    return false;
  }
  for (const TileFileKind& kind : kTileFileKinds) {
    if (name.substr(dot) == kind.extension) return true;
  }
  return false;
}

CutPlan::CutPlan(const CutSettings& settings, int height, int width, bool animates)
    : settings_(settings),
      grid_(settings.grid_columns > 0 && settings.grid_rows > 0
                ? MakeTileGridByCount(height, width, settings.grid_rows, settings.grid_columns)
                : MakeTileGrid(height, width, settings.tile_height, settings.tile_width)),
      animated_tiles_(settings.animated_tiles && animates) {
  // Kinds are added in table order; WriteOrder uses their index here as the position within a
  // tile.
  for (const TileFileKind& kind : kTileFileKinds) {
    if (Asked(kind.file)) tile_files_.push_back(kind);
  }
  // A cut that would write no tile would write no page either: nothing
  // the user could look at.
  if (tile_files_.empty()) Fail(Fault::kNothingToWrite);
  // Each page shows tiles this cut writes: a page of another cut's tiles,
  // or of none, is never written.
  for (TileFile file :
       {TileFile::kGif, TileFile::kBmp, TileFile::kJpg, TileFile::kPng, TileFile::kWebp}) {
    // Pages have an order of their own: with BMP, JPEG and GIF tiles, the pages are GIF, BMP,
    // JPEG.
    for (const TileFileKind& kind : tile_files_) {
      if (kind.file == file) pages_.push_back(kind);
    }
  }
  // The first tile is the largest: WebP holds none larger than its limit,
  // which is found before anything is written.
  if (Writes(TileFile::kWebp) && grid_.TileCount() > 0 &&
      (grid_.CroppedWidth(0) > kMaxWebpSide || grid_.CroppedHeight(0) > kMaxWebpSide)) {
    Fail(Fault::kWebpTileTooLarge,
         {.width = grid_.CroppedWidth(0), .height = grid_.CroppedHeight(0), .limit = kMaxWebpSide});
  }
}

bool CutPlan::Asked(TileFile file) const {
  switch (file) {
    case TileFile::kBmp:
      return settings_.save_bmp;
    case TileFile::kJpg:
      // Animated tiles bring JPEG files even when save_jpg is off.
      return settings_.save_jpg || animated_tiles_;
    case TileFile::kPng:
      return settings_.save_png;
    case TileFile::kWebp:
      return settings_.save_webp;
    case TileFile::kGif:
      return animated_tiles_;
  }
  return false;
}

bool CutPlan::Writes(TileFile file) const {
  for (const TileFileKind& kind : tile_files_) {
    if (kind.file == file) return true;
  }
  return false;
}

std::vector<std::string> CutPlan::PageNames() const {
  std::vector<std::string> names;
  for (const TileFileKind& kind : pages_) names.push_back(kind.page);
  return names;
}

std::string CutPlan::ResultPage() const {
  // Pages are planned even for a grid without tiles, so this case has to be caught before the
  // search.
  if (grid_.TileCount() == 0) return {};
  for (TileFile file :
       {TileFile::kGif, TileFile::kPng, TileFile::kWebp, TileFile::kJpg, TileFile::kBmp}) {
    for (const TileFileKind& kind : pages_) {
      if (kind.file == file) return kind.page;
    }
  }
  return {};
}

std::string CutPlan::FirstName() const {
  // Neither list can be empty here: the constructor fails without a tile kind, and each kind has
  // its page.
  if (grid_.TileCount() == 0) return pages_.front().page;
  return grid_.Stem(0, 0) + tile_files_.front().extension;
}

void CutPlan::ForEachName(const std::function<void(const std::string&)>& visit) const {
  for (int row = 0; row < grid_.rows; ++row) {
    for (int column = 0; column < grid_.columns; ++column) {
      const std::string stem = grid_.Stem(row, column);
      for (const TileFileKind& kind : tile_files_) visit(stem + kind.extension);
    }
  }
  for (const TileFileKind& kind : pages_) visit(kind.page);
}

long long CutPlan::WriteOrder(const std::string& name) const {
  const long long files_per_tile = static_cast<long long>(tile_files_.size());
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    if (name == pages_[i].page) {
      return files_per_tile * grid_.TileCount() + static_cast<long long>(i);
    }
  }
  // A tile name: row digits, "-", column digits, extension.
  const std::size_t dash = name.find('-');
  const std::size_t dot = name.rfind('.');
  if (dash == std::string::npos || dot == std::string::npos || dot < dash) return -1;
  const int row = DigitsValue(name.substr(0, dash));
  const int column = DigitsValue(name.substr(dash + 1, dot - dash - 1));
  // Names count rows and columns from 1, the grid from 0. DigitsValue's -1 fails the range test
  // too, so Stem is only asked for tiles of the grid. Comparing with Stem refuses the same numbers
  // spelled with other leading zeros, which this cut would not write.
  if (row < 1 || column < 1 || row > grid_.rows || column > grid_.columns ||
      grid_.Stem(row - 1, column - 1) != name.substr(0, dot)) {
    return -1;
  }
  const std::string extension = name.substr(dot);
  for (std::size_t k = 0; k < tile_files_.size(); ++k) {
    if (extension == tile_files_[k].extension) {
      // With 2 rows, 3 columns and two kinds, the second kind's file of row 2, column 2 is tile 3
      // + 2 - 1 = 4, position 2 * 4 + 1 = 9; the pages start at 2 * 6 = 12.
      const long long tile = (row - 1) * static_cast<long long>(grid_.columns) + column - 1;
      return files_per_tile * tile + static_cast<long long>(k);
    }
  }
  return -1;
}

GuardedPictures::GuardedPictures(const std::vector<std::string>& paths) {
  auto files = std::make_shared<FileIds>();
  for (const std::string& path : paths) {
    struct stat info;
    // Follows links, so a linked picture is recorded as the file it leads to. A path that cannot
    // be looked up is skipped.
    if (::stat(path.c_str(), &info) == 0) files->insert({info.st_dev, info.st_ino});
  }
  files_ = std::move(files);
}

GuardedPictures GuardedPictures::With(const std::string& path) const {
  // The copy shares the set through its pointer, so adding a picture costs the same however large
  // the batch. There is room for one: a further With that finds its file replaces the earlier one.
  GuardedPictures with = *this;
  struct stat info;
  if (!path.empty() && ::stat(path.c_str(), &info) == 0) {
    with.one_ = {info.st_dev, info.st_ino};
    with.has_one_ = true;
  }
  return with;
}

bool GuardedPictures::Holds(const struct stat& info) const {
  const std::pair<dev_t, ino_t> id{info.st_dev, info.st_ino};
  return (has_one_ && id == one_) || (files_ != nullptr && files_->count(id) != 0);
}

bool CutBatch::FirstNewFolderIn(int fd) {
  struct stat info;
  // A folder that cannot be identified counts as new each time.
  if (::fstat(fd, &info) != 0) return true;
  const std::lock_guard lock(mutex_);
  // Test and record are one step under the lock, so two threads asking about the same folder
  // cannot both get true.
  return cleared_.insert({info.st_dev, info.st_ino}).second;
}

GuardedPictures CutPlan::Guarded() const {
  const GuardedPictures none;
  return (settings_.batch ? settings_.batch->Pictures() : none).With(settings_.source_path);
}

void CutPlan::CheckOutputFolder(int folder_fd, const GuardedPictures& guarded) const {
  struct stat folder;
  if (::fstat(folder_fd, &folder) != 0) FailCreate(settings_.output_folder, errno);
  // In a folder with the sticky bit (/tmp, a shared drop folder) only the
  // owner of a file or of the folder may replace it: a rename over another
  // user's file would fail in the middle of the commit.
  const uid_t user = ::geteuid();
  const bool others_files_stay =
      (folder.st_mode & S_ISVTX) != 0 && user != 0 && folder.st_uid != user;

  struct Found {
    long long order = -1;
    std::string name;
    void Keep(long long at, const std::string& found) {
      // Entries need not be listed in writing order, so the lowest position seen so far is kept;
      // -1 means none yet.
      if (order < 0 || at < order) *this = {at, found};
    }
  };
  Found picture_named, folder_named, foreign_named;
  ForEachEntry(folder_fd, [&](const std::string& name) {
    const long long order = WriteOrder(name);
    if (order < 0) return;
    struct stat info;
    // Looked up through links, so that a link to a guarded picture is caught; the lookup further
    // down sees the link itself.
    if (::fstatat(folder_fd, name.c_str(), &info, 0) == 0 && guarded.Holds(info)) {
      picture_named.Keep(order, name);
    }
    // A renamed file replaces a link, whatever it leads to, but no folder.
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(info.st_mode)) folder_named.Keep(order, name);
    if (others_files_stay && info.st_uid != user) foreign_named.Keep(order, name);
  });
  // Reported only after the whole listing, and by kind first: a picture at a late position is
  // named before a folder at an early one.
  if (picture_named.order >= 0) {
    Fail(Fault::kSourceWouldBeReplaced, {.file = picture_named.name});
  }
  if (folder_named.order >= 0) FailCreate(settings_.output_folder + folder_named.name, EISDIR);
  if (foreign_named.order >= 0) FailCreate(settings_.output_folder + foreign_named.name, EPERM);
}

}  // namespace tilvex
