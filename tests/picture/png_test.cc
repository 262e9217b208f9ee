// PNG pictures: every colour type and depth, tRNS, interlacing, damaged and
// oversized files. Each fixture is written here with libpng's writer from a
// description of its samples, and the decoded pixels are checked against
// what the description says they show.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "picture/error.h"
#include "picture/limits.h"
#include "picture/png/png_decoder.h"
#include "picture/png/png_encoder.h"
#include "picture/png/png_picture.h"
#include "picture/raster.h"
#include "tests/picture/hostile_files.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

constexpr int kWidth = 7;  // odd, so packed rows end inside a byte
constexpr int kHeight = 5;

struct PngLayout {
  const char* name;
  int color_type;
  int bit_depth;
  bool interlaced = false;
  bool trns = false;
};

int Channels(int color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// Palette entries of a fixture: 9, or fewer where the depth holds fewer.
int PaletteSize(const PngLayout& layout) { return std::min(9, 1 << layout.bit_depth); }

// Sample c of pixel (x, y): spread over the whole range of the depth.
unsigned Sample(const PngLayout& layout, int x, int y, int c) {
  if (layout.color_type == PNG_COLOR_TYPE_PALETTE) {
    return static_cast<unsigned>(x + kWidth * y) % static_cast<unsigned>(PaletteSize(layout));
  }
  const unsigned top = (1u << layout.bit_depth) - 1;
  return (static_cast<unsigned>(x * 37 + y * 101 + c * 59) * 2654435761u >> 7) % (top + 1);
}

// The palette colours, and the opacities of a palette's tRNS chunk.
png_color PaletteEntry(int i) {
  return png_color{static_cast<png_byte>(i * 28), static_cast<png_byte>(255 - i * 19),
                   static_cast<png_byte>(i * i * 3)};
}
constexpr png_byte kPaletteAlpha[9] = {0, 40, 255, 128, 255, 7, 200, 255, 90};

// The tRNS colour of a grey or RGB fixture: the first pixel's samples, so
// that it marks at least one pixel.
png_color_16 TransparentColour(const PngLayout& layout) {
  png_color_16 colour{};
  colour.gray = static_cast<png_uint_16>(Sample(layout, 0, 0, 0));
  colour.red = static_cast<png_uint_16>(Sample(layout, 0, 0, 0));
  colour.green = static_cast<png_uint_16>(Sample(layout, 0, 0, 1));
  colour.blue = static_cast<png_uint_16>(Sample(layout, 0, 0, 2));
  return colour;
}

extern "C" void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
extern "C" void FlushNothing(png_structp) {}

Bytes EncodePng(const PngLayout& layout) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << layout.name << ": libpng could not write the fixture";
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, kWidth, kHeight, layout.bit_depth, layout.color_type,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.color_type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[9];
    for (int i = 0; i < PaletteSize(layout); ++i) palette[i] = PaletteEntry(i);
    png_set_PLTE(png, info, palette, PaletteSize(layout));
  }
  if (layout.trns) {
    png_color_16 colour = TransparentColour(layout);
    png_set_tRNS(png, info, kPaletteAlpha, PaletteSize(layout), &colour);
  }
  png_write_info(png, info);
  // Samples packed big-endian into rows, as the file holds them.
  const int channels = Channels(layout.color_type);
  const std::size_t row_bytes = (kWidth * channels * layout.bit_depth + 7) / 8;
  std::vector<Bytes> rows(kHeight, Bytes(row_bytes, 0));
  for (int y = 0; y < kHeight; ++y) {
    std::size_t bit = 0;
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < channels; ++c, bit += layout.bit_depth) {
        const unsigned v = Sample(layout, x, y, c);
        if (layout.bit_depth == 16) {
          rows[y][bit / 8] = static_cast<std::uint8_t>(v >> 8);
          rows[y][bit / 8 + 1] = static_cast<std::uint8_t>(v);
        } else {
          rows[y][bit / 8] |= static_cast<std::uint8_t>(v << (8 - layout.bit_depth - bit % 8));
        }
      }
    }
  }
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// What pixel (x, y) of the fixture shows: blue, green, red, opacity.
std::array<std::uint8_t, 4> Want(const PngLayout& layout, int x, int y) {
  const unsigned top = (1u << layout.bit_depth) - 1;
  auto eight = [&](unsigned v) { return static_cast<std::uint8_t>((v * 255 + top / 2) / top); };
  const unsigned s0 = Sample(layout, x, y, 0);
  switch (layout.color_type) {
    case PNG_COLOR_TYPE_PALETTE: {
      const png_color c = PaletteEntry(static_cast<int>(s0));
      return {c.blue, c.green, c.red, layout.trns ? kPaletteAlpha[s0] : std::uint8_t{255}};
    }
    case PNG_COLOR_TYPE_GRAY: {
      const bool clear = layout.trns && s0 == TransparentColour(layout).gray;
      return {eight(s0), eight(s0), eight(s0), clear ? std::uint8_t{0} : std::uint8_t{255}};
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return {eight(s0), eight(s0), eight(s0), eight(Sample(layout, x, y, 1))};
    case PNG_COLOR_TYPE_RGB: {
      const png_color_16 t = TransparentColour(layout);
      const unsigned g = Sample(layout, x, y, 1), b = Sample(layout, x, y, 2);
      const bool clear = layout.trns && s0 == t.red && g == t.green && b == t.blue;
      return {eight(b), eight(g), eight(s0), clear ? std::uint8_t{0} : std::uint8_t{255}};
    }
    default:
      return {eight(Sample(layout, x, y, 2)), eight(Sample(layout, x, y, 1)), eight(s0),
              eight(Sample(layout, x, y, 3))};
  }
}

const PngLayout kLayouts[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16},
    {"grey 4 with tRNS", PNG_COLOR_TYPE_GRAY, 4, false, true},
    {"grey 16 with tRNS", PNG_COLOR_TYPE_GRAY, 16, false, true},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
    {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
    {"RGB 8", PNG_COLOR_TYPE_RGB, 8},
    {"RGB 16", PNG_COLOR_TYPE_RGB, 16},
    {"RGB 8 with tRNS", PNG_COLOR_TYPE_RGB, 8, false, true},
    {"RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
    {"RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
    {"interlaced grey 1", PNG_COLOR_TYPE_GRAY, 1, true},
    {"interlaced palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, true, true},
    {"interlaced RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
};

TEST(PngDecoderTest, EveryColourTypeAndDepthShowsItsSamples) {
  for (const PngLayout& layout : kLayouts) {
    const PngLayout& fixture = layout;
    const Bytes file = EncodePng(fixture);
    ASSERT_FALSE(file.empty()) << layout.name;
    Raster image = DecodePng(file);
    ASSERT_EQ(image.Width(), kWidth) << layout.name;
    ASSERT_EQ(image.Height(), kHeight) << layout.name;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* have = image.Row(y) + 4 * x;
        const auto want = Want(fixture, x, y);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), have))
            << layout.name << " at " << x << ", " << y << ": have " << int{have[0]} << ","
            << int{have[1]} << "," << int{have[2]} << "," << int{have[3]} << " want "
            << int{want[0]} << "," << int{want[1]} << "," << int{want[2]} << "," << int{want[3]};
      }
    }
  }
}

std::string DecodeError(const Bytes& file) {
  return testing::ErrorOf([&] { DecodePng(file); });
}

// Writes `value` big-endian at `at`.
void PutBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(PngDecoderTest, DamagedFilesFailWithAClearMessage) {
  const Bytes good = EncodePng({"RGB 8", PNG_COLOR_TYPE_RGB, 8});
  // The first IDAT chunk: its length before the name, its CRC after the data.
  const std::size_t idat =
      std::search(good.begin(), good.end(), std::begin("IDAT"), std::end("IDAT") - 1) -
      good.begin();
  const std::size_t length = std::size_t{good[idat - 4]} << 24 | std::size_t{good[idat - 3]} << 16 |
                             std::size_t{good[idat - 2]} << 8 | good[idat - 1];
  Bytes bad_crc = good;
  bad_crc[idat + 4 + length] ^= 0x55;
  Bytes bad_data = good;
  bad_data[idat + 6] ^= 0x55;
  Bytes huge = good;
  PutBe32(huge, 16, 100000);  // IHDR width and height, CRC left as it was
  PutBe32(huge, 20, 100000);
  struct Case {
    const char* name;
    Bytes file;
    std::string want;
  } cases[] = {
      {"empty file", {}, "PNG file cut short: it ends before the picture does"},
      {"no PNG at all", Bytes(40, 'x'), "PNG image is not valid: Not a PNG file"},
      {"IDAT with a wrong CRC", bad_crc, "PNG image is not valid: IDAT: CRC error"},
      {"damaged IDAT data", bad_data, "PNG image is not valid: IDAT: invalid block type"},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(idat) + 10),
       "PNG file cut short: it ends before the picture does"},
      {"header damaged", huge, "PNG image is not valid: IHDR: CRC error"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeError(c.file), c.want) << c.name;
}

// A picture larger than the decode limits is refused before its rows are
// allocated, whatever its file size.
TEST(PngDecoderTest, AnOversizedPictureIsRefusedBeforeDecoding) {
  const DecodeLimits saved = CurrentDecodeLimits();
  SetDecodeLimits(DecodeLimits{kWidth * kHeight - 1});
  EXPECT_EQ(DecodeError(EncodePng({"RGB 8", PNG_COLOR_TYPE_RGB, 8})),
            "picture too large: 7 x 5 (limit: 34 pixels)");
  SetDecodeLimits(saved);
}

// Compressed data that runs on after the last row is not inflated: the
// reader stops taking bytes once every row is out, whether it reads the
// whole picture from memory or rows from a file.
TEST(PngDecoderTest, DataAfterTheLastRowIsNotRead) {
  const Bytes file = testing::PngWithTrailingData(64);
  auto want = [](int x, int y) {
    const auto v = static_cast<std::uint8_t>(7 * x + 3 * y);
    return MakeColor(v, v, v);
  };
  const Raster whole = DecodePng(file);
  ASSERT_EQ(whole.Width(), testing::kTrailingPngWidth);
  ASSERT_EQ(whole.Height(), testing::kTrailingPngHeight);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{39, 0}, std::pair{17, 20}, std::pair{39, 31}}) {
    EXPECT_EQ(whole.PixelColor(x, y), want(x, y)) << x << ", " << y;
  }

  std::FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), stream), file.size());
  std::rewind(stream);
  {
    PngRowReader reader(stream);
    std::vector<std::uint8_t> bytes(4 * reader.Width() * reader.Height());
    std::vector<std::uint8_t*> rows;
    for (int y = 0; y < reader.Height(); ++y) rows.push_back(&bytes[4 * reader.Width() * y]);
    reader.ReadRows(rows.data(), 30);
    reader.ReadRows(rows.data() + 30, 2);
    EXPECT_EQ(bytes[4 * (40 * 31 + 39)], static_cast<std::uint8_t>(7 * 39 + 3 * 31));
  }
  // The rows and the zeros after them come within the first two chunks.
  EXPECT_LT(std::ftell(stream), 3 * 8192);
  std::fclose(stream);
}

// Drawn, a PNG picture lies over what the canvas holds by each pixel's
// opacity: over a white canvas, a transparent pixel is white.
TEST(PngPictureTest, DrawsOverTheCanvasByOpacity) {
  const PngLayout layout{"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true};
  PngPicture picture;
  picture.LoadStream(EncodePng(layout));
  ASSERT_EQ(picture.ImageWidth(), kWidth);
  Raster canvas = MakeFullSizeRaster(picture);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const auto want = Want(layout, x, y);
      const unsigned alpha = want[3];
      auto over_white = [alpha](unsigned c) {
        return (c * alpha + 255 * (255 - alpha) + 127) / 255;
      };
      EXPECT_EQ(canvas.PixelColor(x, y),
                MakeColor(over_white(want[2]), over_white(want[1]), over_white(want[0])))
          << x << ", " << y;
    }
  }
}

// Tiles written as PNG read back as they were: every sample, the colour
// under a clear pixel too; without opacity, every pixel opaque. A failure
// leaves the bytes before it as they were.
TEST(PngEncoderTest, WritesTheTileAsItIs) {
  Raster tile = testing::PhotoLikeRaster(37, 23, 4);
  for (int y = 0; y < tile.Height(); ++y) {
    for (int x = 0; x < tile.Width(); ++x) {
      tile.MutableRow(y)[4 * x + 3] = static_cast<std::uint8_t>(x * 7 + y);
    }
  }
  for (bool opacity : {true, false}) {
    Bytes file = {'x'};
    EncodePng(tile, opacity, file);
    ASSERT_EQ(file[0], 'x');
    const Raster back = DecodePng(ByteSpan(file).subspan(1));
    ASSERT_EQ(back.Width(), 37);
    ASSERT_EQ(back.Height(), 23);
    for (int y = 0; y < tile.Height(); ++y) {
      for (int x = 0; x < tile.Width(); ++x) {
        const std::uint8_t* want = tile.Row(y) + 4 * x;
        const std::uint8_t* have = back.Row(y) + 4 * x;
        ASSERT_EQ(std::vector<int>(have, have + 4),
                  (std::vector<int>{want[0], want[1], want[2], opacity ? want[3] : 255}))
            << x << ", " << y << (opacity ? " with opacity" : " opaque");
      }
    }
  }
  Bytes file = {'x'};
  EXPECT_EQ(testing::ErrorOf([&] { EncodePng(Raster(), true, file); }),
            "PNG encoding error: Invalid IHDR data");
  EXPECT_EQ(file, Bytes{'x'});
}

}  // namespace
}  // namespace tilvex
