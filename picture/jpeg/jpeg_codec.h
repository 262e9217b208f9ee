// JPEG decoding and encoding over libjpeg, with every library error turned
// into "JPEG error #%d: what it means" (the library's message code), and
// the library's warnings that pixel data is missing or corrupt into errors.
#ifndef TILVEX_PICTURE_JPEG_CODEC_H_
#define TILVEX_PICTURE_JPEG_CODEC_H_

#include <cstdio>
#include <memory>
#include <vector>

#include "picture/jpeg/jpeg_picture.h"
#include "picture/limits.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

struct JpegHeader {
  int width = 0;
  int height = 0;
  bool grayscale = false;
  bool progressive = false;
  // The EXIF orientation, 1 (as stored) to 8.
  int orientation = 1;
};

JpegHeader ReadJpegHeader(ByteSpan bytes);
// Fails as ReadJpegHeader would over the whole file when its first bytes
// `head` are not the start-of-image marker; passes otherwise.
void CheckJpegStart(ByteSpan head);

// Decodes a JPEG file row by row with the settings of the options: 24-bit
// rows (blue, green, red), or 8-bit rows indexing a 236-entry colour map for
// grayscale files (or grey output). CMYK and YCCK files give 24-bit rows.
// The rows are the stored ones; Orientation() says how to turn them.
class JpegRowReader {
 public:
  JpegRowReader(ByteSpan bytes, const JpegOptions& options);
  // Reads from an open file, which stays the caller's. A file of one scan
  // to be read in bands is held to the band limits; one of several scans
  // keeps all of its coefficients at once, and so the whole-picture ones.
  JpegRowReader(std::FILE* file, const JpegOptions& options, Holding holding = Holding::kWhole);
  ~JpegRowReader();
  JpegRowReader(const JpegRowReader&) = delete;
  JpegRowReader& operator=(const JpegRowReader&) = delete;

  // The EXIF orientation, 1 (as stored) to 8.
  int Orientation() const;
  int Width() const;
  int Height() const;
  int BitsPerPixel() const;
  const std::vector<Color>& Palette() const;
  // Decodes the next `count` rows, top to bottom, into `rows`.
  void ReadRows(std::uint8_t* const* rows, int count);
  void Finish();

 private:
  struct State;
  void Start(const JpegOptions& options, Holding holding);
  void ReadCmykRows(std::uint8_t* const* rows, int count);
  std::unique_ptr<State> state_;
};

// Decodes the whole file: 24-bit rows, or 8 bits with a 236-entry colour
// map for grayscale files (or grey output).
void DecodeJpeg(ByteSpan bytes, const JpegOptions& options, Raster& raster);

// Encodes a raster as a baseline JFIF file; an empty raster gives no bytes.
void EncodeJpeg(const Raster& raster, const JpegOptions& options, Bytes& out);

// Whether EncodeJpegPart reads the raster's rows as they are: 24 bits, or
// 32 bits in the screen's layout.
bool EncodesRowsAsTheyAre(const Raster& raster);
// Encodes `part` of a raster that EncodesRowsAsTheyAre, lying inside it, as
// EncodeJpeg encodes a raster of that part's pixels, byte for byte, without
// copying them out first.
void EncodeJpegPart(const Raster& raster, const Rect& part, const JpegOptions& options, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_JPEG_CODEC_H_
