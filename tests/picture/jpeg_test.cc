// The JPEG kind against the independent command-line codec: tiles encode to
// the very bytes cjpeg writes, and files decode to the pixels djpeg gives.
#include <gtest/gtest.h>

#include <string>

#include "picture/error.h"
#include "picture/jpeg/exif_orientation.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tests/jpeg_fixture.h"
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

// Print work stores ink amounts: CMYK, or YCCK (the inks' complements
// coded as colour and brightness), inverted as Adobe's programs write them,
// 255 for no ink, whether the file carries Adobe's marker or not. The
// colours are those of the common conversion without a colour profile,
// which djpeg also makes; ImageMagick, the viewers' judge, shows the same
// within the rounding of its own decoding.
TEST_F(JpegTest, FourComponentFilesDecodeToTheColoursViewersShow) {
  const Raster photo = testing::PhotoLikeRaster(61, 37, 5);
  struct Case {
    const char* name;
    testing::JpegSpace space;
    bool adobe;
  } cases[] = {
      {"CMYK with Adobe's marker", testing::JpegSpace::kCmyk, true},
      {"YCCK with Adobe's marker", testing::JpegSpace::kYcck, true},
      {"CMYK without Adobe's marker", testing::JpegSpace::kCmyk, false},
  };
  for (const Case& c : cases) {
    // Inks from the photo's colours, with black growing across it.
    testing::JpegFile file;
    file.width = photo.Width();
    file.height = photo.Height();
    file.space = c.space;
    file.adobe_marker = c.adobe;
    for (int y = 0; y < photo.Height(); ++y) {
      for (int x = 0; x < photo.Width(); ++x) {
        const Color color = photo.PixelColor(x, y);
        const std::uint8_t inks[4] = {static_cast<std::uint8_t>(255 - (color & 0xFF)),
                                      static_cast<std::uint8_t>(255 - (color >> 8 & 0xFF)),
                                      static_cast<std::uint8_t>(255 - (color >> 16 & 0xFF)),
                                      static_cast<std::uint8_t>(x * 4)};
        for (std::uint8_t ink : inks) file.samples.push_back(255 - ink);
      }
    }
    const Bytes bytes = testing::EncodeJpegFile(file);
    testing::WriteFileBytes(dir_.path() / "print.jpg", bytes);

    // The reference conversion of the samples libjpeg decodes.
    const std::vector<std::uint8_t> samples = testing::DecodeCmykSamples(bytes);
    Raster want;
    want.SetSize(photo.Width(), photo.Height());
    for (int y = 0; y < photo.Height(); ++y) {
      for (int x = 0; x < photo.Width(); ++x) {
        const std::uint8_t* s = &samples[4 * (static_cast<std::size_t>(y) * photo.Width() + x)];
        // The share of light inks i and black let through.
        auto light = [&](int i) { return static_cast<unsigned>(s[i] * s[3] / 255.0 + 0.5); };
        std::uint8_t* p = want.MutableRow(y) + 4 * x;
        p[0] = static_cast<std::uint8_t>(light(2));
        p[1] = static_cast<std::uint8_t>(light(1));
        p[2] = static_cast<std::uint8_t>(light(0));
      }
    }
    JpegPicture picture;
    picture.LoadFile(dir_.File("print.jpg"));
    const Raster have = MakeFullSizeRaster(picture);
    EXPECT_EQ(FirstColorDifference(have, want), "") << c.name;
    Run("djpeg -dct float -pnm -outfile " + dir_.File("want.ppm") + " " + dir_.File("print.jpg"));
    EXPECT_EQ(FirstColorDifference(want, testing::ReadPnm(dir_.path() / "want.ppm")), "")
        << c.name << ", djpeg";
    if (testing::HaveProgram("convert")) {
      // A negative would differ by about half the range.
      Run("convert " + dir_.File("print.jpg") + " -colorspace sRGB " + dir_.File("judge.ppm"));
      EXPECT_LT(testing::MeanColorDifference(have, testing::ReadPnm(dir_.path() / "judge.ppm")),
                2.0)
          << c.name << ", ImageMagick";
    }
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

// The orientation tag only ever helps: a block that is not EXIF, or is
// damaged anywhere, leaves the stored pixels as they are.
TEST(ExifOrientationTest, ReadsTheTagAndIgnoresDamagedBlocks) {
  const Bytes good = testing::ExifBlock(6, /*big_endian=*/true);
  // The offsets within the block: the TIFF header after "Exif\0\0", the
  // first directory 8 bytes into it, its entry count, then 12-byte entries
  // (the orientation is the second).
  constexpr std::size_t kTiff = 6, kCount = kTiff + 8, kOrientation = kCount + 2 + 12;
  auto changed = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    Bytes block = good;
    std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<long>(at));
    return block;
  };
  const std::string xmp = "http://ns.adobe.com/xap/1.0/";
  struct Case {
    const char* name;
    Bytes block;
    int want;
  } cases[] = {
      {"big-endian", good, 6},
      {"little-endian", testing::ExifBlock(8, false), 8},
      {"a mirrored one", testing::ExifBlock(2, false), 2},
      {"no EXIF block (XMP)", Bytes(xmp.begin(), xmp.end()), 1},
      {"empty", {}, 1},
      {"cut short in the header", Bytes(good.begin(), good.begin() + kTiff + 5), 1},
      {"cut short in the orientation entry", Bytes(good.begin(), good.begin() + kOrientation + 9),
       1},
      {"no byte order", changed(kTiff, {'X', 'X'}), 1},
      {"not TIFF", changed(kTiff + 2, {0, 43}), 1},
      {"directory beyond the block", changed(kTiff + 4, {0x7F, 0xFF, 0xFF, 0xF0}), 1},
      {"directory at the end of the addresses", changed(kTiff + 4, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
      {"more entries than the block holds", changed(kCount, {0xFF, 0xFF}), 6},
      {"entry count hiding the orientation", changed(kCount, {0, 1}), 1},
      {"orientation as a LONG", changed(kOrientation + 2, {0, 4}), 1},
      {"two orientation values", changed(kOrientation + 4, {0, 0, 0, 2}), 1},
      {"orientation 0", changed(kOrientation + 8, {0, 0}), 1},
      {"orientation 9", changed(kOrientation + 8, {0, 9}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ExifOrientation(c.block), c.want) << c.name;

  // A photo whose block is damaged opens as stored.
  JpegPicture picture;
  testing::JpegFile file;
  file.width = 9;
  file.height = 5;
  file.samples = testing::RgbSamples(testing::PhotoLikeRaster(9, 5, 1));
  file.app1 = changed(kTiff + 4, {0x7F, 0xFF, 0xFF, 0xF0});
  picture.LoadStream(testing::EncodeJpegFile(file));
  EXPECT_EQ(picture.Orientation(), 1);
  EXPECT_EQ(picture.ImageWidth(), 9);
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
    EXPECT_STREQ(e.what(), "JPEG error #53: not a JPEG file (no start-of-image marker)");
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
    EXPECT_STREQ(e.what(), "JPEG error #42: empty file");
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
  auto with_scans = [&](int copies) { return testing::WithFirstScanRepeated(file, copies); };
  struct Case {
    int extra_scans;
    std::string want;
  } cases[] = {{80, ""}, {100, "JPEG file of too many scans (limit: 100)"}};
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
