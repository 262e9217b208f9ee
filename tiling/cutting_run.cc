#include "tiling/cutting_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tiling/gif_tiles.h"
#include "tiling/mosaic_pages.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"
#include "tiling/worker_thread.h"

namespace tilvex {

namespace {

// Whether the run writes a file of this name into its output folder: the
// stems of the grid with the extensions the settings ask for, and the pages.
bool WrittenByRun(const std::string& name, const CutSettings& settings, const TileGrid& grid) {
  for (const char* page : {kJpgPageName, kBmpPageName, kGifPageName}) {
    if (name == page) return true;
  }
  // A tile name: row digits, "-", column digits, extension.
  std::size_t dash = name.find('-');
  std::size_t dot = name.rfind('.');
  if (dash == std::string::npos || dot == std::string::npos || dot < dash) return false;
  const std::string row = name.substr(0, dash);
  const std::string column = name.substr(dash + 1, dot - dash - 1);
  const std::string extension = name.substr(dot);
  auto number = [](const std::string& digits) {
    if (digits.empty() || digits.size() > 9) return -1;
    for (char c : digits) {
      if (c < '0' || c > '9') return -1;
    }
    return std::stoi(digits);
  };
  int r = number(row);
  int c = number(column);
  if (r < 1 || c < 1 || r > grid.rows || c > grid.columns ||
      grid.Stem(r - 1, c - 1) != row + "-" + column) {
    return false;
  }
  return (extension == ".bmp" && settings.save_bmp) ||
         (extension == ".jpg" && (settings.save_jpg || settings.gif_mode)) ||
         (extension == ".gif" && settings.gif_mode);
}

// The name of a file the run would write that is the picture it cuts, or
// empty. Files are compared, not paths: whatever links lead to the
// picture or from a name in the output folder, the same device and inode
// is the same file.
std::string NameThatWouldReplaceSource(const CutSettings& settings, const TileGrid& grid) {
  struct stat source;
  if (settings.source_path.empty() || ::stat(settings.source_path.c_str(), &source) != 0) {
    return {};
  }
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(settings.output_folder, error)) {
    const std::string name = entry.path().filename().string();
    struct stat written;
    if (WrittenByRun(name, settings, grid) && ::stat(entry.path().c_str(), &written) == 0 &&
        written.st_dev == source.st_dev && written.st_ino == source.st_ino) {
      return name;
    }
  }
  return {};
}

// What one worker needs to write tiles: its own tile raster and JPEG writer.
class TileWriter {
 public:
  TileWriter(const CutSettings& settings, const TileGrid& grid, const GifTileSource* gif)
      : settings_(settings), grid_(grid), gif_(gif) {}

  // Writes tile (row, column) of the band: BMP, then JPEG, then GIF.
  void Write(const RowBand& band, int row, int column) {
    Rect rect = grid_.TileRect(row, column);
    rect.top -= band.top;
    rect.bottom -= band.top;
    tile_.SetSize(grid_.CroppedWidth(column), grid_.CroppedHeight(row));
    CopyRectangle(tile_, Rect{0, 0, grid_.tile_width, grid_.tile_height}, *band.raster, rect);

    const std::string& folder = settings_.output_folder;
    const std::string stem = grid_.Stem(row, column);
    if (settings_.save_bmp) {
      tile_.SaveFile(folder + stem + ".bmp");
    }
    // In GIF mode the JPEG file ends up holding the tile of the last frame
    // (whether JPEG tiles are asked for or not), so it is written once,
    // with the animated tile.
    const bool jpeg_of_frames = gif_ != nullptr && gif_->FrameCount() > 0;
    if (settings_.save_jpg && !jpeg_of_frames) {
      jpeg_writer_.CopyFrom(&tile_);
      jpeg_writer_.SaveFile(folder + stem + ".jpg");
    }
    if (gif_ != nullptr) {
      gif_->WriteTile(grid_.TileRect(row, column), tile_, &jpeg_writer_, folder + stem + ".jpg",
                      folder + stem + ".gif");
    }
  }

 private:
  const CutSettings& settings_;
  const TileGrid& grid_;
  const GifTileSource* gif_;
  Raster tile_;
  JpegPicture jpeg_writer_;
};

// A grid row of fewer pixels than this costs less to write, and its band
// to read, than starting a thread: a picture a few pixels wide and millions
// high has millions of such rows, written one after the other.
constexpr std::int64_t kRowPixelsWorthAThread = std::int64_t{1} << 16;

bool RowsWorthThreads(const TileGrid& grid, int width) {
  return std::int64_t{width} * grid.tile_height >= kRowPixelsWorthAThread;
}

// Writes the tiles of one grid row on every core (on one, for small rows of
// still tiles). Tiles finish in any order; they are reported in grid order,
// and the first tile in that order that failed ends the run with its
// message once the others have stopped.
class RowWriter {
 public:
  RowWriter(const CutSettings& settings, const TileGrid& grid, const GifTileSource* gif,
            bool threads) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned workers =
        threads || gif != nullptr ? std::min<unsigned>(cores, std::max(1, grid.columns)) : 1;
    for (unsigned i = 0; i < workers; ++i) {
      writers_.push_back(std::make_unique<TileWriter>(settings, grid, gif));
    }
  }

  void WriteRow(const RowBand& band, int row, int columns, CutObserver& observer, int& done) {
    outcomes_.assign(static_cast<std::size_t>(columns), {});
    finished_.assign(static_cast<std::size_t>(columns), 0);
    next_ = 0;
    stop_ = false;
    // Joined on the way out, a failure to start one of them included.
    std::vector<std::jthread> threads;
    try {
      for (std::size_t i = 1; i < writers_.size(); ++i) {
        threads.push_back(StartWorker([&, i] { Work(*writers_[i], band, row, columns); }));
      }
    } catch (...) {
      stop_ = true;
      throw;
    }
    // This thread writes too, and reports between its own tiles.
    std::exception_ptr failure;
    int reported = 0;
    auto report = [&] {
      std::unique_lock lock(mutex_);
      while (reported < columns && finished_[reported] && !failure) {
        if (outcomes_[reported]) {
          failure = outcomes_[reported];
          stop_ = true;
          break;
        }
        ++reported;
        lock.unlock();
        observer.TileDone(++done);
        lock.lock();
      }
    };
    for (;;) {
      int column = next_.fetch_add(1);
      if (column >= columns || stop_) break;
      Run(*writers_[0], band, row, column);
      report();
    }
    for (std::jthread& thread : threads) thread.join();
    // Tiles start in grid order, so every tile before the first failure in
    // that order has finished by now; the tiles after it may not have run.
    for (; reported < columns && !failure; ++reported) {
      if (!finished_[reported]) break;
      if (outcomes_[reported]) {
        failure = outcomes_[reported];
        break;
      }
      observer.TileDone(++done);
    }
    if (!failure && reported < columns) {
      for (const std::exception_ptr& outcome : outcomes_) {
        if (outcome) {
          failure = outcome;
          break;
        }
      }
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  void Work(TileWriter& writer, const RowBand& band, int row, int columns) {
    for (;;) {
      int column = next_.fetch_add(1);
      if (column >= columns || stop_) return;
      Run(writer, band, row, column);
    }
  }

  void Run(TileWriter& writer, const RowBand& band, int row, int column) {
    std::exception_ptr outcome;
    try {
      writer.Write(band, row, column);
    } catch (...) {
      outcome = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    outcomes_[column] = outcome;
    finished_[column] = 1;
    if (outcome) stop_ = true;
  }

  std::vector<std::unique_ptr<TileWriter>> writers_;
  std::vector<std::exception_ptr> outcomes_;
  std::vector<char> finished_;
  std::atomic<int> next_ = 0;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
};

}  // namespace

std::string OutputFolderFor(const std::string& folder) {
  if (!folder.empty() && folder.back() == '/') return folder;
  return folder + "/";
}

std::string FolderOfFile(const std::string& path) {
  std::size_t at = path.find_last_of('/');
  return at == std::string::npos ? std::string("./") : path.substr(0, at + 1);
}

namespace {

void RunTiles(TileSource& source, const GifTileSource* gif, const CutSettings& settings,
              CutObserver* observer) {
  CutObserver silent;
  if (observer == nullptr) observer = &silent;
  const TileGrid grid =
      MakeTileGrid(source.Height(), source.Width(), settings.tile_height, settings.tile_width);
  if (std::string name = NameThatWouldReplaceSource(settings, grid); !name.empty()) {
    Fail("Файл \"" + name +
         "\" с исходным изображением был бы заменён фрагментом с тем же именем. "
         "Укажите другую папку для сохранения фрагментов");
  }
  // Temporary files of an earlier run that was killed mid-write.
  RemoveLeftoverTemporaries(settings.output_folder);
  observer->Started(grid.TileCount());

  MosaicPages pages;
  const bool threads = RowsWorthThreads(grid, source.Width());
  RowWriter writer(settings, grid, gif, threads);
  int done = 0;
  // The next band is read while the tiles of this one are written.
  auto read_band = [&](int row) {
    return Started([&] {
      return std::async(threads ? std::launch::async : std::launch::deferred,
                        [&source, &grid, row] {
                          return source.Rows(row * grid.tile_height, grid.CroppedHeight(row));
                        });
    });
  };
  std::future<RowBand> next_band;
  if (grid.rows > 0) next_band = read_band(0);
  for (int row = 0; row < grid.rows; ++row) {
    RowBand band = next_band.get();
    if (row + 1 < grid.rows) next_band = read_band(row + 1);
    writer.WriteRow(band, row, grid.columns, *observer, done);
    pages.StartRow();
    for (int column = 0; column < grid.columns; ++column) pages.AddTile(grid.Stem(row, column));
    pages.EndRow();
  }
  observer->SavingPages();
  pages.Write(settings.output_folder, settings.gif_mode, settings.save_bmp);
  observer->Finished();
}

// In GIF mode the source file is read for the run before anything else, so
// a file that is no GIF ends the run before the first tile.
std::unique_ptr<GifTileSource> GifSourceFor(const CutSettings& settings) {
  if (!settings.gif_mode) return nullptr;
  return std::make_unique<GifTileSource>(settings.source_path);
}

}  // namespace

void RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer) {
  std::unique_ptr<GifTileSource> gif = GifSourceFor(settings);
  std::unique_ptr<TileSource> source = WholePictureSource(picture);
  RunTiles(*source, gif.get(), settings, observer);
}

void RunCutFrom(TileSource& source, const CutSettings& settings, CutObserver* observer) {
  std::unique_ptr<GifTileSource> gif = GifSourceFor(settings);
  RunTiles(source, gif.get(), settings, observer);
}

}  // namespace tilvex
