#include "picture/webp/webp_picture.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/picture_formats.h"

namespace tilvex {
namespace {

// The first frame of an animation, composed on the animation's canvas.
Raster DecodeFirstFrame(ByteSpan bytes) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) Fail(kInvalidWebpMessage);
  options.color_mode = MODE_BGRA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) Fail(kInvalidWebpMessage);
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) Fail(kInvalidWebpMessage);
  CheckedPixelAreaBytes(info.canvas_width, info.canvas_height, 32);
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) Fail(kInvalidWebpMessage);
  Raster image;
  image.Allocate(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 32);
  const std::size_t row_bytes = 4 * static_cast<std::size_t>(info.canvas_width);
  for (int y = 0; y < image.Height(); ++y) {
    std::memcpy(image.MutableRow(y), canvas + row_bytes * y, row_bytes);
  }
  return image;
}

}  // namespace

Raster DecodeWebp(ByteSpan bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    Fail(kInvalidWebpMessage);
  }
  if (features.has_animation) return DecodeFirstFrame(bytes);
  CheckedPixelAreaBytes(features.width, features.height, 32);
  Raster image;
  image.Allocate(features.width, features.height, 32);
  const std::size_t size = image.Stride() * static_cast<std::size_t>(image.Height());
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), image.MutableBits(), size,
                         static_cast<int>(image.Stride())) == nullptr) {
    Fail(kInvalidWebpMessage);
  }
  return image;
}

void CheckWebpHead(ByteSpan head) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
  // Too few bytes to tell: the whole file will.
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return;
  if (status != VP8_STATUS_OK) Fail(kInvalidWebpMessage);
  CheckedPixelAreaBytes(features.width, features.height, 32);
}

void RegisterWebpFormat() {
  RegisterPictureFormat("webp", "WebP", [] { return std::make_unique<WebpPicture>(); });
}

}  // namespace tilvex
