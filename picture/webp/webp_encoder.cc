/*
 * Compresses a raster into a WebP file and appends it to the caller's buffer. The pixels are
 * imported into a libwebp picture and encoded into a memory writer, whose bytes are copied out
 * only after success. Guards release both libwebp buffers however the function is left.
 */
#include "picture/webp/webp_encoder.h"

#include <webp/encode.h>

#include <new>

#include "picture/error.h"

namespace tilvex {

namespace {

// libwebp's lossless presets run from 0 (fastest) to 9 (smallest): a cut
// writes thousands of tiles, and the fast end loses only a few per cent.
constexpr int kLosslessLevel = 1;

struct PictureGuard {
  WebPPicture* picture;
  ~PictureGuard() { WebPPictureFree(picture); }
};
struct WriterGuard {
  WebPMemoryWriter* writer;
  ~WriterGuard() { WebPMemoryWriterClear(writer); }
};

[[noreturn]] void FailEncoding(WebPEncodingError error) {
  // Running out of memory surfaces as std::bad_alloc, so callers can tell it from a picture that
  // cannot be encoded.
  if (error == VP8_ENC_ERROR_OUT_OF_MEMORY || error == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
    throw std::bad_alloc();
  }
  Fail(Fault::kWebpEncodingError, {.code = static_cast<int>(error)});
}

}  // namespace

void EncodeWebp(const Raster& image, bool opacity, int quality, Bytes& out) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) FailEncoding(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  if (quality == kWebpLossless) {
    WebPConfigLosslessPreset(&config, kLosslessLevel);
    // Without this, libwebp may change the colour under fully transparent pixels to save space.
    config.exact = 1;
  } else {
    config.quality = static_cast<float>(quality);
  }
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) FailEncoding(VP8_ENC_ERROR_INVALID_CONFIGURATION);
  // Set before the import so that it keeps the pixels as ARGB; a conversion to YUV would lose
  // colour even in lossless files.
  picture.use_argb = 1;
  picture.width = image.Width();
  picture.height = image.Height();
  PictureGuard picture_guard{&picture};
  const int stride = static_cast<int>(image.Stride());
  const int imported = opacity ? WebPPictureImportBGRA(&picture, image.Bits(), stride)
                               : WebPPictureImportBGRX(&picture, image.Bits(), stride);
  if (!imported) FailEncoding(picture.error_code);
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  WriterGuard writer_guard{&writer};
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  if (!WebPEncode(&config, &picture)) FailEncoding(picture.error_code);
  out.insert(out.end(), writer.mem, writer.mem + writer.size);
}

}  // namespace tilvex
