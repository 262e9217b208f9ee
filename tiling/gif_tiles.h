// Animated GIF tiles: every tile of a GIF picture also as an animated GIF
// that shows the tile's rectangle of the animation as a viewer composes it,
// frame by frame with the source frames' delays, and the source's
// image-wide data.
//
// What a cut holds does not grow with the frames, nor with the picture: the
// tiles are made a band of grid rows at a time (a part of their columns at
// a time where the band has more tiles than files may be open), each one
// pass through the file that reads, decodes and composes the frames one
// after another over the band alone, adds each frame to every tile GIF of
// the band and writes the tile GIFs to their files as they grow. The
// file's own LZW data is what is read again for the next band.
#ifndef TILVEX_TILING_GIF_TILES_H_
#define TILVEX_TILING_GIF_TILES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "picture/raster.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"

namespace tilvex {

class FrameRowReader;
class GifFrame;
class GifImage;
class InputFile;
class StopRequest;

// Where the tile GIFs go: files of the cut, each written in pieces as it
// grows. Called from any thread, for different files at once.
class TileGifOutput {
 public:
  virtual ~TileGifOutput() = default;
  // A new file `name` of the cut, open for writing.
  virtual int Create(const std::string& name) = 0;
  // Writes `bytes` on to the file `name` open as `fd`. Fails naming the
  // file when it cannot be written, and once the tile GIFs of the cut take
  // more than it allows.
  virtual void Append(const std::string& name, int fd, ByteSpan bytes) = 0;
  // Closes the file `name`, failing naming it when that fails.
  virtual void Close(const std::string& name, int fd) = 0;
};

// The source GIF of a cut: read once through at the start, then once more
// for every band of grid rows (or part of one) whose tiles it makes. Also
// the rows of the first frame as the picture shows it, which the still
// tiles are cut from.
class GifTileSource final : public TileSource {
 public:
  // Opens the GIF file and goes through its frames: what the tile GIFs
  // carry for the whole image, each frame's timing, and whether every frame
  // covers the screen. Fails as reading the picture or decoding any of its
  // frames would, the first frame that fails giving the failure. A stop
  // request ends the reading early, leaving a source that must not be used.
  explicit GifTileSource(const std::string& path, const StopRequest* stop = nullptr);
  ~GifTileSource() override;
  GifTileSource(const GifTileSource&) = delete;
  GifTileSource& operator=(const GifTileSource&) = delete;

  // The picture's size: the screen the frames are composed on, or 0 x 0
  // for a GIF without frames.
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int FrameCount() const { return frame_count_; }
  // The size of the file as it was opened.
  std::uint64_t FileBytes() const;

  // The fewest bytes the tile GIFs of `tile_count` tiles can take: every
  // frame a tile cannot merge into the one before costs at least a control
  // extension, a descriptor and one pixel.
  std::uint64_t FewestTileBytes(int tile_count) const;

  // Makes the animated tiles of `grid` from grid row `first_row` on, as
  // many rows as are made together (at least one): each tile GIF written
  // into `output` (as "<stem>.gif") as it grows, the tiles of the first
  // and last frames kept for Rows() and LastFrameTile(). Returns the grid row after
  // the last one made. A stop request ends the work between frames, the
  // tile GIFs unfinished.
  //
  // `progress` hears on the calling thread how many of the band's tiles
  // the work done stands for, counting the frames gone through.
  int MakeRows(const TileGrid& grid, int first_row, TileGifOutput& output, const StopRequest* stop,
               const std::function<void(int tiles)>& progress);

  // Picture rows of the first frame as the picture shows it, white where
  // transparent, 32 bits per pixel: only rows of the grid rows made last.
  RowBand Rows(int top, int count) override;
  // The tile (row, column) of the last frame, white where transparent, of
  // the grid rows made last.
  Raster& LastFrameTile(int row, int column);

 private:
  class Band;
  class TileAnimation;
  struct Frame;

  void MakeBand(Band& band, const Rect& area, const StopRequest* stop,
                const std::function<void(int frames)>& progress);

  std::unique_ptr<InputFile> file_;
  // The image-wide data of the tiles: the source's, the comment shortened.
  std::unique_ptr<GifImage> wide_;
  int width_ = 0;
  int height_ = 0;
  int frame_count_ = 0;
  // Frames after the first too short to merge with the one before
  // (delays under 20 ms, which browsers lengthen).
  int short_frames_ = 0;
  bool whole_frames_ = true;
  // Of the grid rows made last: the first, its top screen row and the grid's
  // columns; the first frame over their screen rows; each tile's last frame.
  int band_first_row_ = 0;
  int band_top_ = 0;
  int band_columns_ = 0;
  Raster band_first_;
  std::vector<Raster> band_lasts_;
  // Readers of frames that reach below the band made last, kept while
  // their decoders fit a budget, so that the next band goes on where they
  // stopped; their bytes.
  std::map<int, std::unique_ptr<FrameRowReader>> kept_;
  std::size_t kept_bytes_ = 0;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_GIF_TILES_H_
