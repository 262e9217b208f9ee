#include "tiling/cut_job.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "picture/blend.h"
#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/png/png_encoder.h"
#include "picture/raster.h"
#include "picture/webp/webp_encoder.h"
#include "tiling/cut_stage.h"
#include "tiling/gif_tiles.h"
#include "tiling/mosaic_pages.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"
#include "tiling/work_pool.h"

namespace tilvex {

namespace {

// Copies the tile's pixels, opacity and all, from `rect` of the band.
void CopyWithOpacity(Raster& tile, const Raster& band, const Rect& rect) {
  const std::size_t row_bytes = 4 * static_cast<std::size_t>(tile.Width());
  std::uint8_t* to = tile.MutableBits();
  for (int y = 0; y < tile.Height(); ++y, to += tile.Stride()) {
    std::memcpy(to, band.Row(rect.top + y) + 4 * static_cast<std::size_t>(rect.left), row_bytes);
  }
}

// What one worker needs to write tiles: its own tile raster, JPEG writer
// and file bytes, reused from tile to tile.
class TileWriter {
 public:
  TileWriter(const CutPlan& plan, const CutStage& stage, const GifTileSource* gif,
             bool keeps_opacity, const StopRequest& stop)
      : plan_(plan),
        grid_(plan.Grid()),
        stage_(stage),
        gif_(gif),
        keeps_opacity_(keeps_opacity),
        shows_over_white_(plan.Writes(TileFile::kBmp) || plan.Writes(TileFile::kJpg)),
        only_jpeg_(gif == nullptr && !keeps_opacity && plan.TileFiles().size() == 1 &&
                   plan.Writes(TileFile::kJpg)),
        stop_(stop) {
    jpeg_.options.quality = plan.Settings().jpeg_quality;
  }

  // Writes tile (row, column) of the band, its files in the plan's order.
  void Write(const RowBand& band, int row, int column) {
    Rect rect = grid_.TileRect(row, column);
    rect.top -= band.top;
    rect.bottom -= band.top;
    if (only_jpeg_ && EncodesRowsAsTheyAre(*band.raster)) {
      // Encoded from the band itself: no tile is copied out only to be
      // read once.
      bytes_.clear();
      EncodeJpegPart(*band.raster,
                     Rect{rect.left, rect.top, rect.left + grid_.CroppedWidth(column),
                          rect.top + grid_.CroppedHeight(row)},
                     jpeg_.options, bytes_);
      stage_.Write(grid_.Stem(row, column) + plan_.TileFiles().front().extension, bytes_);
      return;
    }
    tile_.SetSize(grid_.CroppedWidth(column), grid_.CroppedHeight(row));
    Raster* over_white = Cut(*band.raster, rect);

    // An animated tile's JPEG shows its last frame; its BMP, as every
    // tile's, the picture as drawn (a GIF's first frame).
    Raster* jpeg_of = over_white;
    if (gif_ != nullptr) {
      last_frame_ = *over_white;
      gif_->MakeTile(grid_.TileRect(row, column), last_frame_, gif_bytes_, &stop_);
      if (stop_.Requested()) return;
      jpeg_of = &last_frame_;
    }
    const std::string stem = grid_.Stem(row, column);
    for (const TileFileKind& kind : plan_.TileFiles()) {
      const std::string name = stem + kind.extension;
      bytes_.clear();
      switch (kind.file) {
        case TileFile::kBmp:
          over_white->SaveStream(bytes_);
          break;
        case TileFile::kJpg:
          jpeg_.CopyFrom(jpeg_of);
          jpeg_.SaveStream(bytes_);
          break;
        case TileFile::kPng:
          EncodePng(tile_, keeps_opacity_, bytes_);
          break;
        case TileFile::kWebp:
          EncodeWebp(tile_, keeps_opacity_, WebpQuality(), bytes_);
          break;
        case TileFile::kGif:
          stage_.Write(name, gif_bytes_);
          continue;
      }
      stage_.Write(name, bytes_);
    }
  }

 private:
  // Cuts the tile at `rect` of the band into tile_; the tile as it shows
  // over white. BMP and JPEG tiles show the picture so, as it has always
  // been cut; PNG and WebP tiles keep its opacity.
  Raster* Cut(const Raster& band, const Rect& rect) {
    if (!keeps_opacity_) {
      CopyRectangle(tile_, Rect{0, 0, rect.Width(), rect.Height()}, band, rect);
      return &tile_;
    }
    CopyWithOpacity(tile_, band, rect);
    if (!shows_over_white_) return &tile_;
    opaque_ = tile_;
    std::uint8_t* pixels = opaque_.MutableBits();
    for (int y = 0; y < opaque_.Height(); ++y) {
      BlendOverWhite(pixels + opaque_.Stride() * y, opaque_.Width());
    }
    return &opaque_;
  }

  int WebpQuality() const {
    const int quality = plan_.Settings().webp_quality;
    return quality < 0 ? kWebpLossless : quality;
  }

  const CutPlan& plan_;
  const TileGrid& grid_;
  const CutStage& stage_;
  const GifTileSource* gif_;
  const bool keeps_opacity_;
  const bool shows_over_white_;
  // The JPEG tiles are the only files, of the picture's own pixels.
  const bool only_jpeg_;
  const StopRequest& stop_;
  Raster tile_;
  Raster opaque_;
  Raster last_frame_;
  JpegPicture jpeg_;
  Bytes bytes_;
  Bytes gif_bytes_;
};

// A grid row of fewer pixels than this costs less to write, and its band
// to read, than handing it to other threads: a picture a few pixels wide
// and millions high has millions of such rows, written one after another.
constexpr std::int64_t kRowPixelsWorthSharing = std::int64_t{1} << 16;

// A few bytes of GIF can ask for a frame per tile many thousand times over:
// a cut whose tile GIFs would take more than 1 GiB and more than a thousand
// times the picture's file is refused before anything is written. Real
// animations stay far below (a 0.75 MB GIF of 259 frames: 69 MB of tiles).
void CheckAnimatedTileBytes(const GifTileSource& gif, int tile_count, const std::string& path) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  constexpr std::uint64_t kTimesTheFile = 1000;
  const std::uint64_t fewest = gif.FewestTileBytes(tile_count);
  struct stat info;
  const std::uint64_t file_bytes =
      ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (fewest <= kGiB || fewest <= kTimesTheFile * file_bytes) return;
  Fail(Fault::kAnimatedTilesTooLarge, {.amount = fewest});
}

CutSummary Stopped(const CutPlan& plan) {
  CutSummary summary;
  summary.stopped = true;
  summary.output_folder = plan.Settings().output_folder;
  summary.tile_count = plan.Grid().TileCount();
  return summary;
}

CutSummary RunTiles(TileSource& source, bool animates, const CutSettings& settings,
                    const StopRequest& stop, CutObserver* observer) {
  CutObserver silent;
  if (observer == nullptr) observer = &silent;
  const CutPlan plan(settings, source.Height(), source.Width(), animates);
  const TileGrid& grid = plan.Grid();

  // The source GIF is read before anything is written, so a file that is
  // no GIF ends the cut before the first tile.
  std::unique_ptr<GifTileSource> gif;
  if (plan.AnimatedTiles()) {
    gif = std::make_unique<GifTileSource>(settings.source_path, &stop);
    if (stop.Requested()) return Stopped(plan);
    CheckAnimatedTileBytes(*gif, grid.TileCount(), settings.source_path);
  }
  CutStage stage(plan, stop);
  if (!stage.Made()) return Stopped(plan);
  observer->Started(grid.TileCount());

  std::vector<std::unique_ptr<TileWriter>> writers;
  for (int slot = 0; slot < WorkPool::Shared().Slots(); ++slot) {
    writers.push_back(
        std::make_unique<TileWriter>(plan, stage, gif.get(), source.KeepsOpacity(), stop));
  }
  MosaicPageWriter pages(stage, plan.Pages());
  const bool share =
      gif != nullptr || std::int64_t{source.Width()} * grid.tile_height >= kRowPixelsWorthSharing;
  int done = 0;
  RowBand band;
  if (grid.rows > 0) band = source.Rows(0, grid.CroppedHeight(0));
  for (int row = 0; row < grid.rows; ++row) {
    if (stop.Requested()) return Stopped(plan);
    ParallelLoop loop(
        grid.columns, [&, row](int column, int slot) { writers[slot]->Write(band, row, column); },
        &stop, share);
    // The next band is read while the other threads write this one's tiles.
    RowBand next;
    if (row + 1 < grid.rows) next = source.Rows(grid.Top(row + 1), grid.CroppedHeight(row + 1));
    loop.Finish([&](int) { observer->TileDone(++done); });
    if (stop.Requested()) return Stopped(plan);
    pages.AddRow(grid, row);
    band = next;
  }
  observer->SavingPages();
  pages.Finish();
  if (stop.Requested()) return Stopped(plan);
  if (!stage.Commit([&] { observer->Committing(); })) return Stopped(plan);

  CutSummary summary;
  summary.output_folder = settings.output_folder;
  summary.tile_count = grid.TileCount();
  summary.tile_files = std::int64_t{grid.TileCount()} * static_cast<int>(plan.TileFiles().size());
  summary.pages = plan.PageNames();
  summary.result_page = plan.ResultPage();
  return summary;
}

}  // namespace

CutSummary CutJob::Run(Picture& picture, CutObserver* observer) {
  std::unique_ptr<TileSource> source = WholePictureSource(picture, TileOpacity());
  return RunTiles(*source, picture.CutsIntoAnimatedTiles(), settings_, stop_, observer);
}

CutSummary CutJob::RunFile(const std::string& path, CutObserver* observer) {
  settings_.source_path = path;
  const ViewOptions view{.keep_orientation = settings_.keep_orientation};
  if (settings_.animated_tiles && CutsIntoAnimatedTiles(path)) {
    std::unique_ptr<Picture> picture = LoadPictureAsViewed(path, view);
    return Run(*picture, observer);
  }
  std::unique_ptr<TileSource> source = StreamingFileSource(path, view, TileOpacity());
  return RunTiles(*source, false, settings_, stop_, observer);
}

Opacity CutJob::TileOpacity() const {
  return settings_.save_png || settings_.save_webp ? Opacity::kKept : Opacity::kOverWhite;
}

CutSummary CutJob::RunFrom(TileSource& source, CutObserver* observer) {
  return RunTiles(source, false, settings_, stop_, observer);
}

}  // namespace tilvex
