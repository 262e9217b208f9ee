#include "gif/lzw_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "tests/gif/giflib_oracle.h"

namespace tilvex {
namespace {

using Pixels = std::vector<std::uint8_t>;  // indices, top row first

// The rows in BMP layout (bottom-up, padded to 4 bytes, packed from the high
// bits down); alignment bytes are set to `padding`.
Bytes PackRows(int width, int height, int bits, const Pixels& pixels, std::uint8_t padding = 0) {
  std::size_t stride = RowStride(width, bits);
  Bytes rows(stride * height, padding);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = rows.data() + stride * (height - 1 - y);
    std::size_t used = (std::size_t(width) * bits + 7) / 8;
    std::fill(row, row + used, 0);
    for (int x = 0; x < width; ++x) {
      int per_byte = 8 / bits;
      int shift = 8 - bits * (x % per_byte + 1);
      row[x / per_byte] |= static_cast<std::uint8_t>(pixels[std::size_t(y) * width + x] << shift);
    }
  }
  return rows;
}

Bytes Encode(int width, int height, int bits, const Pixels& pixels, std::uint8_t padding = 0) {
  Bytes rows = PackRows(width, height, bits, pixels, padding);
  Bytes out;
  EncodeRasterData(out, width, height, bits, rows.data(), nullptr);
  return out;
}

Pixels RandomPixels(std::size_t count, int bits, unsigned seed) {
  std::mt19937 random(seed);
  Pixels pixels(count);
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random() & ((1u << bits) - 1));
  return pixels;
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char buffer[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X ", b);
    text += buffer;
  }
  return text;
}

// The sub-block lengths of image data; fails on a malformed chain.
std::vector<int> SubBlockLengths(const Bytes& data) {
  std::vector<int> lengths;
  std::size_t at = 1;
  while (at < data.size() && data[at] != 0) {
    lengths.push_back(data[at]);
    at += 1 + data[at];
  }
  EXPECT_EQ(at + 1, data.size()) << "the terminator must be the last byte";
  return lengths;
}

// Splits image data into codes the way a GIF decoder reads them: the width
// grows once the decoder's next free code passes 2^width (up to 12 bits) and
// falls back after every clear code.
std::vector<int> ReadCodes(const Bytes& data) {
  Bytes packed;
  std::size_t at = 1;
  while (data[at] != 0) {
    packed.insert(packed.end(), data.begin() + at + 1, data.begin() + at + 1 + data[at]);
    at += 1 + data[at];
  }
  const int min_size = data[0];
  const int clear = 1 << min_size;
  int width = min_size + 1;
  int next_free = clear + 2;
  std::vector<int> codes;
  std::size_t bit = 0;
  while (bit + width <= packed.size() * 8) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((packed[bit / 8] >> (bit % 8)) & 1) << i;
    codes.push_back(code);
    if (code == clear + 1) break;
    if (code == clear) {
      width = min_size + 1;
      next_free = clear + 2;
      continue;
    }
    if (next_free < 4097 && ++next_free > (1 << width) && width < 12) ++width;
  }
  return codes;
}

TEST(LzwEncoderTest, KnownByteSequences) {
  struct Case {
    const char* name;
    int width, height, bits;
    Pixels pixels;
    Bytes want;
  };
  const Case cases[] = {
      // Codes 256, 0, 257 at 9 bits in one sub-block of 4 bytes.
      {"1x1 at 8 bits", 1, 1, 8, {0}, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
      // Codes 4, 0, 1, 1 at 3 bits; code 8 is assigned on the fourth pixel,
      // so 0 and the end code 5 follow at 4 bits.
      {"2x2 at 1 bit", 2, 2, 1, {0, 1, 1, 0}, {0x02, 0x03, 0x44, 0x02, 0x05, 0x00}},
      // Codes 16, 15, 17 at 5 bits.
      {"1x1 at 4 bits", 1, 1, 4, {15}, {0x04, 0x02, 0xF0, 0x45, 0x00}},
  };
  for (const Case& c : cases) {
    Bytes have = Encode(c.width, c.height, c.bits, c.pixels);
    EXPECT_EQ(have, c.want) << c.name << ": have " << Hex(have) << ", want " << Hex(c.want);
  }
}

TEST(LzwEncoderTest, AlignmentBytesAreNeverRead) {
  for (int bits : {1, 4, 8}) {
    Pixels pixels = RandomPixels(5 * 3, bits, 7);
    EXPECT_EQ(Encode(5, 3, bits, pixels, 0x00), Encode(5, 3, bits, pixels, 0xFF))
        << bits << " bits";
  }
}

TEST(LzwEncoderTest, SubBlocksAreFullUpToTheLastAndNeverEmpty) {
  // Single rows of growing width: the data length passes every remainder
  // modulo 255, so some widths end exactly on a sub-block boundary.
  int exact_boundaries = 0;
  Pixels pixels = RandomPixels(2000, 8, 11);
  for (int width = 1; width <= 2000; ++width) {
    Bytes data = Encode(width, 1, 8, Pixels(pixels.begin(), pixels.begin() + width));
    std::vector<int> lengths = SubBlockLengths(data);
    ASSERT_FALSE(lengths.empty());
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
      ASSERT_EQ(lengths[i], 255) << "width " << width << ", sub-block " << i;
    }
    if (lengths.back() == 255) ++exact_boundaries;
  }
  EXPECT_GT(exact_boundaries, 0) << "no width ended on a sub-block boundary";
}

TEST(LzwEncoderTest, ResetsWhenCode4094IsAssigned) {
  // Walks 0, d, 2d, ... (mod 256) for odd d: no pair of neighbouring pixels
  // repeats, so every pixel after the first assigns a new code and pixel k
  // assigns code 257 + k.
  Pixels pixels;
  for (int d = 1; pixels.size() < 3840; d += 2) {
    for (int k = 0; k < 256; ++k) pixels.push_back(static_cast<std::uint8_t>(k * d));
  }
  std::vector<int> codes = ReadCodes(Encode(int(pixels.size()), 1, 8, pixels));
  std::vector<int> want = {256};
  for (int k = 0; k <= 3836; ++k) want.push_back(pixels[k]);
  // Pixel 3837 assigns code 4094: its own code and a clear code follow at
  // 12 bits; pixel 3838 starts afresh and pixel 3839 assigns code 258.
  want.insert(want.end(), {pixels[3837], 256, pixels[3838], pixels[3839], 257});
  ASSERT_EQ(codes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(codes[i], want[i]) << "code " << i;
  }
}

TEST(LzwEncoderTest, GiflibDecodesTheSameIndices) {
  const std::tuple<int, int> sizes[] = {{1, 1},   {2, 3},   {7, 5},   {33, 17},
                                        {1, 300}, {300, 1}, {64, 64}, {300, 300}};
  for (int bits : {1, 4, 8}) {
    for (auto [width, height] : sizes) {
      std::size_t count = std::size_t(width) * height;
      // Noise exercises the resets; a gradient with runs the long strings.
      Pixels noise = RandomPixels(count, bits, unsigned(width * 1000 + height + bits));
      Pixels runs(count);
      for (std::size_t i = 0; i < count; ++i) {
        runs[i] = static_cast<std::uint8_t>((i / 37 + (i % width) / 5) & ((1u << bits) - 1));
      }
      for (const Pixels* pixels : {&noise, &runs}) {
        Bytes data = Encode(width, height, bits, *pixels);
        ASSERT_EQ(data[0], bits == 1 ? 2 : bits);
        testing::OracleGif gif =
            testing::DecodeWithGiflib(testing::WrapImageData(width, height, bits, data));
        ASSERT_EQ(gif.frames.size(), 1u);
        EXPECT_EQ(gif.frames[0].indices, *pixels) << bits << " bits, " << width << " x " << height
                                                  << (pixels == &noise ? ", noise" : ", runs");
      }
    }
  }
}

TEST(LzwEncoderTest, ReportsProgressAndFailures) {
  std::vector<std::tuple<ProgressStage, int, std::string>> reports;
  ProgressObserver record = [&](ProgressStage stage, int percent, const std::string& text) {
    reports.emplace_back(stage, percent, text);
  };
  Bytes rows = PackRows(2, 3, 8, Pixels(6, 1));
  Bytes out;
  EncodeRasterData(out, 2, 3, 8, rows.data(), record);
  using S = ProgressStage;
  decltype(reports) want = {{S::kStarting, 0, ""},
                            {S::kRunning, 33, ""},
                            {S::kRunning, 66, ""},
                            {S::kRunning, 100, ""},
                            {S::kEnding, 100, ""}};
  EXPECT_EQ(reports, want);

  // An observer that cancels after the first row: the ending stage carries
  // 0 % and the failure's text, and the failure comes out unchanged.
  reports.clear();
  ProgressObserver cancel = [&](ProgressStage stage, int percent, const std::string& text) {
    reports.emplace_back(stage, percent, text);
    if (stage == S::kRunning) throw OperationCancelled();
  };
  out.clear();
  EXPECT_THROW(EncodeRasterData(out, 2, 3, 8, rows.data(), cancel), Error);
  want = {{S::kStarting, 0, ""}, {S::kRunning, 33, ""}, {S::kEnding, 0, "Operation cancelled"}};
  EXPECT_EQ(reports, want);
}

}  // namespace
}  // namespace tilvex
