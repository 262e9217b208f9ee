// What a cut will do, decided once from the picture and the settings: the
// grid, whether tiles are animated, every file and page it writes, and
// whether any of them would replace a picture the user cuts. The window,
// tilvex-cut and the grid preview all take these decisions from here.
#ifndef TILVEX_TILING_CUT_PLAN_H_
#define TILVEX_TILING_CUT_PLAN_H_

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tiling/tile_geometry.h"

namespace tilvex {

// The inputs of one cut, taken once when it starts.
struct CutSettings {
  int tile_height = 32;
  int tile_width = 40;
  std::string output_folder;  // ends in "/"
  bool save_bmp = true;
  bool save_jpg = true;
  // Animated GIF tiles are asked for; they are made when the picture is of
  // a kind that animates (a GIF).
  bool gif_mode = false;
  std::string source_path;  // the picture file, read again for animated tiles
  // Other pictures that no file of this cut may replace (the rest of a
  // batch); the source itself is always guarded.
  std::vector<std::string> guarded_pictures;
  // A picture file is cut with its stored pixels, not turned upright as its
  // EXIF orientation asks.
  bool keep_orientation = false;
  // Creates the output folder (and the folders above it) when missing;
  // folders made so are removed again when the cut does not commit.
  bool create_folder = false;
  // When set, the output folder must lie inside this folder once links are
  // resolved, or the cut fails before writing anything.
  std::string must_lie_inside;
  // The animated tiles of a cut may take this many bytes, or a thousand
  // times the picture's file where that is more: a few bytes of GIF can ask
  // for a frame per tile many thousand times over.
  std::uint64_t animated_tile_bytes = std::uint64_t{1} << 30;
};

// The output folder for a folder text: unchanged when it ends in "/", else
// with "/" appended ("\" is an ordinary character of a folder's name here).
std::string OutputFolderFor(const std::string& folder);
// The folder part of a file path, up to and including its last "/".
std::string FolderOfFile(const std::string& path);

// Files told apart by device and inode, so that any link to a file counts as
// the file.
using FileIds = std::set<std::pair<dev_t, ino_t>>;

// Whether `name` has the shape of a file some cut writes into its output
// folder: a tile file ("01-03.jpg") or a mosaic page. What a cut killed during
// its commit left is moved into place only under such names.
bool IsNameACutWrites(std::string_view name);

class CutPlan {
 public:
  // The plan for a picture of `height` x `width` pixels; `animates` tells
  // whether the picture is of a kind that cuts into animated tiles.
  CutPlan(const CutSettings& settings, int height, int width, bool animates);

  const CutSettings& Settings() const { return settings_; }
  const TileGrid& Grid() const { return grid_; }
  bool AnimatedTiles() const { return settings_.gif_mode; }
  bool WritesBmp() const { return settings_.save_bmp; }
  // Animated tiles come with the JPEG of their last frame, always.
  bool WritesJpg() const { return settings_.save_jpg || settings_.gif_mode; }
  // The tile files of each tile, in the order they are written.
  int FilesPerTile() const;
  // The pages, in the order they are written.
  std::vector<std::string> PageNames() const;
  // The page that shows the result best: the animated tiles, else the JPEG
  // tiles, else the BMP tiles; empty when no tile file is written.
  std::string ResultPage() const;
  // The first name in writing order: the name a folder that takes no file
  // is reported by.
  std::string FirstName() const;
  // Calls `visit` with the name of every file the cut writes, tiles in grid
  // order (BMP, JPEG, GIF of each), then the pages.
  void ForEachName(const std::function<void(const std::string&)>& visit) const;

  // The source picture and the guarded pictures that exist, as files.
  FileIds GuardedFiles() const;
  // Fails when a name the cut writes stands in the output folder (open as
  // `folder_fd`) for one of `guarded` (any link to a picture counts as the
  // picture), or for something a rename cannot replace: a folder, or in a
  // shared folder with the sticky bit another user's file. The message names
  // the first such name in writing order.
  void CheckOutputFolder(int folder_fd, const FileIds& guarded) const;

 private:
  // The position of `name` in writing order, or -1 when not written.
  long long WriteOrder(const std::string& name) const;

  CutSettings settings_;
  TileGrid grid_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_PLAN_H_
