#include "picture/limits.h"

#include "picture/error.h"

namespace tilvex {

namespace {
DecodeLimits g_limits;
}  // namespace

const DecodeLimits& CurrentDecodeLimits() { return g_limits; }
void SetDecodeLimits(const DecodeLimits& limits) { g_limits = limits; }

std::int64_t MaxHeldFrameBytes() { return 4 * g_limits.max_pixels; }

void CheckHeldFrameBytes(std::int64_t bytes) {
  if (bytes > MaxHeldFrameBytes()) {
    Fail(Fault::kFramesTooLarge, {.amount = static_cast<std::uint64_t>(bytes),
                                  .limit = static_cast<std::uint64_t>(MaxHeldFrameBytes())});
  }
}

std::size_t CheckedPixelAreaBytes(std::int64_t width, std::int64_t height, int bits_per_pixel) {
  // Width and height come from file headers: both are at most 2^32 in
  // magnitude here, so their product cannot overflow 64 bits after the sign
  // check, and max_pixels keeps the byte count far below SIZE_MAX.
  if (width < 0 || height < 0 || bits_per_pixel <= 0 || bits_per_pixel > 32 ||
      width > (std::int64_t{1} << 32) || height > (std::int64_t{1} << 32) ||
      (width != 0 && height > g_limits.max_pixels / width)) {
    Fail(Fault::kPictureTooLarge, {.width = width,
                                   .height = height,
                                   .limit = static_cast<std::uint64_t>(g_limits.max_pixels)});
  }
  return RowStride(width, bits_per_pixel) * static_cast<std::size_t>(height);
}

void CheckPictureSize(std::int64_t width, std::int64_t height, Holding holding) {
  if (holding == Holding::kWhole) {
    CheckedPixelAreaBytes(width, height, 32);
    return;
  }
  if (width < 0 || height < 0 || width > g_limits.max_band_side ||
      height > g_limits.max_band_side) {
    Fail(Fault::kPictureSideTooLarge,
         {.width = width,
          .height = height,
          .limit = static_cast<std::uint64_t>(g_limits.max_band_side)});
  }
  // One row at least must be within the pixel limit.
  CheckedPixelAreaBytes(width, height == 0 ? 0 : 1, 32);
}

}  // namespace tilvex
