// Reading a GIF file frame by frame, one frame held at a time, for work that
// goes through every frame of a file that may hold more frames than memory
// would: the frames are read straight from the file, never all of them at
// once, and the same file can be gone through again.
#ifndef TILVEX_GIF_GIF_FRAME_READER_H_
#define TILVEX_GIF_GIF_FRAME_READER_H_

#include <memory>

#include "gif/gif_frame.h"
#include "gif/gif_image.h"

namespace tilvex {

class GifBytes;
class GifReader;
class InputFile;

class GifFrameReader {
 public:
  // Reads the head of the GIF file `file` (signature, logical screen, global
  // table) into Image(), failing as GifImage::LoadStream does. The file
  // must outlive the reader. With `keep_data` false, each frame's image data
  // is left in the file, where GifFrameData::data_offset says (for a frame
  // far larger than memory, read a piece at a time: FrameRowReader).
  explicit GifFrameReader(const InputFile& file, bool keep_data = true);
  ~GifFrameReader();
  GifFrameReader(const GifFrameReader&) = delete;
  GifFrameReader& operator=(const GifFrameReader&) = delete;

  // The image-wide data read so far; the frames read are not added to it.
  // Its comment is complete once Next() has returned null.
  GifImage& Image() { return *image_; }

  // The next frame with its encoded data (or where it lies), owned by
  // Image() but not in its frame list, as GifImage::LoadStream would have
  // read it; null once the file holds no further frame. Fails as LoadStream
  // does.
  std::unique_ptr<GifFrame> Next();

 private:
  std::unique_ptr<GifImage> image_;
  std::unique_ptr<GifBytes> in_;
  std::unique_ptr<GifReader> reader_;
};

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_FRAME_READER_H_
