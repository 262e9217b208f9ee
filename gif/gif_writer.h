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
