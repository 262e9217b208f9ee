// Frames of composed pixels are written with their exact colours, through
// the global table when it holds them or a local table of just them, and
// their transparent pixels transparent; giflib reads every file back.
#include "gif/composed_frame_encoder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "tests/gif/giflib_oracle.h"

namespace tilvex {
namespace {

constexpr Color kRed = MakeColor(200, 0, 0);
constexpr Color kGreen = MakeColor(0, 200, 0);
constexpr Color kBlue = MakeColor(0, 0, 200);
constexpr Color kGrey = MakeColor(90, 90, 90);
constexpr ScreenPixel kClear = kTransparentPixel;

ColorTable Table(const std::vector<Color>& colors) {
  ColorTable table;
  table.entry_count = static_cast<int>(colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) table.SetEntry(static_cast<int>(i), colors[i]);
  return table;
}

struct Written {
  testing::OracleFrame frame;
  std::vector<ScreenPixel> shown;  // as giflib reads the file
};

// Encodes one frame into an image with `global` as its global table, saves
// it and reads it back with giflib.
Written EncodeAndRead(const ColorTable& global, const std::vector<ScreenPixel>& pixels, int width) {
  const int height = static_cast<int>(pixels.size()) / width;
  GifImage image;
  image.shared_data->global_palette = global;
  ComposedFrameEncoder encoder(global);
  const ComposedFrameEncoder::Encoded encoded = encoder.Encode(pixels.data(), width, width, height);
  auto frame = std::make_unique<GifFrame>(&image, encoded.item);
  frame->has_local_table = encoded.local_table;
  frame->transparent_key = encoded.transparent_key;
  image.frame_list.push_back(std::move(frame));
  Bytes file;
  image.SaveStream(file);
  const testing::OracleGif gif = testing::DecodeWithGiflib(file);
  Written written{gif.frames.at(0), {}};
  for (std::uint8_t index : written.frame.indices) {
    written.shown.push_back(index == written.frame.transparent_index
                                ? kTransparentPixel
                                : OpaquePixel(written.frame.palette.at(index)));
  }
  return written;
}

TEST(ComposedFrameEncoderTest, ColoursAndTransparencyAreWrittenExactly) {
  const ScreenPixel r = OpaquePixel(kRed), g = OpaquePixel(kGreen), b = OpaquePixel(kBlue);
  const ScreenPixel w = OpaquePixel(kWhite);
  struct Case {
    const char* name;
    std::vector<Color> global;
    std::vector<ScreenPixel> pixels;  // 3 a row
    bool want_local_table;
    int want_table_size;
    int want_transparent_index;  // -1: none
  };
  // clang-format off
  const Case cases[] = {
      {"no global table: a local table of the colours",
       {}, {r, g, r, b, b, g}, true, 4, -1},
      {"transparent pixels take an entry of their own",
       {}, {r, kClear, r, g, g, kClear}, true, 4, 2},
      {"one colour and transparency fit 2 entries",
       {}, {kClear, r, r}, true, 2, 1},
      {"the global table when it holds every colour",
       {kBlue, kRed, kGreen, kWhite}, {r, g, r, g, w, w}, false, 4, -1},
      // Entry 2 repeats entry 0's colour, so naming its colour would name
      // entry 0: the spare entry must be the first of its colour.
      {"transparency takes an unused global entry that is the first of its colour",
       {kRed, kGreen, kRed, kBlue}, {r, g, kClear, g, r, r}, false, 4, 3},
      {"a global table without a spare entry gives way to a local one",
       {kRed, kGreen}, {r, g, kClear, g, r, r}, true, 4, 2},
      {"a colour the global table lacks gives a local table",
       {kRed, kGreen, kBlue, kGrey}, {r, g, w, g, r, r}, true, 4, -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Written written = EncodeAndRead(Table(c.global), c.pixels, 3);
    EXPECT_EQ(written.shown, c.pixels) << c.name;
    EXPECT_EQ(written.frame.local_table, c.want_local_table) << c.name;
    EXPECT_EQ(static_cast<int>(written.frame.palette.size()), c.want_table_size) << c.name;
    EXPECT_EQ(written.frame.transparent_index, c.want_transparent_index) << c.name;
  }
}

// Beyond 256 colours a frame keeps the most frequent ones exactly, shows
// the others as the nearest kept, and its transparent pixels stay so.
TEST(ComposedFrameEncoderTest, MoreColoursThanATableHoldsKeepTheMostFrequent) {
  std::vector<ScreenPixel> pixels;
  for (int i = 0; i < 300; ++i) pixels.push_back(OpaquePixel(MakeColor(i % 150, i / 150, 7)));
  // 50 more pixels of each of two colours, and transparency.
  for (int i = 0; i < 50; ++i) pixels.push_back(OpaquePixel(kRed));
  for (int i = 0; i < 50; ++i) pixels.push_back(OpaquePixel(kGreen));
  for (int i = 0; i < 20; ++i) pixels.push_back(kTransparentPixel);
  const Written written = EncodeAndRead(ColorTable{}, pixels, 20);
  ASSERT_EQ(written.shown.size(), pixels.size());
  std::set<ScreenPixel> distinct;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    distinct.insert(written.shown[i]);
    const ScreenPixel want = pixels[i];
    if (want == kTransparentPixel || want == OpaquePixel(kRed) || want == OpaquePixel(kGreen)) {
      ASSERT_EQ(written.shown[i], want) << "pixel " << i;
    } else {
      // The colours lie one step apart, so the nearest is one step away.
      ASSERT_NE(written.shown[i], kTransparentPixel) << "pixel " << i;
      ASSERT_LE(std::abs(RedOf(written.shown[i]) - RedOf(want)), 1) << "pixel " << i;
      ASSERT_LE(std::abs(GreenOf(written.shown[i]) - GreenOf(want)), 1) << "pixel " << i;
      ASSERT_EQ(BlueOf(written.shown[i]), BlueOf(want)) << "pixel " << i;
    }
  }
  EXPECT_LE(distinct.size(), 256u);
}

// Index rows encode with the table's code size, whatever it is, and read
// back through giflib.
TEST(ComposedFrameEncoderTest, IndicesEncodeWithTheTablesCodeSize) {
  for (int bits = 1; bits <= 8; ++bits) {
    const int width = 13, height = 7, stride = 16;
    std::vector<std::uint8_t> rows(stride * height, 0xEE);  // padding past each row
    std::vector<std::uint8_t> want;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        rows[y * stride + x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x * y) % (1 << bits));
        want.push_back(rows[y * stride + x]);
      }
    }
    Bytes data;
    EncodeIndices(data, width, height, bits, rows.data(), stride);
    EXPECT_EQ(data[0], std::max(2, bits)) << bits << " bits: the minimum code size";
    const testing::OracleGif gif =
        testing::DecodeWithGiflib(testing::WrapImageData(width, height, bits, data));
    EXPECT_EQ(gif.frames.at(0).indices, want) << bits << " bits";
  }
}

}  // namespace
}  // namespace tilvex
