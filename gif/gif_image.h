// A GIF file in memory, animated or not, as a picture: image-wide data, the
// frames in display order and the looping setting. Copies share the data
// holders, so copying an image copies no pixel data.
#ifndef TILVEX_GIF_GIF_IMAGE_H_
#define TILVEX_GIF_GIF_IMAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/gif_data.h"
#include "gif/gif_frame.h"
#include "picture/color.h"
#include "picture/error.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

class AniCursor;

// Raised by a progress observer to cancel decoding or encoding.
class OperationCancelled : public Error {
 public:
  OperationCancelled() : Error(Fault::kOperationCancelled) {}
};

class GifImage : public Picture {
 public:
  GifImage();
  ~GifImage() override;

  const char* KindName() const override { return "GifImage"; }
  bool CutsIntoAnimatedTiles() const override { return true; }

  // Releases the image data for a new holder, destroys every frame, and
  // sets the start values. Keeps the logical size; tells nobody.
  void ResetImage();

  int FrameCount() const { return static_cast<int>(frame_list.size()); }
  // Fails with "List index out of bounds (%d)" outside 0 .. FrameCount - 1.
  GifFrame& FrameAt(int index) const;

  // Reading (gif_reader.cc).
  void LoadStream(ByteSpan bytes) override;
  // Replaces the content by the GIF in `bytes`; renders the first frame
  // when asked. Fails as a file cut short when the data ends inside the
  // screen descriptor, a colour table, an extension or image data.
  void ParseGif(ByteSpan bytes, bool render_first);

  // Writing (the stream writer).
  void SaveStream(Bytes& out) override;

  // Drawing (gif_drawing.cc): the current frame, not the logical screen.
  int ImageWidth() override;
  int ImageHeight() override;
  bool IsBlank() override;
  void DrawImage(Raster& canvas, const Rect& rect) override;
  bool HasTransparency();
  // The raster of the current frame (frame 0 when none is valid); an image
  // without frames first gets one empty frame.
  Raster& CurrentRaster();
  // The palette of CurrentRaster(); null without frames.
  const std::vector<Color>* CurrentPalette();
  void CopyTo(Picture& target) override;

  // Copying (gif_image.cc).
  void CopyFrom(Picture* source) override;
  void CopyFrom(const GifFrame& source);
  // Every step of an animated cursor as a frame, with the step's rate as
  // its delay.
  void CopyFromCursor(const AniCursor& cursor);
  bool SharesDataWith(const Picture& other) const override;
  // Always fails with "Cannot change the Size of a GIF image".
  void SetWidth(int width) override;
  void SetHeight(int height) override;

  // Frame list editing.
  // Appends a frame made from `picture`, makes it current, returns its index.
  virtual int AppendFrame(Picture& picture);
  void RemoveFrame(int index);
  void RecomputeLogicalSize();
  void SetFrameDelay(GifFrame& frame, std::uint32_t ms);
  void SetFrameTransparentColor(GifFrame& frame, Color color);
  void RenderAllFrames();

  // Tells change_observer.
  using Picture::NotifyChanged;

  // Image-wide data; never null.
  SharedRef<GifImageData> shared_data;
  // The version to write; set by reading, raised by editing.
  GifVersion format_version = GifVersion::kNoVersion;
  std::vector<std::unique_ptr<GifFrame>> frame_list;
  // The frame that is drawn; -1 = none.
  std::int32_t current_index = -1;
  std::uint16_t logical_width = 0;
  std::uint16_t logical_height = 0;
  // Background colour of the logical screen, or kNoColor.
  Color screen_background = kNoColor;
  // A looping application extension was read, and one is to be written.
  bool loop_enabled = false;
  // Frames were dropped because their decoding was cancelled.
  bool damaged = false;
  std::uint16_t loop_count = 1;
};

// The pixels of all frames together, as their descriptors give them: what
// rendering every frame would hold.
std::int64_t TotalFramePixels(const GifImage& image);

// Registers the "gif" row of the picture-format table.
void RegisterGifFormat();

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_IMAGE_H_
