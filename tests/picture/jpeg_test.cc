// The JPEG kind against the independent command-line codec: tiles encode to
// the very bytes cjpeg writes, and files decode to the pixels djpeg gives.
#include <gtest/gtest.h>

#include <string>

#include "picture/error.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tests/picture/hostile_files.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::FirstColorDifference;
using testing::TempDir;

class JpegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveProgram("cjpeg") || !testing::HaveProgram("djpeg")) {
      GTEST_SKIP() << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
    }
  }

  // Runs a shell command over files of the temporary folder.
  void Run(const std::string& command) { ASSERT_EQ(testing::RunCommand(command), 0) << command; }

  TempDir dir_;
};

TEST_F(JpegTest, TilesEncodeExactlyAsTheReferenceEncoder) {
  struct Case {
    int width, height;
  } cases[] = {{40, 32}, {25, 1}, {1, 2}, {1, 1}, {33, 17}, {200, 150}};
  for (const Case& c : cases) {
    Raster tile = testing::PhotoLikeRaster(c.width, c.height, c.width * 31 + c.height);
    testing::WritePpm(tile, dir_.path() / "tile.ppm");
    Run("cjpeg -quality 90 -dct float -baseline -outfile " + dir_.File("want.jpg") + " " +
        dir_.File("tile.ppm"));

    JpegPicture writer;
    writer.CopyFrom(&tile);
    writer.SaveFile(dir_.File("have.jpg"));
    Bytes have = testing::ReadFileBytes(dir_.path() / "have.jpg");
    EXPECT_EQ(have, testing::ReadFileBytes(dir_.path() / "want.jpg"))
        << c.width << "x" << c.height << " tile";
    ASSERT_GE(have.size(), 4u);
    EXPECT_EQ(have[0], 0xFF);
    EXPECT_EQ(have[1], 0xD8);
    EXPECT_EQ(have[2], 0xFF);
    EXPECT_EQ(have[3], 0xE0);
  }
}

TEST_F(JpegTest, PaletteAndTwentyFourBitRastersEncodeTheirColours) {
  Raster photo = testing::PhotoLikeRaster(37, 23, 5);
  Raster rgb24(24);
  rgb24.Allocate(37, 23, 24);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      for (int k = 0; k < 3; ++k) rgb24.MutableRow(y)[3 * x + k] = photo.Row(y)[4 * x + k];
    }
  }
  Raster palette_raster(8);
  palette_raster.Allocate(37, 23, 8);
  std::vector<Color> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(MakeColor(i, 255 - i, (i * 7) & 0xFF));
  palette_raster.SetPalette(palette);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x)
      palette_raster.MutableRow(y)[x] = static_cast<std::uint8_t>(x * 5 + y);
  }
  for (const Raster* raster : {&palette_raster, &rgb24}) {
    testing::WritePpm(*raster, dir_.path() / "r.ppm");
    Run("cjpeg -quality 90 -dct float -baseline -outfile " + dir_.File("want.jpg") + " " +
        dir_.File("r.ppm"));
    Raster copy = *raster;
    JpegPicture writer;
    writer.CopyFrom(&copy);
    Bytes have;
    writer.SaveStream(have);
    EXPECT_EQ(have, testing::ReadFileBytes(dir_.path() / "want.jpg"))
        << raster->BitsPerPixel() << " bits";
  }
}

TEST_F(JpegTest, ColourFilesDecodeLikeTheReferenceDecoder) {
  Raster photo = testing::PhotoLikeRaster(123, 77, 9);
  testing::WritePpm(photo, dir_.path() / "photo.ppm");
  for (const char* variant : {"-baseline", "-progressive", "-sample 1x1"}) {
    Run(std::string("cjpeg -quality 75 ") + variant + " -outfile " + dir_.File("in.jpg") + " " +
        dir_.File("photo.ppm"));
    Run("djpeg -dct float -outfile " + dir_.File("want.ppm") + " " + dir_.File("in.jpg"));
    JpegPicture picture;
    picture.LoadFile(dir_.File("in.jpg"));
    EXPECT_EQ(picture.ImageWidth(), 123);
    EXPECT_EQ(picture.ImageHeight(), 77);
    EXPECT_EQ(picture.Progressive(), std::string(variant) == "-progressive");
    Raster drawn = MakeFullSizeRaster(picture);
    EXPECT_EQ(FirstColorDifference(drawn, testing::ReadPnm(dir_.path() / "want.ppm")), "")
        << variant;
  }
}

TEST_F(JpegTest, GrayscaleFilesDecodeTo236GreyLevelsWithErrorDiffusion) {
  Raster photo = testing::PhotoLikeRaster(64, 48, 11);
  testing::WritePpm(photo, dir_.path() / "photo.ppm");
  Run("cjpeg -grayscale -outfile " + dir_.File("grey.jpg") + " " + dir_.File("photo.ppm"));
  Run("djpeg -dct float -colors 236 -dither fs -outfile " + dir_.File("want.ppm") + " " +
      dir_.File("grey.jpg"));
  JpegPicture picture;
  picture.LoadFile(dir_.File("grey.jpg"));
  EXPECT_TRUE(picture.Grayscale());
  const Raster& decoded = picture.DecodedRaster();
  EXPECT_EQ(decoded.BitsPerPixel(), 8);
  EXPECT_EQ(decoded.Palette().size(), 236u);
  EXPECT_EQ(
      FirstColorDifference(MakeFullSizeRaster(picture), testing::ReadPnm(dir_.path() / "want.ppm")),
      "");
}

TEST_F(JpegTest, OnePixelHighAndWidePicturesDecode) {
  for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}}) {
    Raster photo = testing::PhotoLikeRaster(w, h, 2);
    JpegPicture writer;
    writer.CopyFrom(&photo);
    Bytes bytes;
    writer.SaveStream(bytes);
    JpegPicture picture;
    picture.LoadStream(bytes);
    EXPECT_EQ(picture.ImageWidth(), w);
    EXPECT_EQ(picture.ImageHeight(), h);
    EXPECT_EQ(MakeFullSizeRaster(picture).Width(), w);
  }
}

TEST(JpegErrorsTest, ForeignAndEmptyFiles) {
  TempDir dir;
  std::string text = "Hello,\nthis is text.\n";
  testing::WriteFileBytes(dir.path() / "x.jpg", Bytes(text.begin(), text.end()));
  JpegPicture picture;
  try {
    picture.LoadFile(dir.File("x.jpg"));
    ADD_FAILURE() << "a text file loaded as JPEG";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #53");
  }

  testing::WriteFileBytes(dir.path() / "empty.jpg", Bytes{});
  JpegPicture empty;
  empty.LoadFile(dir.File("empty.jpg"));
  EXPECT_EQ(empty.ImageWidth(), 0);
  EXPECT_EQ(empty.ImageHeight(), 0);
  EXPECT_FALSE(empty.IsBlank());
  Raster canvas;
  canvas.SetSize(4, 4);
  try {
    empty.DrawImage(canvas, Rect{0, 0, 4, 4});
    ADD_FAILURE() << "an empty JPEG drew";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #42");
  }

  EXPECT_THROW(empty.SetWidth(3), Error);
  try {
    empty.SetHeight(3);
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Cannot change the size of a JPEG image");
  }
}

// Each scan is a pass over the whole picture, and one can take a few
// bytes: a file of more scans than any encoder writes is refused, so that
// decoding costs at most a multiple of the picture's area.
TEST(JpegErrorsTest, ScansBeyondAnyEncodersAreRefused) {
  JpegOptions progressive;
  progressive.progressive_encoding = true;
  Bytes file;
  EncodeJpeg(testing::PhotoLikeRaster(64, 48, 2), progressive, file);
  // The decoder warns of a bogus progression, and goes on.
  auto with_scans = [&](int copies) { return testing::WithLastScanRepeated(file, copies); };
  struct Case {
    int extra_scans;
    std::string want;
  } cases[] = {{80, ""}, {100, "JPEG error #16"}};
  for (const Case& c : cases) {
    JpegPicture picture;
    picture.LoadStream(with_scans(c.extra_scans));
    std::string have;
    try {
      picture.DecodedRaster();
    } catch (const Error& e) {
      have = e.what();
    }
    EXPECT_EQ(have, c.want) << c.extra_scans << " scans more";
  }
}

TEST(JpegWriterTest, KeepsTheContentItTookWhenTheRasterChanges) {
  Raster tile = testing::PhotoLikeRaster(8, 8, 1);
  JpegPicture writer;
  writer.CopyFrom(&tile);
  Bytes first;
  writer.SaveStream(first);
  tile.MutableRow(0)[0] ^= 0xFF;  // the next tile is cut into the same raster
  JpegPicture again;
  Raster original = testing::PhotoLikeRaster(8, 8, 1);
  again.CopyFrom(&original);
  Bytes second;
  again.SaveStream(second);
  EXPECT_EQ(first, second);
  Bytes empty;
  Raster nothing;
  JpegPicture empty_writer;
  empty_writer.CopyFrom(&nothing);
  empty_writer.SaveStream(empty);
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace tilvex
