// The GIF stream writer: a GifImage as a GIF file (GIF87a or GIF89a) with its
// looping block, control extensions and colour tables. Frames filled from
// rasters are encoded first; frames that hold image data are written with
// exactly those bytes. GifImage::SaveStream and SaveFile write through it.
#ifndef TILVEX_GIF_GIF_WRITER_H_
#define TILVEX_GIF_GIF_WRITER_H_

#include "gif/gif_extension.h"
#include "gif/gif_image.h"
#include "picture/picture.h"

namespace tilvex {

// Appends the complete file to `out`. Fails with "No GIF Data to write" for
// an image without frames; encoding failures propagate, and `out` is then
// left as it was. The model keeps what the preparation changed: new encoded
// data, control extensions and a raised version.
void WriteGifStream(GifImage& image, Bytes& out);

// Writes a GIF frame by frame, so that its frames need not be held: the head
// from the image's image-wide data and its logical size as they are set,
// then each frame as it comes, then the end. The version is written first,
// so the image must already have the one its frames need (GIF89a for any
// control extension).
class GifStreamWriter {
 public:
  // Appends the header, logical screen and looping block of `image`, for an
  // image of `frame_count` frames (0 fails with "No GIF Data to write").
  GifStreamWriter(GifImage& image, Bytes& out, int frame_count);
  // Brings the frame's control extension up to date and appends the frame,
  // whose image data must be encoded.
  void Write(GifFrame& frame);
  // Appends the image's comment and the trailer.
  void Finish();

 private:
  GifImage& image_;
  Bytes& out_;
};

// Encodes every frame that has no image data yet and brings its graphic
// control extension up to date.
void EncodePendingFrames(GifImage& image);

// Creates or updates the frame's graphic control extension from its delay,
// transparent colour and disposal method; drops empty comment extensions.
void RefreshControlExtension(GifFrame& frame);

// Writes `blocks` as data sub-blocks and the terminator. An empty entry
// writes nothing; an entry longer than 255 bytes is split into several
// sub-blocks, so that no byte of it is lost.
void WriteSubBlocks(Bytes& out, const SubBlockList& blocks);

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_WRITER_H_
