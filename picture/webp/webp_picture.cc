#include "picture/webp/webp_picture.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/picture_formats.h"

namespace tilvex {
namespace {

// A WebP file is one RIFF chunk whose header gives its length: a file
// shorter than that was cut short, whatever the decoder would make of it.
void CheckRiffLength(ByteSpan head, std::uint64_t file_size) {
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
      std::memcmp(head.data() + 8, "WEBP", 4) != 0) {
    return;
  }
  const std::uint64_t declared = 8 + std::uint64_t{LoadU32(head.data() + 4)};
  if (file_size < declared)
    Fail(Fault::kCutShortOfDeclared, {.text = "WebP", .amount = file_size, .limit = declared});
}

// The first frame of an animation, composed on the animation's canvas. The
// canvas size is checked from the container before any decoder exists (an
// animation decoder would keep two canvases of its own), and the frame, the
// first being drawn on a clear canvas, is decoded straight into its place.
Raster DecodeFirstFrame(ByteSpan bytes) {
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) Fail(Fault::kInvalidWebp);
  const std::uint32_t canvas_width = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t canvas_height = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  CheckedPixelAreaBytes(canvas_width, canvas_height, 32);
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) Fail(Fault::kInvalidWebp);
  std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame, WebPDemuxReleaseIterator);
  // The frame's place comes from the file: it must lie on the canvas, and
  // its image must be of the size the frame header says.
  WebPBitstreamFeatures features;
  if (frame.x_offset < 0 || frame.y_offset < 0 || frame.width <= 0 || frame.height <= 0 ||
      frame.width > static_cast<std::int64_t>(canvas_width) - frame.x_offset ||
      frame.height > static_cast<std::int64_t>(canvas_height) - frame.y_offset ||
      WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features) != VP8_STATUS_OK ||
      features.width != frame.width || features.height != frame.height) {
    Fail(Fault::kInvalidWebp);
  }
  Raster image;  // clear: every byte 0, opacity included
  image.Allocate(static_cast<int>(canvas_width), static_cast<int>(canvas_height), 32);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) Fail(Fault::kInvalidWebp);
  config.output.colorspace = MODE_BGRA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.MutableRow(frame.y_offset) + 4 * std::size_t(frame.x_offset);
  config.output.u.RGBA.stride = static_cast<int>(image.Stride());
  config.output.u.RGBA.size =
      image.Stride() * static_cast<std::size_t>(frame.height - 1) + 4 * std::size_t(frame.width);
  const VP8StatusCode status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) Fail(Fault::kInvalidWebp);
  return image;
}

}  // namespace

Raster DecodeWebp(ByteSpan bytes) {
  CheckRiffLength(bytes, bytes.size());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) {
    Fail(Fault::kInvalidWebp);
  }
  if (features.has_animation) return DecodeFirstFrame(bytes);
  CheckedPixelAreaBytes(features.width, features.height, 32);
  Raster image;
  image.Allocate(features.width, features.height, 32);
  const std::size_t size = image.Stride() * static_cast<std::size_t>(image.Height());
  if (WebPDecodeBGRAInto(bytes.data(), bytes.size(), image.MutableBits(), size,
                         static_cast<int>(image.Stride())) == nullptr) {
    Fail(Fault::kInvalidWebp);
  }
  return image;
}

void CheckWebpHead(ByteSpan head, std::uint64_t file_size) {
  CheckRiffLength(head, file_size);
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(head.data(), head.size(), &features);
  // Too few bytes to tell: the whole file will.
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) return;
  if (status != VP8_STATUS_OK) Fail(Fault::kInvalidWebp);
  CheckedPixelAreaBytes(features.width, features.height, 32);
}

void RegisterWebpFormat() { RegisterPictureFormat<WebpPicture>("webp", "WebP"); }

}  // namespace tilvex
