// PNG decoding over libpng, row by row: every colour type and bit depth (1
// to 16 bits; palette with or without tRNS, grey, grey with alpha, RGB,
// RGBA), interlaced or not, comes out as 32-bit rows of blue, green, red
// and opacity (0 transparent, 255 opaque, not premultiplied); 16-bit
// samples are rounded to 8 bits. Every libpng error becomes "PNG image is
// not valid: " and libpng's reason.
#ifndef TILVEX_PICTURE_PNG_PNG_DECODER_H_
#define TILVEX_PICTURE_PNG_PNG_DECODER_H_

#include <cstdint>
#include <cstdio>
#include <memory>

#include "picture/limits.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

// True when `bytes` start with the PNG signature.
bool HasPngSignature(ByteSpan bytes);

// The checks of DecodePng that the first bytes `head` of a file allow: the
// signature, and the size in the header against the decode limits for a
// picture held as `holding` says.
void CheckPngHead(ByteSpan head, Holding holding = Holding::kWhole);

class PngRowReader {
 public:
  // Reads the header from memory that outlives the reader; fails for a
  // picture larger than the decode limits before anything is allocated.
  explicit PngRowReader(ByteSpan bytes);
  // Reads from an open file, which stays the caller's. A non-interlaced
  // picture to be read in bands is held to the band limits, any other to
  // the whole-picture ones.
  explicit PngRowReader(std::FILE* file, Holding holding = Holding::kWhole);
  ~PngRowReader();
  PngRowReader(const PngRowReader&) = delete;
  PngRowReader& operator=(const PngRowReader&) = delete;

  int Width() const;
  int Height() const;
  // Interlaced rows come only with the whole picture (ReadImage).
  bool Interlaced() const;
  // The picture has an opacity per pixel (an alpha channel or a
  // transparent colour); else every pixel comes out opaque.
  bool HasOpacity() const;

  // Decodes the next `count` rows, top to bottom, each 4 * Width() bytes.
  // Not for an interlaced picture.
  void ReadRows(std::uint8_t* const* rows, int count);
  // Decodes the whole picture into Height() rows.
  void ReadImage(std::uint8_t* const* rows);

  // The reader's libpng state; its callbacks reach it.
  struct State;

 private:
  void Start();
  std::unique_ptr<State> state_;
};

// Decodes a whole PNG file into a 32-bit raster whose fourth byte is the
// pixel's opacity.
Raster DecodePng(ByteSpan bytes);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PNG_PNG_DECODER_H_
