// JPEG decoding and encoding over libjpeg, with every library error turned
// into "JPEG error #%d" (the library's message code).
#ifndef TILVEX_PICTURE_JPEG_CODEC_H_
#define TILVEX_PICTURE_JPEG_CODEC_H_

#include "picture/jpeg_picture.h"
#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

struct JpegHeader {
  int width = 0;
  int height = 0;
  bool grayscale = false;
  bool progressive = false;
};

JpegHeader ReadJpegHeader(ByteSpan bytes);

// Decodes the whole file: 24-bit rows, or 8 bits with a 236-entry colour
// map for grayscale files (or 8-bit output).
void DecodeJpeg(ByteSpan bytes, const JpegOptions& options, Raster& raster);

// Encodes a raster as a baseline JFIF file; an empty raster gives no bytes.
void EncodeJpeg(const Raster& raster, const JpegOptions& options, Bytes& out);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_JPEG_CODEC_H_
