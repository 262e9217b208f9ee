#include "tiling/cut_job.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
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
  TileWriter(const CutPlan& plan, const CutStage& stage, GifTileSource* gif, bool keeps_opacity)
      : plan_(plan),
        grid_(plan.Grid()),
        stage_(stage),
        gif_(gif),
        keeps_opacity_(keeps_opacity),
        shows_over_white_(plan.Writes(TileFile::kBmp) || plan.Writes(TileFile::kJpg)),
        only_jpeg_(gif == nullptr && !keeps_opacity && plan.TileFiles().size() == 1 &&
                   plan.Writes(TileFile::kJpg)) {
    jpeg_.options.quality = plan.Settings().jpeg_quality;
  }

  // Writes tile (row, column) of the band, its files in the plan's order.
  // A GIF's animated tile is written already, as it grew.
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
    Raster* jpeg_of = gif_ != nullptr ? &gif_->LastFrameTile(row, column) : over_white;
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
    // Copied from the band again into a raster kept from tile to tile, not
    // from the tile, whose copy would make new pixels for every tile.
    opaque_.SetSize(tile_.Width(), tile_.Height());
    CopyWithOpacity(opaque_, band, rect);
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
  GifTileSource* gif_;
  const bool keeps_opacity_;
  const bool shows_over_white_;
  // The JPEG tiles are the only files, of the picture's own pixels.
  const bool only_jpeg_;
  Raster tile_;
  Raster opaque_;
  JpegPicture jpeg_;
  Bytes bytes_;
};

// A grid row of fewer pixels than this costs less to write, and its band
// to read, than handing it to other threads: a picture a few pixels wide
// and millions high has millions of such rows, written one after another.
constexpr std::int64_t kRowPixelsWorthSharing = std::int64_t{1} << 16;

// A few bytes of GIF can ask for a frame per tile many thousand times over:
// the tile GIFs of a cut may take the settings' bound (1 GiB unless a test
// lowers it) or a thousand times the picture's file where that is more.
// Real animations stay far below (a 0.75 MB GIF of 259 frames: 69 MB of
// tiles).
std::uint64_t AnimatedTileBound(const CutSettings& settings, const GifTileSource& gif) {
  constexpr std::uint64_t kTimesTheFile = 1000;
  return std::max(settings.animated_tile_bytes, kTimesTheFile * gif.FileBytes());
}

// The tile GIFs of a cut, written into its stage as they grow. What they
// take is counted as it is written, by every thread: the cut fails as soon
// as it passes the bound, whatever the estimate said before the cut began
// (a few kilobytes of GIF whose frames change every tile can take far more
// than the fewest bytes).
class TileGifFiles final : public TileGifOutput {
 public:
  TileGifFiles(const CutStage& stage, std::uint64_t bound) : stage_(stage), bound_(bound) {}

  int Create(const std::string& name) override { return stage_.Create(name); }
  void Append(const std::string& name, int fd, ByteSpan bytes) override {
    const std::uint64_t written = written_.fetch_add(bytes.size()) + bytes.size();
    if (written > bound_) Fail(Fault::kAnimatedTilesTooLarge, {.amount = written});
    const int error = WriteAll(fd, bytes);
    if (error != 0) FailCreate(stage_.OutputFolder() + name, error);
  }
  void Close(const std::string& name, int fd) override {
    if (::close(fd) != 0) FailCreate(stage_.OutputFolder() + name, errno);
  }

 private:
  const CutStage& stage_;
  const std::uint64_t bound_;
  std::atomic<std::uint64_t> written_ = 0;
};

CutSummary Stopped(const CutPlan& plan) {
  CutSummary summary;
  summary.stopped = true;
  summary.output_folder = plan.Settings().output_folder;
  summary.tile_count = plan.Grid().TileCount();
  return summary;
}

// Cuts the tiles of `source`; with `gif` (the source itself), its
// animated tiles too.
CutSummary RunTiles(TileSource& source, GifTileSource* gif, const CutSettings& settings,
                    const StopRequest& stop, CutObserver* observer) {
  CutObserver silent;
  if (observer == nullptr) observer = &silent;
  const CutPlan plan(settings, source.Height(), source.Width(), gif != nullptr);
  const TileGrid& grid = plan.Grid();

  // The source GIF has been read through before anything is written, so a
  // file that is no GIF ends the cut before the first tile; so does one
  // whose tiles would take too much at the least.
  std::uint64_t gif_bound = 0;
  if (gif != nullptr) {
    if (stop.Requested()) return Stopped(plan);
    gif_bound = AnimatedTileBound(settings, *gif);
    const std::uint64_t fewest = gif->FewestTileBytes(grid.TileCount());
    if (fewest > gif_bound) Fail(Fault::kAnimatedTilesTooLarge, {.amount = fewest});
  }
  CutStage stage(plan, stop);
  if (!stage.Made()) return Stopped(plan);
  observer->Started(grid.TileCount());
  TileGifFiles gif_files(stage, gif_bound);

  std::vector<std::unique_ptr<TileWriter>> writers;
  for (int slot = 0; slot < WorkPool::Shared().Slots(); ++slot) {
    writers.push_back(std::make_unique<TileWriter>(plan, stage, gif, source.KeepsOpacity()));
  }
  MosaicPageWriter pages(stage, plan.Pages());
  const bool share =
      gif != nullptr || std::int64_t{source.Width()} * grid.tile_height >= kRowPixelsWorthSharing;
  int done = 0;
  // Progress only goes forward: the animated tiles of a band are told as
  // their frames are gone through, before their still tiles are written.
  int told = 0;
  auto tell = [&](int tiles) {
    if (tiles > told) observer->TileDone(told = tiles);
  };
  int animated_rows = 0;  // grid rows whose animated tiles are made
  RowBand band;
  if (grid.rows > 0 && gif == nullptr) band = source.Rows(0, grid.CroppedHeight(0));
  for (int row = 0; row < grid.rows; ++row) {
    if (stop.Requested()) return Stopped(plan);
    if (gif != nullptr && row == animated_rows) {
      // The animated tiles of the next grid rows, on every thread; their
      // still tiles, cut from the first frame, follow row by row.
      animated_rows = gif->MakeRows(grid, row, gif_files, &stop,
                                    [&, before = done](int tiles) { tell(before + tiles); });
      if (stop.Requested()) return Stopped(plan);
      band = source.Rows(grid.Top(row), grid.CroppedHeight(row));
    }
    ParallelLoop loop(
        grid.columns, [&, row](int column, int slot) { writers[slot]->Write(band, row, column); },
        &stop, share);
    // The next band is read while the other threads write this one's tiles.
    RowBand next;
    if (row + 1 < grid.rows && gif == nullptr) {
      next = source.Rows(grid.Top(row + 1), grid.CroppedHeight(row + 1));
    }
    loop.Finish([&](int) { tell(++done); });
    if (stop.Requested()) return Stopped(plan);
    pages.AddRow(grid, row);
    if (gif == nullptr) band = next;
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

// The animated tiles of a GIF and its still ones, all from its file, read
// frame by frame.
CutSummary RunAnimatedTiles(const CutSettings& settings, const StopRequest& stop,
                            CutObserver* observer) {
  GifTileSource gif(settings.source_path, &stop);
  return RunTiles(gif, &gif, settings, stop, observer);
}

}  // namespace

CutSummary CutJob::Run(Picture& picture, CutObserver* observer) {
  if (settings_.animated_tiles && picture.CutsIntoAnimatedTiles()) {
    return RunAnimatedTiles(settings_, stop_, observer);
  }
  std::unique_ptr<TileSource> source = WholePictureSource(picture, TileOpacity());
  return RunTiles(*source, nullptr, settings_, stop_, observer);
}

CutSummary CutJob::RunFile(const std::string& path, CutObserver* observer) {
  settings_.source_path = path;
  if (settings_.animated_tiles && CutsIntoAnimatedTiles(path)) {
    return RunAnimatedTiles(settings_, stop_, observer);
  }
  const ViewOptions view{.keep_orientation = settings_.keep_orientation};
  std::unique_ptr<TileSource> source = StreamingFileSource(path, view, TileOpacity());
  return RunTiles(*source, nullptr, settings_, stop_, observer);
}

Opacity CutJob::TileOpacity() const {
  return settings_.save_png || settings_.save_webp ? Opacity::kKept : Opacity::kOverWhite;
}

CutSummary CutJob::RunFrom(TileSource& source, CutObserver* observer) {
  return RunTiles(source, nullptr, settings_, stop_, observer);
}

}  // namespace tilvex
