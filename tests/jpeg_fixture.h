// JPEG files built in the test from a description: the colour space the
// samples are stored in, Adobe's marker, an APP1 block (EXIF).
#ifndef TILVEX_TESTS_JPEG_FIXTURE_H_
#define TILVEX_TESTS_JPEG_FIXTURE_H_

#include <optional>
#include <vector>

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex::testing {

enum class JpegSpace { kRgb, kYcc, kCmyk, kYcck };

struct JpegFile {
  int width = 0;
  int height = 0;
  // Samples row by row, top first: 3 a pixel (red, green, blue) for kRgb
  // and kYcc, 4 (C, M, Y, K as they are to be stored) for kCmyk and kYcck.
  std::vector<std::uint8_t> samples;
  JpegSpace space = JpegSpace::kYcc;
  bool adobe_marker = false;
  int quality = 90;
  std::optional<Bytes> app1;
};

Bytes EncodeJpegFile(const JpegFile& file);

// The C, M, Y, K samples of a four-component file, as stored, decoded by
// libjpeg itself with the settings pictures are decoded with.
std::vector<std::uint8_t> DecodeCmykSamples(const Bytes& file);

// The samples of a raster: red, green, blue.
std::vector<std::uint8_t> RgbSamples(const Raster& raster);

// An EXIF block (the body of an APP1 segment) whose first directory holds
// an orientation entry with `orientation`, in either byte order.
Bytes ExifBlock(int orientation, bool big_endian);

}  // namespace tilvex::testing

#endif  // TILVEX_TESTS_JPEG_FIXTURE_H_
