// What a cut will do, decided once from the picture and the settings: the
// grid, whether tiles are animated, every file and page it writes, and
// whether any of them would replace a picture the user cuts. The window,
// tilvex-cut and the grid preview all take these decisions from here.
#ifndef TILVEX_TILING_CUT_PLAN_H_
#define TILVEX_TILING_CUT_PLAN_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tiling/tile_geometry.h"

namespace tilvex {

// Pictures that no file of a cut may replace, told apart as files (device
// and inode), so that any link to a picture counts as the picture.
class GuardedPictures {
 public:
  GuardedPictures() = default;
  // The pictures of `paths` that exist, looked up once: a batch's pictures
  // are guarded in each of its cuts without looking them up again.
  explicit GuardedPictures(const std::vector<std::string>& paths);
  // These and the picture `path`.
  GuardedPictures With(const std::string& path) const;
  // Whether the file `info` describes is one of the pictures.
  bool Holds(const struct stat& info) const;

 private:
  using FileIds = std::set<std::pair<dev_t, ino_t>>;
  std::shared_ptr<const FileIds> files_;
  std::pair<dev_t, ino_t> one_ = {0, 0};
  bool has_one_ = false;
};

// What the cuts of one batch share: its pictures, which none of its cuts
// may replace, looked up once; and the folders in which what killed cuts
// left beside new folders has been cleared, so that a batch making thousands
// of folders in one output folder lists it once.
class CutBatch {
 public:
  explicit CutBatch(const std::vector<std::string>& pictures) : pictures_(pictures) {}

  const GuardedPictures& Pictures() const { return pictures_; }
  // True the first time a cut of the batch asks for the folder open as `fd`.
  bool FirstNewFolderIn(int fd);

 private:
  GuardedPictures pictures_;
  std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> cleared_;
};

// The inputs of one cut, taken once when it starts.
struct CutSettings {
  int tile_height = 32;
  int tile_width = 40;
  // A grid by count in place of the tile size, when both are set: this many
  // columns and rows of tiles as equal as whole pixels allow.
  int grid_columns = 0;
  int grid_rows = 0;
  std::string output_folder;  // ends in "/"
  bool save_bmp = true;
  bool save_jpg = true;
  // PNG and WebP tiles, which keep the picture's opacity.
  bool save_png = false;
  bool save_webp = false;
  int jpeg_quality = 90;
  // Lossy WebP tiles at this quality (0 to 100); lossless ones when negative.
  int webp_quality = -1;
  // Animated GIF tiles are asked for; the plan grants them when the picture
  // is of a kind that animates (a GIF).
  bool animated_tiles = false;
  std::string source_path;  // the picture file, read again for animated tiles
  // The batch the cut is one of, if any: the other pictures no file of this
  // cut may replace (the source itself is always guarded).
  std::shared_ptr<CutBatch> batch;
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

// The kinds of file a cut writes for a tile, each with its extension and the
// mosaic page that shows the tiles of that kind.
enum class TileFile { kBmp, kJpg, kPng, kWebp, kGif };
struct TileFileKind {
  TileFile file;
  const char* extension;
  const char* page;
};
// Every kind, in the order a tile's files are written.
inline constexpr TileFileKind kTileFileKinds[] = {
    {TileFile::kBmp, ".bmp", "view_bmp.htm"}, {TileFile::kJpg, ".jpg", "view_jpg.htm"},
    {TileFile::kPng, ".png", "view_png.htm"}, {TileFile::kWebp, ".webp", "view_webp.htm"},
    {TileFile::kGif, ".gif", "view_gif.htm"},
};

// Whether `name` has the shape of a file some cut writes into its output
// folder: a tile file ("01-03.jpg") or a mosaic page. What a cut killed during
// its commit left is moved into place only under such names.
bool IsNameACutWrites(std::string_view name);

class CutPlan {
 public:
  // The plan for a picture of `height` x `width` pixels; `animates` tells
  // whether the picture is of a kind that cuts into animated tiles. Fails
  // when the settings leave no tile file to write, when the grid cannot be
  // cut, and when WebP tiles would be larger than WebP allows.
  CutPlan(const CutSettings& settings, int height, int width, bool animates);

  const CutSettings& Settings() const { return settings_; }
  const TileGrid& Grid() const { return grid_; }
  // Animated tiles are asked for and the picture animates.
  bool AnimatedTiles() const { return animated_tiles_; }
  // The kinds of file each tile gets, in the order they are written.
  // Animated tiles come with the JPEG of their last frame, always.
  const std::vector<TileFileKind>& TileFiles() const { return tile_files_; }
  bool Writes(TileFile file) const;
  // The pages, in the order they are written: one for each kind of tile
  // file written, the animated tiles' first, then BMP, JPEG, PNG, WebP.
  const std::vector<TileFileKind>& Pages() const { return pages_; }
  std::vector<std::string> PageNames() const;
  // The page that shows the result best: the animated tiles, else the
  // tiles that keep the picture as it is (PNG, then WebP), else the JPEG
  // tiles, else the BMP tiles; empty when the grid has no tile.
  std::string ResultPage() const;
  // The first name in writing order: the name a folder that takes no file
  // is reported by.
  std::string FirstName() const;
  // Calls `visit` with the name of every file the cut writes, in writing
  // order: each tile's files in grid order, then the pages. The tile
  // writers, the page writer and the commit all take their names from here.
  void ForEachName(const std::function<void(const std::string&)>& visit) const;

  // The source picture and the guarded pictures.
  GuardedPictures Guarded() const;
  // Fails when a name the cut writes stands in the output folder (open as
  // `folder_fd`) for one of `guarded` (any link to a picture counts as the
  // picture), or for something a rename cannot replace: a folder, or in a
  // shared folder with the sticky bit another user's file. The message names
  // the first such name in writing order.
  void CheckOutputFolder(int folder_fd, const GuardedPictures& guarded) const;

 private:
  // Whether the settings ask for tiles of the kind (the JPEG of animated
  // tiles always).
  bool Asked(TileFile file) const;
  // The position of `name` in writing order, or -1 when not written.
  long long WriteOrder(const std::string& name) const;

  CutSettings settings_;
  TileGrid grid_;
  bool animated_tiles_ = false;
  std::vector<TileFileKind> tile_files_;
  std::vector<TileFileKind> pages_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_PLAN_H_
