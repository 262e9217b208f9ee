#include "tiling/cutting_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tiling/cut_stage.h"
#include "tiling/gif_tiles.h"
#include "tiling/mosaic_pages.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"

namespace tilvex {

namespace {

// The folders a cut makes for its output, removed again (when still empty)
// unless the cut commits, so that a cut that does not commit leaves no
// trace.
class OutputFolder {
 public:
  OutputFolder(const CutSettings& settings, const std::string& first_name) {
    const std::string& folder = settings.output_folder;
    if (settings.create_folder) {
      // Each missing level, from the top down.
      for (std::size_t at = folder.find('/', 1); at != std::string::npos;
           at = folder.find('/', at + 1)) {
        const std::string level = folder.substr(0, at);
        if (::mkdir(level.c_str(), 0777) == 0) {
          made_.push_back(level);
        } else if (errno != EEXIST) {
          FailCreate(folder + first_name, errno);
        }
      }
    }
  }
  ~OutputFolder() {
    if (kept_) return;
    for (auto level = made_.rbegin(); level != made_.rend(); ++level) ::rmdir(level->c_str());
  }
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // The folders made stay, and their names reach the disk with the cut.
  void Keep() {
    kept_ = true;
    for (const std::string& level : made_) {
      const int parent = ::open(FolderOfFile(level).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (parent < 0) continue;
      ::fsync(parent);
      ::close(parent);
    }
  }

 private:
  std::vector<std::string> made_;
  bool kept_ = false;
};

// What one worker needs to write tiles: its own tile raster, JPEG writer
// and file bytes, reused from tile to tile.
class TileWriter {
 public:
  TileWriter(const CutPlan& plan, const CutStage& stage, GifTileSource* gif)
      : plan_(plan), grid_(plan.Grid()), stage_(stage), gif_(gif) {}

  // Writes the still tiles of tile (row, column) of the band: BMP, then
  // JPEG. A GIF's animated tile is made already.
  void Write(const RowBand& band, int row, int column) {
    Rect rect = grid_.TileRect(row, column);
    rect.top -= band.top;
    rect.bottom -= band.top;
    tile_.SetSize(grid_.CroppedWidth(column), grid_.CroppedHeight(row));
    CopyRectangle(tile_, Rect{0, 0, grid_.tile_width, grid_.tile_height}, *band.raster, rect);

    const std::string stem = grid_.Stem(row, column);
    if (plan_.WritesBmp()) Save(tile_, stem + ".bmp");
    // Animated tiles come with the JPEG of their last frame.
    if (gif_ != nullptr) {
      SaveJpeg(gif_->LastFrameTile(row, column), stem + ".jpg");
    } else if (plan_.Settings().save_jpg) {
      SaveJpeg(tile_, stem + ".jpg");
    }
  }

 private:
  void Save(Picture& picture, const std::string& name) {
    bytes_.clear();
    picture.SaveStream(bytes_);
    stage_.Write(name, bytes_);
  }
  void SaveJpeg(Raster& tile, const std::string& name) {
    jpeg_.CopyFrom(&tile);
    Save(jpeg_, name);
  }

  const CutPlan& plan_;
  const TileGrid& grid_;
  const CutStage& stage_;
  GifTileSource* gif_;
  Raster tile_;
  JpegPicture jpeg_;
  Bytes bytes_;
};

// A grid row of fewer pixels than this costs less to write, and its band
// to read, than handing it to other threads: a picture a few pixels wide
// and millions high has millions of such rows, written one after another.
constexpr std::int64_t kRowPixelsWorthSharing = std::int64_t{1} << 16;

// What the animated tiles of a cut may take: the settings' bound, or a
// thousand times the picture's file where that is more. Real animations
// stay far below (a 0.75 MB GIF of 259 frames: 69 MB of tiles).
std::uint64_t AnimatedTileBound(const CutSettings& settings, const GifTileSource& gif) {
  constexpr std::uint64_t kTimesTheFile = 1000;
  return std::max(settings.animated_tile_bytes, kTimesTheFile * gif.FileBytes());
}

[[noreturn]] void FailAnimatedTileBytes(std::uint64_t bytes) {
  constexpr double kGiB = 1 << 30;
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", static_cast<double>(bytes) / kGiB);
  Fail(std::string("Анимированные фрагменты заняли бы не меньше ") + size +
       " ГБ: больше 1 ГБ и в 1000 с лишним раз больше самого файла. Увеличьте фрагменты или "
       "откажитесь от анимированных GIF");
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
    if (written > bound_) FailAnimatedTileBytes(written);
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
    if (fewest > gif_bound) FailAnimatedTileBytes(fewest);
  }
  OutputFolder folder(settings, plan.FirstName());
  CutStage stage(plan, stop);
  if (!stage.Made()) return Stopped(plan);
  observer->Started(grid.TileCount());
  TileGifFiles gif_files(stage, gif_bound);

  std::vector<std::unique_ptr<TileWriter>> writers;
  for (int slot = 0; slot < WorkPool::Shared().Slots(); ++slot) {
    writers.push_back(std::make_unique<TileWriter>(plan, stage, gif));
  }
  MosaicPageWriter pages(stage, plan.PageNames());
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
      band = source.Rows(row * grid.tile_height, grid.CroppedHeight(row));
    }
    ParallelLoop loop(
        grid.columns, [&, row](int column, int slot) { writers[slot]->Write(band, row, column); },
        &stop, share);
    // The next band is read while the other threads write this one's tiles.
    RowBand next;
    if (row + 1 < grid.rows && gif == nullptr)
      next = source.Rows((row + 1) * grid.tile_height, grid.CroppedHeight(row + 1));
    loop.Finish([&](int) { tell(++done); });
    if (stop.Requested()) return Stopped(plan);
    pages.AddRow(grid, row);
    if (gif == nullptr) band = next;
  }
  observer->SavingPages();
  pages.Finish();
  if (stop.Requested()) return Stopped(plan);
  if (!stage.Commit([&] { observer->Committing(); })) return Stopped(plan);
  folder.Keep();
  observer->Finished();

  CutSummary summary;
  summary.output_folder = settings.output_folder;
  summary.tile_count = grid.TileCount();
  summary.tile_files = grid.TileCount() * plan.FilesPerTile();
  summary.pages = plan.PageNames();
  summary.result_page = plan.ResultPage();
  return summary;
}

// The animated tiles of a GIF and its still ones, all from its file.
CutSummary RunAnimatedTiles(const CutSettings& settings, const StopRequest& stop,
                            CutObserver* observer) {
  GifTileSource gif(settings.source_path, &stop);
  return RunTiles(gif, &gif, settings, stop, observer);
}

}  // namespace

CutSummary CutJob::Run(Picture& picture, CutObserver* observer) {
  if (settings_.gif_mode && picture.CutsIntoAnimatedTiles()) {
    return RunAnimatedTiles(settings_, stop_, observer);
  }
  std::unique_ptr<TileSource> source = WholePictureSource(picture);
  return RunTiles(*source, nullptr, settings_, stop_, observer);
}

CutSummary CutJob::RunFile(const std::string& path, CutObserver* observer) {
  settings_.source_path = path;
  if (settings_.gif_mode && CutsIntoAnimatedTiles(path)) {
    return RunAnimatedTiles(settings_, stop_, observer);
  }
  const ViewOptions view{.keep_orientation = settings_.keep_orientation};
  std::unique_ptr<TileSource> source = StreamingFileSource(path, view);
  return RunTiles(*source, nullptr, settings_, stop_, observer);
}

CutSummary CutJob::RunFrom(TileSource& source, CutObserver* observer) {
  return RunTiles(source, nullptr, settings_, stop_, observer);
}

CutSummary RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer) {
  return CutJob(settings).Run(picture, observer);
}

CutSummary RunCutFrom(TileSource& source, const CutSettings& settings, CutObserver* observer) {
  return CutJob(settings).RunFrom(source, observer);
}

}  // namespace tilvex
