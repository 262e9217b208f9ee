#include "tiling/gif_tiles.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>

#include "gif/composed_frame_encoder.h"
#include "gif/frame_composition.h"
#include "gif/frame_rendering.h"
#include "gif/gif_frame_reader.h"
#include "gif/gif_image.h"
#include "gif/gif_writer.h"
#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/limits.h"
#include "tiling/work_pool.h"

namespace tilvex {

namespace {

// The disposal methods tile frames ask for.
constexpr std::uint8_t kKeepFrame = 1;
constexpr std::uint8_t kClearFrame = 2;

// A tile GIF carries the source's comment up to this many bytes: a comment
// is copied into every tile, and a megabyte of it would be written again
// for each of thousands of tiles.
constexpr std::size_t kTileCommentBytes = 256;

// A band of grid rows holds about 24 bytes for each of its screen pixels
// (the composed screen and what it restores, each tile's two views of its
// pixels, the first and last frames' tiles) and a few kilobytes for each
// of its tiles (the tile GIF's writer, its frame waiting to be written, the
// bytes not yet written); it takes as many grid rows as these allow, one
// at least.
constexpr std::int64_t kBandPixels = std::int64_t{1} << 21;
constexpr std::int64_t kBandTiles = 2048;
// The tile GIFs of a band hold about this many bytes not yet written.
constexpr std::size_t kUnwrittenGifBytes = std::size_t{16} << 20;
// Frames are decoded and composed in chunks of at most this many frames
// and this many bytes of decoded rows; their data stays in the file, read a
// piece at a time as it is decoded.
constexpr int kChunkFrames = 1024;
constexpr std::size_t kChunkBytes = std::size_t{16} << 20;
// The decoders kept from one band for the next (a few hundred kilobytes
// each) hold at most this much.
constexpr std::size_t kKeptDecoderBytes = std::size_t{64} << 20;

SubBlockList CommentsForATile(const SubBlockList& lines) {
  SubBlockList kept;
  std::size_t left = kTileCommentBytes;
  for (const auto& line : lines) {
    if (left == 0) break;
    kept.push_back(line.substr(0, left));
    left -= kept.back().size();
  }
  return kept;
}

// What a tile GIF carries for the whole image comes from the source file.
// Each image gets a data holder of its own, since encoding a tile may give
// the image a global table.
void CopyImageWideData(const GifImage& from, GifImage& to) {
  const GifImageData& data = *from.shared_data;
  to.shared_data->comment_lines = CommentsForATile(data.comment_lines);
  to.shared_data->aspect_byte = data.aspect_byte;
  to.shared_data->color_bits = data.color_bits;
  to.shared_data->color_resolution = data.color_resolution;
  to.shared_data->global_palette = data.global_palette;
  to.format_version = from.format_version;
  to.screen_background = from.screen_background;
  to.loop_enabled = from.loop_enabled;
  to.loop_count = from.loop_count;
}

// The bounding rectangle of the points added.
class Bounds {
 public:
  void Add(int x, int y) {
    left_ = std::min(left_, x);
    right_ = std::max(right_, x + 1);
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y + 1);
  }
  bool empty() const { return right_ <= left_; }
  Rect rect() const { return empty() ? Rect{} : Rect{left_, top_, right_, bottom_}; }

 private:
  int left_ = std::numeric_limits<int>::max();
  int top_ = std::numeric_limits<int>::max();
  int right_ = std::numeric_limits<int>::min();
  int bottom_ = std::numeric_limits<int>::min();
};

// Browsers show a frame delay of 0 or 1 hundredths as 10, so a frame in
// which a tile does not change is added to the one before only where both
// delays are at least 2 hundredths: the tile then keeps the source's timing,
// and so stays in step with the other tiles of the mosaic. The sum stays
// within the 16 bits a GIF holds.
constexpr std::uint32_t kShortestMergedDelayMs = 20;

bool CanMerge(const GifFrame& shown, std::uint32_t delay_ms) {
  return shown.disposal_method == kKeepFrame && shown.delay_ms >= kShortestMergedDelayMs &&
         delay_ms >= kShortestMergedDelayMs && shown.delay_ms + delay_ms <= kLongestGifDelayMs;
}

void TakeEncoded(GifFrame& frame, const ComposedFrameEncoder::Encoded& encoded) {
  frame.shared_item = encoded.item;
  frame.has_local_table = encoded.local_table;
  frame.transparent_key = encoded.transparent_key;
}

// The size of the frame's raster, learnt without decoding it.
std::pair<int, int> FrameSize(const GifFrame& frame) {
  if (!frame.shared_item->encoded_data) return {0, 0};
  return {frame.shared_item->extent.width, frame.shared_item->extent.height};
}

// Fails as decoding the frame would before it decodes anything: for a frame
// without a colour table, or too large to hold.
void CheckDecodable(const GifFrame& frame) {
  const GifFrameData& item = *frame.shared_item;
  if (!item.encoded_data) return;
  CheckedPixelAreaBytes(item.extent.width, item.extent.height, RasterDepthFor(item.color_bits));
}

// A tile GIF, written as it grows: held while it is small, then written out
// in pieces once it passes a limit.
class TileGifFile {
 public:
  explicit TileGifFile(std::string name) : name_(std::move(name)) {}
  ~TileGifFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TileGifFile(const TileGifFile&) = delete;
  TileGifFile& operator=(const TileGifFile&) = delete;

  Bytes& bytes() { return bytes_; }
  void WriteIfOver(TileGifOutput& output, std::size_t limit) {
    if (bytes_.size() >= limit) Write(output);
  }
  // Writes the rest and closes the file.
  void Close(TileGifOutput& output) {
    Write(output);
    const int fd = fd_;
    fd_ = -1;
    output.Close(name_, fd);
    Bytes().swap(bytes_);
  }

 private:
  void Write(TileGifOutput& output) {
    if (fd_ < 0) fd_ = output.Create(name_);
    output.Append(name_, fd_, bytes_);
    bytes_.clear();
  }

  std::string name_;
  Bytes bytes_;
  int fd_ = -1;
};

// Splits [0, count) into `parts` runs as even as can be; run i is
// [Split(i), Split(i + 1)).
int Split(int count, int parts, int i) {
  return static_cast<int>(static_cast<std::int64_t>(count) * i / parts);
}

}  // namespace

// A frame of the file as a band needs it: read, its rows in the band
// decoded, and what composing needs of it.
struct GifTileSource::Frame {
  int index = 0;
  std::unique_ptr<GifFrame> source;
  std::unique_ptr<FrameRowReader> reader;
  Raster rows;  // the frame's rows that lie in the band
  GifComposition::Frame composing;
};

// One tile of a band, its GIF made frame by frame as the frames come.
class GifTileSource::TileAnimation {
 public:
  TileAnimation(const GifImage& wide, const TileGrid& grid, int row, int column, int frame_count)
      : row_(row),
        column_(column),
        rect_(grid.TileRect(row, column)),
        width_(grid.CroppedWidth(column)),
        height_(grid.CroppedHeight(row)),
        frame_count_(frame_count),
        file_(grid.Stem(row, column) + ".gif") {
    CopyImageWideData(wide, gif_);
    // A tile GIF of frames is GIF89a whatever the source's version: its
    // frames may carry control extensions, which GIF87a lacks.
    if (frame_count > 0) gif_.format_version = GifVersion::kGif89a;
  }

  int row() const { return row_; }
  int column() const { return column_; }
  // The tile's rectangle on the screen; an edge tile's reaches past it.
  const Rect& rect() const { return rect_; }
  Raster& last() { return last_; }
  TileGifFile& file() { return file_; }

  // Where every frame covers the screen and only the first has transparent
  // pixels, each tile frame is the frame's own tile, whole: frame `index`
  // is `frame`, whose rows from the band's top row `top` on are at hand.
  // Each frame is appended to the image, encoded, written and removed
  // again, so that no tile holds its frames: the bytes are those of saving
  // the image of every frame, since each frame is encoded on its own and
  // the first one encoded gives the image its global table, if it has none.
  void AddWholeFrame(int index, const Frame& frame, int top, Raster& work) {
    const bool last = index + 1 == frame_count_;
    Raster& tile = last ? last_ : work;
    tile.SetSize(width_, height_);
    const Rect whole_tile{0, 0, rect_.Width(), rect_.Height()};
    const Raster* raster = frame.composing.raster;
    const Rect from{rect_.left, rect_.top - top, rect_.right, rect_.bottom - top};
    CopyRectangle(tile, whole_tile, raster != nullptr ? *raster : Raster(), from);
    GifFrame& appended = gif_.FrameAt(gif_.AppendFrame(tile));
    gif_.SetFrameTransparentColor(appended, frame.source->transparent_key);
    gif_.SetFrameDelay(appended, frame.source->delay_ms);
    EncodePendingFrames(gif_);
    if (!writer_) {
      gif_.RecomputeLogicalSize();
      writer_.emplace(gif_, file_.bytes(), frame_count_);
    }
    writer_->Write(appended);
    gif_.RemoveFrame(0);
    // Only the first frame may have transparent pixels here; when it is
    // also the last, they show white.
    if (last && frame_count_ == 1 && frame.source->transparent_key != kNoColor) {
      Raster shown;
      shown.SetSize(tile.Width(), tile.Height());
      const Rect whole{0, 0, tile.Width(), tile.Height()};
      CopyRectangleKeyed(shown, whole, tile, whole, ResolveColor(frame.source->transparent_key));
      last_ = shown;
    }
  }
  void FinishWholeFrames() { writer_->Finish(); }

  // Otherwise tile frame k takes the tile from what a viewer shows after
  // tile frame k - 1 to the tile of the composed screen after source frame
  // k. It holds the bounding rectangle of the pixels that change,
  // transparent where a pixel stays as it is, or one transparent pixel when
  // none changes. A viewer can turn a pixel transparent only by disposing
  // of a frame, so a frame whose pixels the next one shows transparent is
  // cleared once shown, and its rectangle takes those pixels in. Each frame
  // is written as soon as it is made, through one frame object, so no tile
  // holds its frames.
  //
  // The tile as the source shows it after the first frame is at (left,
  // top) in `composer`'s area.
  void StartParts(const AreaComposer& composer, int left, int top) {
    // The first frame is the whole tile, so that the tile GIF's screen is.
    gif_.logical_width = static_cast<std::uint16_t>(width_);
    gif_.logical_height = static_cast<std::uint16_t>(height_);
    writer_.emplace(gif_, file_.bytes(), width_ > 0 && height_ > 0 ? frame_count_ : 0);
    shown_.resize(static_cast<std::size_t>(width_) * height_);
    viewer_.assign(shown_.size(), kTransparentPixel);
    for (int y = 0; y < height_; ++y) {
      std::copy_n(composer.Row(top + y) + left, width_, &shown_[Index(0, y)]);
    }
    dirty_ = Rect{0, 0, width_, height_};
  }

  // Writes the tile's frame `k` shown for `delay` ms, looking ahead to
  // frame k + 1: the part `next` of the tile may have changed there, as
  // `composer` shows at (left, top). For the last frame `next` is empty.
  void AddParts(int k, std::uint32_t delay, const Rect& next, const AreaComposer* composer,
                int left, int top, ComposedFrameEncoder& encoder, std::vector<ScreenPixel>& part) {
    auto after = [&](int y) { return composer->Row(top + y) + left; };
    Bounds clear;
    for (int y = next.top; y < next.bottom; ++y) {
      const ScreenPixel* now = &shown_[Index(0, y)];
      const ScreenPixel* coming = after(y);
      for (int x = next.left; x < next.right; ++x) {
        if (IsOpaque(now[x]) && !IsOpaque(coming[x])) clear.Add(x, y);
      }
    }
    Bounds draw;
    for (int y = dirty_.top; y < dirty_.bottom; ++y) {
      const ScreenPixel* now = &shown_[Index(0, y)];
      const ScreenPixel* before = &viewer_[Index(0, y)];
      for (int x = dirty_.left; x < dirty_.right; ++x) {
        if (now[x] != before[x]) draw.Add(x, y);
      }
    }
    const Rect rect = k == 0 ? Rect{0, 0, width_, height_} : UniteRects(draw.rect(), clear.rect());
    const bool clears = !clear.empty();

    if (IsEmptyRect(rect) && pending_ && CanMerge(frame_, delay)) {
      // Nothing changes in the tile: the frame before is shown longer.
      frame_.delay_ms += delay;
    } else if (IsEmptyRect(rect)) {
      if (pending_) writer_->Write(frame_);
      if (!unchanged_) unchanged_ = encoder.Encode(&kTransparentPixel, 1, 1, 1);
      TakeEncoded(frame_, *unchanged_);
      frame_.frame_origin = FrameOrigin{};
      frame_.delay_ms = delay;
      frame_.disposal_method = kKeepFrame;
      pending_ = true;
    } else {
      if (pending_) writer_->Write(frame_);
      part.clear();
      for (int y = rect.top; y < rect.bottom; ++y) {
        ScreenPixel* now = &shown_[Index(0, y)];
        ScreenPixel* before = &viewer_[Index(0, y)];
        for (int x = rect.left; x < rect.right; ++x) {
          part.push_back(now[x] != before[x] ? now[x] : kTransparentPixel);
          before[x] = clears ? kTransparentPixel : now[x];
        }
      }
      TakeEncoded(frame_, encoder.Encode(part.data(), rect.Width(), rect.Width(), rect.Height()));
      frame_.frame_origin = FrameOrigin{rect.left, rect.top};
      frame_.delay_ms = delay;
      frame_.disposal_method = clears ? kClearFrame : kKeepFrame;
      pending_ = true;
    }

    for (int y = next.top; y < next.bottom; ++y) {
      std::copy(after(y) + next.left, after(y) + next.right, &shown_[Index(next.left, y)]);
    }
    dirty_ = clears ? UniteRects(next, rect) : next;
  }

  void FinishParts() {
    if (pending_) writer_->Write(frame_);
    writer_->Finish();
    ShowPixels(shown_.data(), width_, width_, height_, kWhite, last_);
    std::vector<ScreenPixel>().swap(shown_);
    std::vector<ScreenPixel>().swap(viewer_);
    frame_.shared_item = SharedRef<GifFrameData>::Create();
    unchanged_.reset();
  }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

  const int row_;
  const int column_;
  const Rect rect_;
  const int width_;
  const int height_;
  const int frame_count_;
  TileGifFile file_;
  GifImage gif_;
  std::optional<GifStreamWriter> writer_;
  // The tile of the last frame, for the JPEG tile.
  Raster last_;
  // Of a tile of the parts that change: the tile as the source shows it
  // after the frame composed last, and as the tile GIF shows it before the
  // tile frame made next; where they may differ; the tile frame made last,
  // written once it is known that the next frames do not lengthen it; and
  // the frame of one transparent pixel, once made.
  std::vector<ScreenPixel> shown_;
  std::vector<ScreenPixel> viewer_;
  Rect dirty_;
  GifFrame frame_{&gif_};
  bool pending_ = false;
  std::optional<ComposedFrameEncoder::Encoded> unchanged_;
};

// The tiles of a rectangle of the grid (the grid rows made together, or a
// part of their columns) made in one pass through the file: in groups of
// neighbours that one thread takes frame by frame, each group composing
// the screen over its tiles. The first frame goes into `first` (the grid
// rows' screen rows), each tile's last frame into `lasts` (the grid rows'
// tiles, row by row).
class GifTileSource::Band {
 public:
  Band(const GifTileSource& source, const TileGrid& grid, int first_row, int end_row,
       int first_column, int end_column, TileGifOutput& output, Raster& first,
       std::vector<Raster>& lasts)
      : source_(source),
        grid_(grid),
        first_row_(first_row),
        first_column_(first_column),
        end_column_(end_column),
        top_(first_row * grid.tile_height),
        output_(output),
        first_(first),
        first_bits_(first.MutableBits()),
        lasts_(lasts) {
    for (int row = first_row; row < end_row; ++row) {
      for (int column = first_column; column < end_column; ++column) {
        tiles_.push_back(
            std::make_unique<TileAnimation>(*source.wide_, grid, row, column, source.FrameCount()));
      }
    }
    unwritten_limit_ = std::max<std::size_t>(4096, kUnwrittenGifBytes / tiles_.size());
    // Enough groups that every thread has work to the end, each of a
    // rectangle of tiles.
    const int rows = end_row - first_row;
    const int columns = end_column - first_column;
    const int wanted =
        std::min<int>(static_cast<int>(tiles_.size()), 4 * WorkPool::Shared().Slots());
    const int across = std::min(columns, wanted);
    const int down = std::min(rows, std::max(1, wanted / across));
    for (int i = 0; i < down; ++i) {
      for (int j = 0; j < across; ++j) {
        Group& group = groups_.emplace_back(source.wide_->shared_data->global_palette);
        group.first_row = first_row + Split(rows, down, i);
        group.end_row = first_row + Split(rows, down, i + 1);
        group.first_column = first_column + Split(columns, across, j);
        group.end_column = first_column + Split(columns, across, j + 1);
        group.area = IntersectRects(
            Rect{group.first_column * grid.tile_width, group.first_row * grid.tile_height,
                 group.end_column * grid.tile_width, group.end_row * grid.tile_height},
            Rect{0, 0, source.Width(), source.Height()});
        group.composer =
            std::make_unique<AreaComposer>(source.Width(), source.Height(), group.area);
      }
    }
  }

  int TileCount() const { return static_cast<int>(tiles_.size()); }

  // Takes the frames of `chunk`, their rows in the band decoded, on every
  // thread, a group on each.
  void Add(std::vector<Frame>& chunk, const StopRequest* stop) {
    ParallelLoop loop(
        static_cast<int>(groups_.size()),
        [&](int index, int) {
          Group& group = groups_[index];
          for (const Frame& frame : chunk) Add(group, frame);
        },
        stop);
    loop.Finish([](int) {});
  }

  // Writes the rest of every tile GIF.
  void Finish(const StopRequest* stop) {
    ParallelLoop loop(
        static_cast<int>(groups_.size()),
        [&](int index, int) {
          Group& group = groups_[index];
          ForEachTile(group, [&](TileAnimation& tile, int, int) {
            if (source_.whole_frames_) {
              tile.FinishWholeFrames();
            } else {
              tile.AddParts(source_.FrameCount() - 1, group.delay, Rect{}, nullptr, 0, 0,
                            group.encoder, group.part);
              tile.FinishParts();
            }
            tile.file().Close(output_);
          });
          ForEachTile(group, [&](TileAnimation& tile, int, int) {
            lasts_[static_cast<std::size_t>(tile.row() - first_row_) * grid_.columns +
                   tile.column()] = std::move(tile.last());
          });
          group.composer.reset();
        },
        stop);
    loop.Finish([](int) {});
  }

 private:
  struct Group {
    explicit Group(const ColorTable& global) : encoder(global) {}
    int first_row = 0;
    int end_row = 0;
    int first_column = 0;
    int end_column = 0;
    Rect area;  // the group's screen pixels
    std::unique_ptr<AreaComposer> composer;
    ComposedFrameEncoder encoder;
    std::vector<ScreenPixel> part;  // a tile frame's pixels, as they are gathered
    Raster work;                    // a tile of a whole frame
    std::uint32_t delay = 0;        // of the frame composed last
  };

  // Calls `work(tile, left, top)` for every tile of the group, `left` and
  // `top` its corner in the group's area.
  template <class Work>
  void ForEachTile(Group& group, const Work& work) {
    for (int row = group.first_row; row < group.end_row; ++row) {
      for (int column = group.first_column; column < group.end_column; ++column) {
        TileAnimation& tile =
            *tiles_[static_cast<std::size_t>(row - first_row_) * (end_column_ - first_column_) +
                    column - first_column_];
        work(tile, tile.rect().left - group.area.left, tile.rect().top - group.area.top);
      }
    }
  }

  void Add(Group& group, const Frame& frame) {
    const int index = frame.index;
    if (index == 0 || !source_.whole_frames_) group.composer->Advance(frame.composing);
    if (index == 0) {
      // The first frame as the picture shows it, for the still tiles.
      const AreaComposer& composer = *group.composer;
      PaintPixels(composer.Row(0), composer.Width(), composer.Width(), composer.Height(), kWhite,
                  first_bits_, first_.Stride(), group.area.left, group.area.top - top_);
    }
    if (source_.whole_frames_) {
      if (index == 0) group.composer.reset();
      ForEachTile(group, [&](TileAnimation& tile, int, int) {
        tile.AddWholeFrame(index, frame, top_, group.work);
        tile.file().WriteIfOver(output_, unwritten_limit_);
      });
      return;
    }
    const AreaComposer& composer = *group.composer;
    ForEachTile(group, [&](TileAnimation& tile, int left, int top) {
      if (index == 0) {
        tile.StartParts(composer, left, top);
        return;
      }
      // What may have changed in the tile, in the tile's pixels.
      const Rect area{left, top, left + tile.rect().Width(), top + tile.rect().Height()};
      Rect next = UniteRects(IntersectRects(composer.Disposed(), area),
                             IntersectRects(composer.Drawn(), area));
      if (!IsEmptyRect(next))
        next = Rect{next.left - left, next.top - top, next.right - left, next.bottom - top};
      tile.AddParts(index - 1, group.delay, next, &composer, left, top, group.encoder, group.part);
      tile.file().WriteIfOver(output_, unwritten_limit_);
    });
    group.delay = frame.source->delay_ms;
  }

  const GifTileSource& source_;
  const TileGrid& grid_;
  const int first_row_;
  const int first_column_;
  const int end_column_;
  const int top_;
  TileGifOutput& output_;
  Raster& first_;
  // Its bits, taken once here: the groups paint their parts of it at once.
  std::uint8_t* const first_bits_;
  std::vector<Raster>& lasts_;
  std::vector<std::unique_ptr<TileAnimation>> tiles_;
  std::vector<Group> groups_;
  std::size_t unwritten_limit_ = 0;
};

GifTileSource::GifTileSource(const std::string& path, const StopRequest* stop)
    : file_(std::make_unique<InputFile>(path)), wide_(std::make_unique<GifImage>()) {
  GifFrameReader reader(*file_, false);
  const GifImage& image = reader.Image();
  // Frames that cover the screen and name a transparent colour, decoded on
  // every core to see whether they show it, until one does.
  std::vector<Frame> checks;
  auto check = [&] {
    std::atomic<bool> shows = false;
    ParallelLoop loop(
        static_cast<int>(checks.size()),
        [&](int index, int) {
          Frame& frame = checks[index];
          const auto [width, height] = FrameSize(*frame.source);
          FrameRowReader reader(*frame.source, file_.get());
          // A band of rows at a time, up to the first transparent pixel.
          const int band =
              static_cast<int>(std::max<std::int64_t>(1, kBandPixels / std::max(1, width)));
          for (int top = 0; top < std::min(height, height_) && !shows; top += band) {
            const int bottom = std::min({height, height_, top + band});
            reader.Read(top, bottom, frame.rows);
            const GifComposition::Frame composing =
                ComposingFrame(image, *frame.source, false, width, height, &frame.rows, top);
            if (ShowsTransparentPixel(composing, Rect{0, top, width_, bottom})) shows = true;
          }
        },
        stop);
    loop.Finish([](int) {});
    if (shows) whole_frames_ = false;
    checks.clear();
  };
  while (std::unique_ptr<GifFrame> frame = reader.Next()) {
    if (stop != nullptr && stop->Requested()) return;
    CheckDecodable(*frame);
    const int index = frame_count_++;
    const auto [width, height] = FrameSize(*frame);
    if (index == 0) {
      // The screen of the picture, which a first frame larger than the
      // logical screen makes its own size; it is drawn whole.
      width_ = image.logical_width;
      height_ = image.logical_height;
      if (width > width_ || height > height_) width_ = width, height_ = height;
      CheckPictureSize(width_, height_, Holding::kWhole);
    } else if (frame->delay_ms < kShortestMergedDelayMs) {
      ++short_frames_;
    }
    if (!whole_frames_) continue;
    const Rect rect = ComposingFrame(image, *frame, index == 0, width, height, nullptr).rect;
    if (rect.left != 0 || rect.top != 0 || rect.right < width_ || rect.bottom < height_) {
      whole_frames_ = false;
      checks.clear();
      continue;
    }
    if (index == 0 || frame->transparent_key == kNoColor || width_ == 0 || height_ == 0) continue;
    checks.emplace_back().source = std::move(frame);
    if (checks.size() >= kChunkFrames) check();
  }
  if (whole_frames_ && !checks.empty()) check();
  if (stop != nullptr && stop->Requested()) return;
  CopyImageWideData(image, *wide_);
}

GifTileSource::~GifTileSource() = default;

std::uint64_t GifTileSource::FewestTileBytes(int tile_count) const {
  // 8 bytes of control extension, 10 of descriptor, the code size, one
  // sub-block of two bytes and the terminator.
  constexpr std::uint64_t kFewestFrameBytes = 22;
  std::uint64_t frames = frame_count_ == 0 ? 0 : 1;
  if (frame_count_ > 1) frames += whole_frames_ ? frame_count_ - 1 : short_frames_;
  return frames * kFewestFrameBytes * static_cast<std::uint64_t>(std::max(0, tile_count));
}

int GifTileSource::MakeRows(const TileGrid& grid, int first_row, TileGifOutput& output,
                            const StopRequest* stop,
                            const std::function<void(int tiles)>& progress) {
  // As many grid rows as the band's limits allow; every tile may hold a
  // file open, and the files a process may open are limited too. A grid
  // row of more tiles than that is made a part of its columns at a time.
  rlimit files{};
  std::int64_t tiles_allowed = kBandTiles;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    tiles_allowed = std::min<std::int64_t>(
        tiles_allowed, std::max<std::int64_t>(16, static_cast<std::int64_t>(files.rlim_cur) / 2));
  }
  int end_row = first_row + 1;
  while (end_row < grid.rows &&
         std::int64_t{end_row + 1 - first_row} * grid.tile_height * width_ <= kBandPixels &&
         std::int64_t{end_row + 1 - first_row} * grid.columns <= tiles_allowed) {
    ++end_row;
  }
  const int columns_at_once = static_cast<int>(std::min<std::int64_t>(
      grid.columns, std::max<std::int64_t>(1, tiles_allowed / (end_row - first_row))));
  band_top_ = first_row * grid.tile_height;
  band_first_row_ = first_row;
  band_columns_ = grid.columns;
  band_first_.SetSize(width_, std::min(height_, end_row * grid.tile_height) - band_top_);
  band_lasts_.assign(static_cast<std::size_t>(end_row - first_row) * grid.columns, Raster());
  for (int column = 0; column < grid.columns; column += columns_at_once) {
    const int end_column = std::min(grid.columns, column + columns_at_once);
    Band band(*this, grid, first_row, end_row, column, end_column, output, band_first_,
              band_lasts_);
    const int tiles_before = (end_row - first_row) * column;
    MakeBand(band,
             Rect{column * grid.tile_width, band_top_,
                  std::min(width_, end_column * grid.tile_width), band_top_ + band_first_.Height()},
             stop, [&](int frames) {
               progress(tiles_before + static_cast<int>(std::int64_t{frames} * band.TileCount() /
                                                        std::max(1, frame_count_)));
             });
    if (stop != nullptr && stop->Requested()) break;
  }
  return end_row;
}

// One pass through the file for `band`, whose tiles cover `area` of the
// screen.
void GifTileSource::MakeBand(Band& band, const Rect& area, const StopRequest* stop,
                             const std::function<void(int frames)>& progress) {
  GifFrameReader reader(*file_, false);
  std::vector<Frame> chunk;
  std::size_t chunk_bytes = 0;
  int frames_read = 0;
  auto add_chunk = [&] {
    // The rows of each frame that lie in the band, decoded on every core;
    // a frame whose decoding stopped at the band before goes on from there.
    for (Frame& frame : chunk) {
      auto kept = kept_.find(frame.index);
      if (kept == kept_.end()) continue;
      frame.reader = std::move(kept->second);
      kept_.erase(kept);
    }
    ParallelLoop loop(
        static_cast<int>(chunk.size()),
        [&](int index, int) {
          Frame& frame = chunk[index];
          const auto [width, height] = FrameSize(*frame.source);
          Rect rect = ComposingFrame(reader.Image(), *frame.source, frame.index == 0, width, height,
                                     nullptr)
                          .rect;
          const Rect shown = IntersectRects(rect, area);
          int first = 0;
          if (!IsEmptyRect(shown)) {
            first = shown.top - rect.top;
            if (!frame.reader) {
              frame.reader = std::make_unique<FrameRowReader>(*frame.source, file_.get());
            }
            frame.reader->Read(first, shown.bottom - rect.top, frame.rows);
          }
          // Only a reader that the rows below still need is kept.
          if (rect.bottom <= area.bottom || area.bottom >= height_) frame.reader.reset();
          frame.composing =
              ComposingFrame(reader.Image(), *frame.source, frame.index == 0, width, height,
                             IsEmptyRect(shown) ? nullptr : &frame.rows, first);
        },
        stop);
    loop.Finish([](int) {});
    if (stop != nullptr && stop->Requested()) return;
    band.Add(chunk, stop);
    if (stop != nullptr && stop->Requested()) return;
    // Readers of frames that go on below the band are kept for the next
    // band while they fit the budget.
    kept_bytes_ = 0;
    for (const auto& [index, kept] : kept_) kept_bytes_ += kept->HeldBytes();
    for (Frame& frame : chunk) {
      if (!frame.reader) continue;
      const std::size_t bytes = frame.reader->HeldBytes();
      if (kept_bytes_ + bytes > kKeptDecoderBytes) continue;
      kept_bytes_ += bytes;
      kept_.emplace(frame.index, std::move(frame.reader));
    }
    progress(frames_read);
    chunk.clear();
    chunk_bytes = 0;
  };
  while (std::unique_ptr<GifFrame> frame = reader.Next()) {
    if (frames_read == frame_count_) Fail(Fault::kStreamRead);  // the file changed
    const auto [width, height] = FrameSize(*frame);
    chunk_bytes += static_cast<std::size_t>(std::min(height, area.Height())) * width;
    Frame& added = chunk.emplace_back();
    added.index = frames_read++;
    added.source = std::move(frame);
    if (chunk.size() >= kChunkFrames || chunk_bytes >= kChunkBytes) add_chunk();
    if (stop != nullptr && stop->Requested()) return;
  }
  if (!chunk.empty()) add_chunk();
  if (stop != nullptr && stop->Requested()) return;
  if (frames_read != frame_count_) Fail(Fault::kStreamRead);
  band.Finish(stop);
}

RowBand GifTileSource::Rows(int, int) { return RowBand{&band_first_, band_top_}; }

Raster& GifTileSource::LastFrameTile(int row, int column) {
  return band_lasts_[static_cast<std::size_t>(row - band_first_row_) * band_columns_ + column];
}

std::uint64_t GifTileSource::FileBytes() const { return file_->Size(); }

}  // namespace tilvex
