// One frame of a GIF image: its shared data, the extensions read before it,
// its place on the logical screen, timing and transparency, and the raster
// built from its data on first use.
#ifndef TILVEX_GIF_GIF_FRAME_H_
#define TILVEX_GIF_GIF_FRAME_H_

#include <cstdint>
#include <memory>

#include "gif/gif_data.h"
#include "gif/gif_extension.h"
#include "picture/color.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

class GifImage;

// The longest delay a GIF file can hold: 65535 hundredths of a second.
inline constexpr std::uint32_t kLongestGifDelayMs = 655350;

struct FrameOrigin {
  std::int32_t left = 0;
  std::int32_t top = 0;
  friend bool operator==(const FrameOrigin&, const FrameOrigin&) = default;
};

class GifFrame {
 public:
  // A frame owned by `owner` (may be null), with no raster and no extension
  // list, reset with ResetFrame().
  explicit GifFrame(GifImage* owner);
  // The same with `item` as its shared item instead of a new empty one.
  GifFrame(GifImage* owner, SharedRef<GifFrameData> item);
  GifFrame(const GifFrame&) = delete;
  GifFrame& operator=(const GifFrame&) = delete;
  ~GifFrame();

  // A new empty shared item; every field below back to its start value.
  // frame_raster and kept_extensions are left as they are.
  void ResetFrame();

  // Takes over another frame: shares its data holder, copies placement,
  // timing, transparency, its raster (when it has one) and its comment.
  // Afterwards the owner recomputes its logical size.
  void CopyFrom(const GifFrame& source);
  // None: reset and drop the raster. A GifImage: its current frame (frame 0
  // when none is current), or none without frames. A raster or another
  // picture: filled from it (FillFrameFromPicture). Afterwards the owner
  // recomputes its logical size.
  void CopyFrom(Picture* source);
  // The two copies above without the owner's recomputing, for an owner that
  // brings its size up to date itself.
  void CopyContentFrom(const GifFrame& source);
  void CopyContentFrom(Picture* source);
  // A GifImage target copies this frame; another picture kind takes the
  // frame's raster, and a raster target also its transparent colour.
  void CopyTo(Picture& target);
  void CopyTo(GifFrame& target) { target.CopyFrom(*this); }

  // The comment lines of the frame: the sub-blocks of its last comment
  // extension. With `create`, a missing extension or list is made first;
  // without, the result may be null.
  SubBlockList* FrameComment(bool create);

  GifImage* const owner_image;
  // The frame's pixels, built from encoded_data on first use (FrameBitmap)
  // or the raster the frame was filled from.
  std::unique_ptr<Raster> frame_raster;
  // Encoded data, extent and palette; never null.
  SharedRef<GifFrameData> shared_item;
  // Extensions that preceded the frame in the file, in file order, or that
  // the writer added; null when there are none.
  std::unique_ptr<ExtensionList> kept_extensions;
  FrameOrigin frame_origin;
  bool interlaced_rows = false;
  bool damaged = false;
  // Reduce the raster to shades of grey when it is encoded.
  bool greyscale_reduction = false;
  Color transparent_key = kNoColor;
  // Display time in milliseconds; files hold hundredths of a second in 16
  // bits, so every delay a file can hold (up to 655,350 ms) fits.
  std::uint32_t delay_ms = 0;
  // The 3-bit disposal value of the graphic control extension, kept as read.
  std::uint8_t disposal_method = 0;
  // frame_palette is the frame's own table, written as a local table; when
  // false it holds a copy of the global table.
  bool has_local_table = false;
};

// Fills `frame` from a raster or another picture that is not a GIF: a copy
// of its pixels becomes the frame's raster, with a new empty shared item.
// Defined with the frame-from-raster encoding.
void FillFrameFromPicture(GifFrame& frame, Picture& picture);

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_FRAME_H_
