#include "tiling/gif_tiles.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "gif/composed_frame_encoder.h"
#include "gif/frame_composition.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "gif/gif_writer.h"
#include "picture/error.h"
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

// Decodes every frame, on every core; frames decode independently of one
// another. The first frame in order that fails gives the failure.
void RenderEveryFrame(GifImage& image, const StopRequest* stop) {
  ParallelLoop loop(
      image.FrameCount(), [&image](int index, int) { FrameBitmap(image.FrameAt(index)); }, stop);
  loop.Finish([](int) {});
}

// Browsers show a frame delay of 0 or 1 hundredths as 10, so a frame in
// which a tile does not change is added to the one before only where both
// delays are at least 2 hundredths: the tile then keeps the source's timing,
// and so stays in step with the other tiles of the mosaic. The sum stays
// within the 16 bits a GIF holds.
constexpr std::uint32_t kShortestMergedDelayMs = 20;
constexpr std::uint32_t kLongestGifDelayMs = 655350;

bool CanMerge(const GifFrame& shown, std::uint32_t delay_ms) {
  return shown.disposal_method == kKeepFrame && shown.delay_ms >= kShortestMergedDelayMs &&
         delay_ms >= kShortestMergedDelayMs && shown.delay_ms + delay_ms <= kLongestGifDelayMs;
}

void TakeEncoded(GifFrame& frame, const ComposedFrameEncoder::Encoded& encoded) {
  frame.shared_item = encoded.item;
  frame.has_local_table = encoded.local_table;
  frame.transparent_key = encoded.transparent_key;
}

}  // namespace

GifTileSource::GifTileSource(const std::string& path, const StopRequest* stop)
    : source_(std::make_unique<GifImage>()) {
  GifImage& source = *source_;
  source.LoadFile(path);
  // Every frame is held rendered for the run, at 8 bits per pixel. A few
  // bytes can declare many frames of the largest size.
  CheckHeldFrameBytes(TotalFramePixels(source));
  RenderEveryFrame(source, stop);
  if (stop != nullptr && stop->Requested()) return;
  for (int i = 0; i < source.FrameCount(); ++i) {
    const GifFrame& frame = source.FrameAt(i);
    frames_.push_back({frame.delay_ms, frame.transparent_key});
  }
  composition_ = std::make_unique<GifComposition>(source, source.FrameCount());
  whole_frames_ = composition_->FramesAreWholeScreens();
}

GifTileSource::~GifTileSource() = default;

std::uint64_t GifTileSource::FewestTileBytes(int tile_count) const {
  // 8 bytes of control extension, 10 of descriptor, the code size, one
  // sub-block of two bytes and the terminator.
  constexpr std::uint64_t kFewestFrameBytes = 22;
  std::uint64_t frames = frames_.empty() ? 0 : 1;
  for (std::size_t k = 1; k < frames_.size(); ++k) {
    if (whole_frames_ || frames_[k].delay_ms < kShortestMergedDelayMs) ++frames;
  }
  return frames * kFewestFrameBytes * static_cast<std::uint64_t>(std::max(0, tile_count));
}

void GifTileSource::MakeTile(const Rect& tile_rect, Raster& tile, Bytes& file,
                             const StopRequest* stop) const {
  file.clear();
  GifImage gif;
  CopyImageWideData(*source_, gif);
  // Appended next to the frames read from the file, the tile frames always
  // made an image of more than one frame, which is written as GIF89a.
  if (!frames_.empty()) gif.format_version = GifVersion::kGif89a;
  if (whole_frames_) {
    WriteWholeFrames(tile_rect, tile, gif, file, stop);
  } else {
    WriteChangedParts(tile_rect, tile, gif, file, stop);
  }
}

// Each frame is appended to the image, encoded, written and removed again,
// so that no tile holds its frames: the bytes are those of saving the image
// of every frame, since each frame is encoded on its own and the first one
// encoded gives the image its global table, if it has none.
void GifTileSource::WriteWholeFrames(const Rect& tile_rect, Raster& tile, GifImage& gif,
                                     Bytes& file, const StopRequest* stop) const {
  const Rect whole_tile{0, 0, tile_rect.Width(), tile_rect.Height()};
  std::optional<GifStreamWriter> writer;
  if (FrameCount() == 0) writer.emplace(gif, file, 0);  // fails: no frames to write
  for (int i = 0; i < FrameCount(); ++i) {
    if (stop != nullptr && stop->Requested()) return;
    const Raster* raster = composition_->FrameAt(i).raster;
    CopyRectangle(tile, whole_tile, raster != nullptr ? *raster : Raster(), tile_rect);
    GifFrame& appended = gif.FrameAt(gif.AppendFrame(tile));
    gif.SetFrameTransparentColor(appended, frames_[i].transparent_key);
    gif.SetFrameDelay(appended, frames_[i].delay_ms);
    EncodePendingFrames(gif);
    if (!writer) {
      gif.RecomputeLogicalSize();
      writer.emplace(gif, file, FrameCount());
    }
    writer->Write(appended);
    gif.RemoveFrame(0);
  }
  writer->Finish();
  // Only the first frame may have transparent pixels here; when it is also
  // the last, they show white.
  if (FrameCount() == 1 && frames_[0].transparent_key != kNoColor) {
    Raster shown;
    shown.SetSize(tile.Width(), tile.Height());
    const Rect whole{0, 0, tile.Width(), tile.Height()};
    CopyRectangleKeyed(shown, whole, tile, whole, ResolveColor(frames_[0].transparent_key));
    tile = shown;
  }
}

// GCC 12's inliner takes the buffers the vectors below free on the way out
// for pointers into the middle of a block (-Wfree-nonheap-object): a false
// warning, silenced for this function alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
// Tile frame k takes the tile from what a viewer shows after tile frame
// k - 1 to the tile of the composed screen after source frame k. It holds
// the bounding rectangle of the pixels that change, transparent where a
// pixel stays as it is, or one transparent pixel when none changes. A
// viewer can turn a pixel transparent only by disposing of a frame, so a
// frame whose pixels the next one shows transparent is cleared once shown,
// and its rectangle takes those pixels in. Each frame is written as soon as
// it is made, through one frame object, so no tile holds its frames.
void GifTileSource::WriteChangedParts(const Rect& tile_rect, Raster& tile, GifImage& gif,
                                      Bytes& file, const StopRequest* stop) const {
  AreaComposer composer(*composition_, tile_rect);
  const int width = composer.Width();
  const int height = composer.Height();
  const int count = FrameCount();
  // The first frame is the whole tile, so that the tile GIF's screen is.
  gif.logical_width = static_cast<std::uint16_t>(width);
  gif.logical_height = static_cast<std::uint16_t>(height);
  GifStreamWriter writer(gif, file, width > 0 && height > 0 ? count : 0);
  auto index = [width](int x, int y) { return static_cast<std::size_t>(y) * width + x; };
  // The tile as the source shows it after frame k, and as the tile GIF
  // shows it before its frame k.
  std::vector<ScreenPixel> shown(static_cast<std::size_t>(width) * height);
  std::vector<ScreenPixel> viewer(shown.size(), kTransparentPixel);
  std::vector<ScreenPixel> part;
  ComposedFrameEncoder encoder(gif.shared_data->global_palette);
  std::optional<ComposedFrameEncoder::Encoded> unchanged;  // one transparent pixel

  // The frame made last, written once it is known that the next frames do
  // not lengthen it.
  GifFrame frame(&gif);
  bool pending = false;
  const Rect whole{0, 0, width, height};
  composer.Advance();
  for (int y = 0; y < height; ++y) std::copy_n(composer.Row(y), width, &shown[index(0, y)]);
  Rect dirty = whole;
  for (int k = 0; k < count; ++k) {
    if (stop != nullptr && stop->Requested()) return;
    const Rect next = k + 1 < count ? composer.Advance() : Rect{};
    Bounds clear;
    for (int y = next.top; y < next.bottom; ++y) {
      const ScreenPixel* now = &shown[index(0, y)];
      const ScreenPixel* after = composer.Row(y);
      for (int x = next.left; x < next.right; ++x) {
        if (IsOpaque(now[x]) && !IsOpaque(after[x])) clear.Add(x, y);
      }
    }
    Bounds draw;
    for (int y = dirty.top; y < dirty.bottom; ++y) {
      const ScreenPixel* now = &shown[index(0, y)];
      const ScreenPixel* before = &viewer[index(0, y)];
      for (int x = dirty.left; x < dirty.right; ++x) {
        if (now[x] != before[x]) draw.Add(x, y);
      }
    }
    const Rect rect = k == 0 ? whole : UniteRects(draw.rect(), clear.rect());
    const bool clears = !clear.empty();
    const std::uint32_t delay = frames_[k].delay_ms;

    if (IsEmptyRect(rect) && pending && CanMerge(frame, delay)) {
      // Nothing changes in the tile: the frame before is shown longer.
      frame.delay_ms += delay;
    } else if (IsEmptyRect(rect)) {
      if (pending) writer.Write(frame);
      if (!unchanged) unchanged = encoder.Encode(&kTransparentPixel, 1, 1, 1);
      TakeEncoded(frame, *unchanged);
      frame.frame_origin = FrameOrigin{};
      frame.delay_ms = delay;
      frame.disposal_method = kKeepFrame;
      pending = true;
    } else {
      if (pending) writer.Write(frame);
      part.clear();
      for (int y = rect.top; y < rect.bottom; ++y) {
        ScreenPixel* now = &shown[index(0, y)];
        ScreenPixel* before = &viewer[index(0, y)];
        for (int x = rect.left; x < rect.right; ++x) {
          part.push_back(now[x] != before[x] ? now[x] : kTransparentPixel);
          before[x] = clears ? kTransparentPixel : now[x];
        }
      }
      TakeEncoded(frame, encoder.Encode(part.data(), rect.Width(), rect.Width(), rect.Height()));
      frame.frame_origin = FrameOrigin{rect.left, rect.top};
      frame.delay_ms = delay;
      frame.disposal_method = clears ? kClearFrame : kKeepFrame;
      pending = true;
    }

    for (int y = next.top; y < next.bottom; ++y) {
      std::copy(composer.Row(y) + next.left, composer.Row(y) + next.right,
                &shown[index(next.left, y)]);
    }
    dirty = clears ? UniteRects(next, rect) : next;
  }
  if (pending) writer.Write(frame);
  writer.Finish();
  ShowPixels(shown.data(), width, width, height, kWhite, tile);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace tilvex
