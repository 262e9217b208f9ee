// The BMP reader against the BMP Suite, and the BMP writer's exact layout.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "picture/bmp/bmp_format.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/raster.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::CorpusDir;
using testing::FirstColorDifference;
using testing::kNoFailure;

// The raster is local, so each call loads into a fresh one and no state carries over from an
// earlier failure. ErrorOf turns the outcome into text that callers compare: the message of the
// failure, or kNoFailure when the load succeeds.
std::string LoadError(const Bytes& bytes) {
  Raster raster;
  return testing::ErrorOf([&] { raster.LoadStream(bytes); });
}

// Nothing is caught here: an exception from LoadFile reaches gtest and fails the calling test.
// Tests that expect a refusal go through LoadError instead.
Raster LoadBmp(const std::filesystem::path& path) {
  Raster raster;
  raster.LoadFile(path.string());
  return raster;
}

// Good and questionable files that common programs read, with the reference
// picture each must look like once drawn into a screen raster.
struct SuiteCase {
  // Relative to the bmpsuite folder and including the subfolder, as in "g/pal8.bmp".
  const char* file;
  // Relative to bmpsuite/reference. Several files may share one reference, because different
  // encodings of the same picture must draw alike.
  const char* reference;
};

class BmpSuiteTest : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(BmpSuiteTest, DrawsLikeTheReference) {
  const SuiteCase& c = GetParam();
  Raster picture = LoadBmp(CorpusDir() / "bmpsuite" / c.file);
  // The comparison uses the drawn copy, not the loaded raster, so both the reader and the drawing
  // step must be right for a case to pass.
  Raster drawn = MakeFullSizeRaster(picture);
  Raster want = testing::ReadPng(CorpusDir() / "bmpsuite" / "reference" / c.reference);
  EXPECT_EQ(FirstColorDifference(drawn, want), "") << c.file;
}

// The prefix "Good" becomes part of every test name, though the list also takes files from the "q"
// folder. A new entry needs a file name that stays unique after the renaming below.
INSTANTIATE_TEST_SUITE_P(
    Good, BmpSuiteTest,
    ::testing::Values(
        SuiteCase{"g/pal1.bmp", "pal1.png"}, SuiteCase{"g/pal1bg.bmp", "pal1bg.png"},
        SuiteCase{"g/pal1wb.bmp", "pal1.png"}, SuiteCase{"g/pal4.bmp", "pal4.png"},
        SuiteCase{"g/pal4gs.bmp", "pal4gs.png"}, SuiteCase{"g/pal4rle.bmp", "pal4.png"},
        SuiteCase{"g/pal8-0.bmp", "pal8.png"}, SuiteCase{"g/pal8.bmp", "pal8.png"},
        SuiteCase{"g/pal8gs.bmp", "pal8gs.png"}, SuiteCase{"g/pal8os2.bmp", "pal8.png"},
        SuiteCase{"g/pal8rle.bmp", "pal8.png"}, SuiteCase{"g/pal8topdown.bmp", "pal8.png"},
        SuiteCase{"g/pal8v4.bmp", "pal8.png"}, SuiteCase{"g/pal8v5.bmp", "pal8.png"},
        SuiteCase{"g/pal8w124.bmp", "pal8w124.png"}, SuiteCase{"g/pal8w125.bmp", "pal8w125.png"},
        SuiteCase{"g/pal8w126.bmp", "pal8w126.png"}, SuiteCase{"g/rgb16-565.bmp", "rgb16-565.png"},
        SuiteCase{"g/rgb16-565pal.bmp", "rgb16-565.png"}, SuiteCase{"g/rgb16.bmp", "rgb16.png"},
        SuiteCase{"g/rgb16bfdef.bmp", "rgb16.png"}, SuiteCase{"g/rgb24.bmp", "rgb24.png"},
        SuiteCase{"g/rgb24pal.bmp", "rgb24.png"}, SuiteCase{"g/rgb32.bmp", "rgb24.png"},
        SuiteCase{"g/rgb32bf.bmp", "rgb24.png"}, SuiteCase{"g/rgb32bfdef.bmp", "rgb24.png"},
        SuiteCase{"q/pal8offs.bmp", "pal8.png"}, SuiteCase{"q/pal8os2v2-16.bmp", "pal8.png"},
        SuiteCase{"q/rgb16-231.bmp", "rgb16-231.png"},
        SuiteCase{"q/rgb32-7187.bmp", "rgb32-7187.png"},
        SuiteCase{"q/rgb24largepal.bmp", "rgb24.png"},
        // Pixels that run-length data skips or never reaches stay black.
        SuiteCase{"q/pal8rletrns.bmp", "pal8rletrns-b.png"},
        SuiteCase{"q/pal4rletrns.bmp", "pal4rletrns-b.png"},
        SuiteCase{"q/pal8rlecut.bmp", "pal8rlecut-b.png"},
        SuiteCase{"q/pal4rlecut.bmp", "pal4rlecut-b.png"}),
    [](const ::testing::TestParamInfo<SuiteCase>& info) {
      // gtest accepts only letters, digits and underscores in parameter names, and they must be
      // unique. "g/pal8-0.bmp" becomes "g_pal8_0_bmp".
      std::string name = info.param.file;
      for (char& c : name) {
        // std::isalnum is undefined for negative values, which a plain char may hold, hence the
        // cast.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Every file of the suite either loads or fails with one of the reader's
// messages; none crashes or allocates without bound.
TEST(BmpReaderTest, EveryCorpusFileLoadsOrFailsCleanly) {
  const std::set<std::string> messages = {EnglishMessage(Fault::kBitmapNotValid),
                                          "BMP file cut short"};
  for (const char* folder : {"b", "q", "x", "g"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(CorpusDir() / "bmpsuite" / folder)) {
      std::string error = LoadError(testing::ReadFileBytes(entry.path()));
      // Only the text before the first colon is compared; without a colon, find gives npos and
      // substr keeps the whole message. "BMP file cut short: it holds 24630 of ..." is reduced to
      // "BMP file cut short", which is in the set.
      if (error != kNoFailure) {
        // Messages that carry sizes are known by their start.
        const std::string kind = error.substr(0, error.find(':'));
        EXPECT_TRUE(messages.count(kind) || kind == "picture too large")
            << entry.path() << ": " << error;
      }
      // For the "g" folder a clean refusal is not enough: each file there must load.
      if (std::string(folder) == "g") {
        EXPECT_EQ(error, kNoFailure) << entry.path();
      }
    }
  }
}

TEST(BmpReaderTest, RefusesWhatItCannotRead) {
  // Here the whole message must match, sizes included. The 18000000000054 bytes expected for
  // reallybig.bmp exceed 32 bits, so the reader has to compute the declared size in a wider type.
  struct Case {
    const char* file;
    std::string message;
  } cases[] = {
      {"b/badplanes.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"b/badbitcount.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"b/rletopdown.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"b/reallybig.bmp",
       "BMP file cut short: it holds 24630 of the 18000000000054 bytes its header declares"},
      {"q/rgb24jpeg.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"q/rgb24png.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"q/pal8oversizepal.bmp", EnglishMessage(Fault::kBitmapNotValid)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoadError(testing::ReadFileBytes(CorpusDir() / "bmpsuite" / c.file)), c.message)
        << c.file;
  }
}

// The first two bytes decide which message applies: a stream that starts with "BM" but stops after
// 4 bytes counts as cut short, while text without that signature is not a valid bitmap.
TEST(BmpReaderTest, ShortAndForeignStreams) {
  EXPECT_EQ(LoadError(Bytes{'B', 'M', 0, 0}),
            "BMP file cut short: it ends before the picture does");
  std::string text = "This is not a picture.\nJust a few lines.\n";
  EXPECT_EQ(LoadError(Bytes(text.begin(), text.end())), EnglishMessage(Fault::kBitmapNotValid));

  // An empty stream is not an error: the load succeeds and leaves a blank raster of 0 x 0.
  Raster empty;
  empty.LoadStream(Bytes{});
  EXPECT_EQ(empty.Width(), 0);
  EXPECT_EQ(empty.Height(), 0);
  EXPECT_TRUE(empty.IsBlank());
}

// A 40-byte header claiming 100000 x 100000 pixels, without them: refused
// from the sizes alone, before anything is allocated. Uncompressed rows
// that cannot be in the file say so; run-length data, whose size the
// header cannot tell, meets the pixel limit.
TEST(BmpReaderTest, HugeHeaderIsRefusedBeforeAllocating) {
  auto file_of = [](int bits, std::uint32_t compression) {
    // 54 header bytes plus room for 256 palette entries of 4 bytes give the 1078 bytes quoted in
    // the first message. Fields not set below stay zero, among them the pixel offset at 10.
    Bytes file(54 + 4 * 256, 0);
    file[0] = 'B';
    file[1] = 'M';
    // memcpy is used because header fields such as those at 18 and 22 are not aligned to 4 bytes.
    // It writes in host byte order, so the test relies on a little-endian machine.
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(file.data() + at, &v, 4); };
    put32(14, 40);
    put32(18, 100000);
    put32(22, 100000);
    file[26] = 1;
    file[28] = static_cast<std::uint8_t>(bits);
    put32(30, compression);
    return file;
  };
  // 100000 rows of 400000 bytes plus 54 header bytes make 40000000054, which again does not fit in
  // 32 bits.
  EXPECT_EQ(LoadError(file_of(32, kBmpRgb)),
            "BMP file cut short: it holds 1078 of the 40000000054 bytes its header declares");
  // 100000 x 100000 is 10000000000 pixels, far above the limit of 268435456, which is 16384 x
  // 16384.
  EXPECT_EQ(LoadError(file_of(8, kBmpRle8)),
            "picture too large: 100000 x 100000 (limit: 268435456 pixels)");
}

// The header's image size is trusted only for run-length data: a file
// whose uncompressed rows it undercounts still shows all of them.
TEST(BmpReaderTest, ImageSizeCountsOnlyForCompressedData) {
  // Red follows x and green follows y, at most 7 * 30 = 210, so every pixel of the 8 x 8 picture
  // has its own colour and a shifted, missing or flipped row cannot go unnoticed.
  auto color_at = [](int x, int y) { return MakeColor(x * 30, y * 30, 200); };
  auto file_of = [&](int bits, std::uint32_t compression, std::uint32_t image_size) {
    const int side = 8;
    const bool masks = compression == kBmpBitFields;
    // With bit fields, the three 4-byte masks sit between the 40-byte header and the pixels, which
    // moves the pixels from 54 to 66.
    const std::uint32_t pixels_at = 54 + (masks ? 12 : 0);
    // Rows are padded to a multiple of 4 bytes: 24 bytes at 24 bits and 32 at 32 bits, so neither
    // case here actually gains padding.
    const std::uint32_t stride = (side * bits / 8 + 3) & ~3u;
    Bytes file(pixels_at + stride * side, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&file[at], &v, 4); };
    file[0] = 'B', file[1] = 'M';
    put32(2, static_cast<std::uint32_t>(file.size()));
    put32(10, pixels_at);
    put32(14, 40), put32(18, side), put32(22, side);
    file[26] = 1, file[28] = static_cast<std::uint8_t>(bits);
    // The image size of 4 passed by the cases is far below the real 192 or 256 bytes of rows. A
    // reader that believed it would stop within the first two pixels.
    put32(30, compression), put32(34, image_size);
    if (masks) put32(54, 0xFF0000), put32(58, 0x00FF00), put32(62, 0x0000FF);
    for (int y = 0; y < side; ++y) {
      // The height is positive, so rows are stored bottom first and y = 0 goes to the end of the
      // file.
      std::uint8_t* row = &file[pixels_at + stride * (side - 1 - y)];
      for (int x = 0; x < side; ++x) {
        Color c = color_at(x, y);
        std::uint8_t* p = row + x * bits / 8;
        p[0] = BlueOf(c), p[1] = GreenOf(c), p[2] = RedOf(c);
      }
    }
    return file;
  };
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"bit fields, 32 bits, image size 4", file_of(32, kBmpBitFields, 4)},
      {"no compression, 24 bits, image size 4", file_of(24, kBmpRgb, 4)},
  };
  for (const Case& c : cases) {
    Raster raster;
    raster.LoadStream(c.file);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // ASSERT ends the whole test at the first wrong pixel, which avoids up to 64 messages per
        // file but also skips the cases after it.
        ASSERT_EQ(raster.PixelColor(x, y), color_at(x, y))
            << c.name << " at " << x << ", " << y << ": have #" << std::hex
            << raster.PixelColor(x, y) << ", want #" << color_at(x, y);
      }
    }
  }
}

// A top-down file stores its height as a negative number. The raster must hide that sign and still
// match the bottom-up version of the same picture.
TEST(BmpReaderTest, TopDownFileReportsPositiveHeightAndDrawsUpright) {
  Raster top_down = LoadBmp(CorpusDir() / "bmpsuite/g/pal8topdown.bmp");
  Raster bottom_up = LoadBmp(CorpusDir() / "bmpsuite/g/pal8.bmp");
  EXPECT_GT(top_down.Height(), 0);
  EXPECT_EQ(FirstColorDifference(top_down, bottom_up), "");
}

TEST(BmpReaderTest, RunLengthFileSavesItsOwnBytesWhileUnchanged) {
  auto path = CorpusDir() / "bmpsuite/g/pal8rle.bmp";
  Raster raster = LoadBmp(path);
  Bytes saved;
  raster.SaveStream(saved);
  EXPECT_EQ(saved, testing::ReadFileBytes(path));

  // XOR with 0xFF changes the byte whatever its value, so the pixels surely differ from the file's
  // and the original bytes may no longer be written out.
  raster.MutableRow(0)[0] ^= 0xFF;
  saved.clear();
  raster.SaveStream(saved);
  EXPECT_NE(saved, testing::ReadFileBytes(path));
}

TEST(BmpWriterTest, TileFilesHaveTheExactLayout) {
  struct Case {
    int width, height;
    // The size is 54 + 4 * width * height: 40 x 32 gives 5120 + 54 = 5174, and 1 x 1 gives 58.
    std::size_t size;
  } cases[] = {{40, 32, 5174}, {25, 1, 154}, {1, 1, 58}};
  for (const Case& c : cases) {
    Raster tile = testing::PhotoLikeRaster(c.width, c.height, 3);
    Bytes file;
    tile.SaveStream(file);
    // This must be an ASSERT: the reads below use fixed offsets and would run past the end of a
    // file that is too short.
    ASSERT_EQ(file.size(), c.size) << c.width << "x" << c.height;
    auto u32 = [&](int at) {
      std::uint32_t v;
      std::memcpy(&v, file.data() + at, 4);
      return v;
    };
    auto u16 = [&](int at) { return static_cast<unsigned>(file[at] | (file[at + 1] << 8)); };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), c.size);
    EXPECT_EQ(u32(6), 0u);
    // The pixels follow the 14-byte file header and the 40-byte info header directly, with no
    // palette or masks between.
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), static_cast<std::uint32_t>(c.width));
    // A positive height marks the rows as stored bottom first, in agreement with the row
    // comparison below.
    EXPECT_EQ(u32(22), static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 32u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), c.size - 54);
    for (int at = 38; at < 54; at += 4) EXPECT_EQ(u32(at), 0u);
    // The first stored row is the bottom row of the tile.
    EXPECT_EQ(std::memcmp(file.data() + 54, tile.Row(c.height - 1), 4 * c.width), 0);

    Raster back;
    back.LoadStream(file);
    EXPECT_EQ(FirstColorDifference(back, tile), "");
  }
}

TEST(BmpWriterTest, PaletteRastersRoundTrip) {
  for (int bits : {1, 4, 8}) {
    Raster raster(bits);
    // A width of 13 leaves the last byte of a row partly used at 1 and 4 bits, which exercises
    // packing at the row's end.
    raster.Allocate(13, 5, bits);
    std::vector<Color> palette;
    for (int i = 0; i < (1 << bits); ++i) palette.push_back(MakeColor(i * 7, 255 - i, i * 3));
    raster.SetPalette(palette);
    for (int y = 0; y < 5; ++y) {
      // The whole stride is filled, including bits past the last pixel. Values wrap modulo 256:
      // row 4, byte 12 is 148 + 132 = 280, stored as 24.
      for (std::size_t i = 0; i < raster.Stride(); ++i)
        raster.MutableRow(y)[i] = static_cast<std::uint8_t>(y * 37 + i * 11);
    }
    Bytes file;
    raster.SaveStream(file);
    Raster back;
    back.LoadStream(file);
    // The depth is checked on its own because a file widened to 32 bits could still show equal
    // colours.
    EXPECT_EQ(back.BitsPerPixel(), bits);
    EXPECT_EQ(FirstColorDifference(back, raster), "") << bits << " bits";
  }
}

}  // namespace
}  // namespace tilvex
