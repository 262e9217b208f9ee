#include "tiling/cutting_run.h"

#include <filesystem>
#include <system_error>

#include "picture/error.h"
#include "picture/jpeg_picture.h"
#include "picture/raster.h"
#include "tiling/mosaic_pages.h"
#include "tiling/tile_geometry.h"

namespace tilvex {

namespace {

// The raster the tiles are cut from. A BMP or JPEG picture already holds
// its pixels, which copy into the tiles exactly as a full-size screen
// raster drawn from them would; anything else is drawn once.
Raster SourceRaster(Picture& picture) {
  if (auto* raster = dynamic_cast<Raster*>(&picture); raster && !raster->TransparentDrawing()) {
    return *raster;
  }
  if (auto* jpeg = dynamic_cast<JpegPicture*>(&picture)) return jpeg->DecodedRaster();
  return MakeFullSizeRaster(picture);
}

// Refuses to write over the picture being cut, which a tile of the same
// name in the picture's own folder would otherwise replace.
class SourceGuard {
 public:
  SourceGuard(const std::string& source_path, const std::string& output_folder) {
    if (source_path.empty()) return;
    std::filesystem::path source(source_path);
    std::error_code error;
    std::filesystem::path folder = source.parent_path();
    if (folder.empty()) folder = ".";
    if (std::filesystem::equivalent(folder, output_folder, error) && !error) {
      source_name_ = source.filename().string();
    }
  }

  void Check(const std::string& folder, const std::string& name) const {
    if (!source_name_.empty() && name == source_name_) {
      Fail("Cannot create file \"" + folder + name + "\". It is the picture being cut");
    }
  }

 private:
  std::string source_name_;
};

}  // namespace

std::string OutputFolderFor(const std::string& folder) {
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder;
  return folder + "/";
}

std::string FolderOfFile(const std::string& path) {
  std::size_t at = path.find_last_of('/');
  return at == std::string::npos ? std::string("./") : path.substr(0, at + 1);
}

void RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer) {
  CutObserver silent;
  if (observer == nullptr) observer = &silent;
  if (settings.gif_mode) Fail("Animated GIF tiles are not available yet");
  const std::string& folder = settings.output_folder;
  SourceGuard guard(settings.source_path, folder);

  const Raster source = SourceRaster(picture);
  Raster tile;
  tile.SetSize(settings.tile_width, settings.tile_height);
  JpegPicture jpeg_writer;
  const TileGrid grid =
      MakeTileGrid(source.Height(), source.Width(), settings.tile_height, settings.tile_width);
  observer->Started(grid.TileCount());

  MosaicPages pages;
  int done = 0;
  for (int row = 0; row < grid.rows; ++row) {
    pages.StartRow();
    for (int column = 0; column < grid.columns; ++column) {
      CutTile(grid, row, column, source, tile);
      const std::string stem = grid.Stem(row, column);
      if (settings.save_bmp) {
        guard.Check(folder, stem + ".bmp");
        tile.SaveFile(folder + stem + ".bmp");
      }
      if (settings.save_jpg) {
        guard.Check(folder, stem + ".jpg");
        jpeg_writer.CopyFrom(&tile);
        jpeg_writer.SaveFile(folder + stem + ".jpg");
      }
      pages.AddTile(stem);
      observer->TileDone(++done);
    }
    pages.EndRow();
  }
  observer->SavingPages();
  pages.Write(folder, settings.gif_mode, settings.save_bmp);
  observer->Finished();
}

}  // namespace tilvex
