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

// What a tile GIF carries for the whole image comes from the source file.
// Each image gets a data holder of its own, since encoding a tile may give
// the image a global table.
void CopyImageWideData(const GifImage& from, GifImage& to) {
  const GifImageData& data = *from.shared_data;
  to.shared_data->comment_lines = data.comment_lines;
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

void GifTileSource::MakeTile(const Rect& tile_rect, Raster& tile, Bytes& file,
                             const StopRequest* stop) const {
  file.clear();
  GifImage gif;
  CopyImageWideData(*source_, gif);
  // Appended next to the frames read from the file, the tile frames always
  // made an image of more than one frame, which is written as GIF89a.
  if (!frames_.empty()) gif.format_version = GifVersion::kGif89a;
  if (whole_frames_) {
    BuildWholeFrames(tile_rect, tile, gif, stop);
    if (stop == nullptr || !stop->Requested()) gif.SaveStream(file);
  } else {
    WriteChangedParts(tile_rect, tile, gif, file, stop);
  }
}

void GifTileSource::BuildWholeFrames(const Rect& tile_rect, Raster& tile, GifImage& gif,
                                     const StopRequest* stop) const {
  const Rect whole_tile{0, 0, tile_rect.Width(), tile_rect.Height()};
  for (int i = 0; i < FrameCount(); ++i) {
    if (stop != nullptr && stop->Requested()) return;
    const Raster* raster = composition_->FrameAt(i).raster;
    CopyRectangle(tile, whole_tile, raster != nullptr ? *raster : Raster(), tile_rect);
    GifFrame& appended = gif.FrameAt(gif.AppendFrame(tile));
    gif.SetFrameTransparentColor(appended, frames_[i].transparent_key);
    gif.SetFrameDelay(appended, frames_[i].delay_ms);
  }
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

  GifFrame frame(&gif);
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

    if (IsEmptyRect(rect)) {
      if (!unchanged) unchanged = encoder.Encode(&kTransparentPixel, 1, 1, 1);
      TakeEncoded(frame, *unchanged);
      frame.frame_origin = FrameOrigin{};
    } else {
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
    }
    frame.delay_ms = frames_[k].delay_ms;
    frame.disposal_method = clears ? kClearFrame : kKeepFrame;
    writer.Write(frame);

    for (int y = next.top; y < next.bottom; ++y) {
      std::copy(composer.Row(y) + next.left, composer.Row(y) + next.right,
                &shown[index(next.left, y)]);
    }
    dirty = clears ? UniteRects(next, rect) : next;
  }
  writer.Finish();
  ShowPixels(shown.data(), width, width, height, kWhite, tile);
}

}  // namespace tilvex
