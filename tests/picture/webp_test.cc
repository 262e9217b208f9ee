// WebP pictures: lossless and lossy with alpha, the first frame of an
// animation, damaged and oversized files. Fixtures are encoded here with
// libwebp's encoder from pictures described in the test.
#include <gtest/gtest.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/raster.h"
#include "picture/webp/webp_encoder.h"
#include "picture/webp/webp_picture.h"
#include "tests/picture/hostile_files.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

// A 32-bit picture whose fourth byte (the opacity) runs from clear at the
// left to opaque at the right.
Raster FadingPhoto(int width, int height, unsigned seed) {
  Raster photo = testing::PhotoLikeRaster(width, height, seed);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = photo.MutableRow(y);
    for (int x = 0; x < width; ++x)
      row[4 * x + 3] = static_cast<std::uint8_t>(255 * x / (width - 1));
  }
  return photo;
}

Bytes Encode(const Raster& picture, bool lossless) {
  std::uint8_t* out = nullptr;
  const int stride = static_cast<int>(picture.Stride());
  const std::size_t size =
      lossless
          ? WebPEncodeLosslessBGRA(picture.Bits(), picture.Width(), picture.Height(), stride, &out)
          : WebPEncodeBGRA(picture.Bits(), picture.Width(), picture.Height(), stride, 90, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// An animation of `frames`, 100 ms each, lossless.
Bytes EncodeAnimation(const std::vector<Raster>& frames) {
  WebPAnimEncoderOptions options;
  WebPAnimEncoderOptionsInit(&options);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(frames[0].Width(), frames[0].Height(), &options);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Raster& frame : frames) {
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.use_argb = 1;
    picture.width = frame.Width();
    picture.height = frame.Height();
    WebPPictureImportBGRA(&picture, frame.Bits(), static_cast<int>(frame.Stride()));
    WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  WebPAnimEncoderAssemble(encoder, &data);
  Bytes bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

// How two 32-bit rasters differ: the first pixel whose opacity differs, or
// whose colour differs by more than `tolerance` on average over the
// picture (the colour of a clear pixel counts for nothing); empty when
// they agree.
std::string Difference(const Raster& have, const Raster& want, double tolerance) {
  if (have.Width() != want.Width() || have.Height() != want.Height()) {
    return "have " + std::to_string(have.Width()) + " x " + std::to_string(have.Height()) +
           ", want " + std::to_string(want.Width()) + " x " + std::to_string(want.Height());
  }
  double total = 0;
  int samples = 0;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      const std::uint8_t* h = have.Row(y) + 4 * x;
      const std::uint8_t* w = want.Row(y) + 4 * x;
      if (h[3] != w[3]) {
        return std::to_string(x) + ", " + std::to_string(y) + ": have opacity " +
               std::to_string(h[3]) + ", want " + std::to_string(w[3]);
      }
      if (w[3] == 0) continue;
      for (int c = 0; c < 3; ++c, ++samples) total += std::abs(h[c] - w[c]);
    }
  }
  const double mean = samples > 0 ? total / samples : 0;
  if (mean > tolerance) return "colours differ by " + std::to_string(mean) + " on average";
  return {};
}

TEST(WebpTest, LosslessAndLossyPicturesShowTheirPixels) {
  const Raster photo = FadingPhoto(53, 29, 3);
  struct Case {
    const char* name;
    bool lossless;
    double tolerance;
  } cases[] = {
      {"lossless", true, 0},
      // Lossy coding moves colours a little; opacity is kept losslessly.
      {"lossy at quality 90", false, 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Difference(DecodeWebp(Encode(photo, c.lossless)), photo, c.tolerance), "") << c.name;
  }
}

TEST(WebpTest, AnAnimationShowsItsFirstFrame) {
  const Raster first = FadingPhoto(40, 30, 7);
  const Raster second = testing::PhotoLikeRaster(40, 30, 8);
  EXPECT_EQ(Difference(DecodeWebp(EncodeAnimation({first, second})), first, 0), "");
}

// The first frame is composed straight into the picture: where it does not
// reach, the canvas is clear.
TEST(WebpTest, TheFirstFrameLiesInItsPlaceOnAClearCanvas) {
  const Color green = MakeColor(0, 200, 0);
  const Raster picture = DecodeWebp(testing::WebpAnimationOnCanvas(64, 48, 10, 20, 2, 3, green));
  ASSERT_EQ(picture.Width(), 64);
  ASSERT_EQ(picture.Height(), 48);
  for (auto [x, y] : {std::pair{10, 20}, std::pair{11, 22}}) {
    EXPECT_EQ(picture.PixelColor(x, y), green) << x << ", " << y;
    EXPECT_EQ(picture.Row(y)[4 * x + 3], 255) << x << ", " << y;
  }
  for (auto [x, y] : {std::pair{0, 0}, std::pair{9, 20}, std::pair{12, 20}, std::pair{10, 23},
                      std::pair{63, 47}}) {
    EXPECT_EQ(picture.Row(y)[4 * x + 3], 0) << x << ", " << y;
  }
}

// Drawn, the picture lies over what the canvas holds by each pixel's
// opacity: over white, the clear left column is white and the opaque right
// one shows its own colour.
TEST(WebpTest, DrawsOverTheCanvasByOpacity) {
  const Raster photo = FadingPhoto(20, 10, 1);
  WebpPicture picture;
  picture.LoadStream(Encode(photo, true));
  Raster canvas = MakeFullSizeRaster(picture);
  EXPECT_EQ(canvas.PixelColor(0, 5), kWhite);
  EXPECT_EQ(canvas.PixelColor(19, 5), photo.PixelColor(19, 5));
}

std::string DecodeError(const Bytes& file) {
  return testing::ErrorOf([&] { DecodeWebp(file); });
}

TEST(WebpTest, DamagedAndOversizedFilesFailCleanly) {
  const Bytes good = Encode(FadingPhoto(53, 29, 3), false);
  Bytes damaged = good;
  for (std::size_t i = 40; i < damaged.size(); i += 7) damaged[i] ^= 0xA5;
  const std::size_t half = good.size() / 2;
  struct Case {
    const char* name;
    Bytes file;
    std::string want;
  } cases[] = {
      {"empty", {}, EnglishMessage(Fault::kInvalidWebp)},
      {"no WebP at all", Bytes(64, 'x'), EnglishMessage(Fault::kInvalidWebp)},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(half)),
       "WebP file cut short: it holds " + std::to_string(half) + " of the " +
           std::to_string(good.size()) + " bytes its header declares"},
      {"damaged data", damaged, EnglishMessage(Fault::kInvalidWebp)},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.file), c.want) << c.name;

  const Bytes animation = EncodeAnimation({FadingPhoto(53, 29, 1), FadingPhoto(53, 29, 2)});
  const DecodeLimits saved = CurrentDecodeLimits();
  SetDecodeLimits(DecodeLimits{53 * 29 - 1});
  EXPECT_EQ(DecodeError(good), "picture too large: 53 x 29 (limit: 1536 pixels)");
  EXPECT_EQ(DecodeError(animation), "picture too large: 53 x 29 (limit: 1536 pixels)");
  SetDecodeLimits(saved);
  // A canvas of 2^32 pixels behind a frame of 2 x 2 is refused before a
  // decoder could ask for memory for it.
  EXPECT_EQ(DecodeError(testing::WebpAnimationOnCanvas(65536, 65535, 0, 0, 2, 2, kBlack)),
            "picture too large: 65536 x 65535 (limit: 268435456 pixels)");
}

// Lossless tiles read back as they were, the colour under a clear pixel
// too; lossy ones close to them; a tile larger than WebP holds fails and
// leaves the bytes as they were.
TEST(WebpEncoderTest, LosslessTilesAreExactAndLossyOnesClose) {
  Raster tile = testing::PhotoLikeRaster(37, 23, 4);
  for (int y = 0; y < tile.Height(); ++y) {
    for (int x = 0; x < tile.Width(); ++x) {
      tile.MutableRow(y)[4 * x + 3] = static_cast<std::uint8_t>(x < 5 ? 0 : 255 - x);
    }
  }
  Bytes lossless;
  EncodeWebp(tile, true, kWebpLossless, lossless);
  const Raster back = DecodeWebp(lossless);
  ASSERT_EQ(back.Height(), tile.Height());
  for (int y = 0; y < tile.Height(); ++y) {
    EXPECT_TRUE(std::equal(tile.Row(y), tile.Row(y) + 4 * 37, back.Row(y))) << "row " << y;
  }
  Bytes lossy;
  EncodeWebp(tile, false, 90, lossy);
  const Raster opaque = DecodeWebp(lossy);
  for (int x = 0; x < 37; ++x) EXPECT_EQ(opaque.Row(7)[4 * x + 3], 255) << x;
  Raster colours = opaque;
  EXPECT_LT(testing::MeanColorDifference(colours, tile), 12.0);

  Raster wide;
  wide.Allocate(kMaxWebpSide + 1, 1, 32);
  Bytes file = {'x'};
  EXPECT_EQ(testing::ErrorOf([&] { EncodeWebp(wide, false, kWebpLossless, file); }),
            "WebP encoding error #5");
  EXPECT_EQ(file, Bytes{'x'});
}

}  // namespace
}  // namespace tilvex
