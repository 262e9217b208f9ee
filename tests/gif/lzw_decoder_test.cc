#include "gif/lzw_decoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/file_io.h"
#include "tests/gif/gif_fixture.h"
#include "tests/gif/giflib_oracle.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::ImageData;
using testing::LiteralImageData;
using testing::PackCodes;

struct Decoded {
  std::vector<int> pixels;  // one value per pixel, top row first
  bool damaged = false;
};

// Puts the pixels of `area` (rows of `stride` bytes at `depth`) into
// `out`, one value each; checks that nothing was written past the area.
void Unpack(const std::vector<std::uint8_t>& area, std::size_t stride, int width, int height,
            int depth, Decoded& out) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* row = area.data() + stride * y;
      if (depth == 8) out.pixels.push_back(row[x]);
      if (depth == 4) out.pixels.push_back((row[x / 2] >> ((x & 1) ? 0 : 4)) & 15);
      if (depth == 1) out.pixels.push_back((row[x / 8] >> (7 - x % 8)) & 1);
    }
  }
  EXPECT_EQ(area.back(), 0) << "wrote past the pixel area";
}

// Decodes into a zero-filled area at `depth` and unpacks the indices.
Decoded Decode(const Bytes& data, int width, int height, int depth = 8, bool interlaced = false,
               int color_bits = 8, const ProgressObserver& progress = {}) {
  const std::size_t stride = ((width * depth + 31) / 32) * 4;
  std::vector<std::uint8_t> area(stride * height + 1, 0);
  LzwTarget target{area.data(), stride, width, height, depth, interlaced, color_bits};
  Decoded out;
  out.damaged = DecodeRasterData(data, target, progress);
  Unpack(area, stride, width, height, depth, out);
  return out;
}

// The same through the band decoder: bands of `band` rows from the top
// down, through a window of `window` pixels. The rows of an interlaced frame
// come from a decoder for each pass, each going on from band to band; or,
// with `by_pass` false, from one decoder, a new one taking over where it
// cannot go on. With `file` given, the data is read from there, behind a
// few bytes of something else.
Decoded DecodeInBands(const Bytes& data, int width, int height, int depth, bool interlaced,
                      int color_bits, int band, std::size_t window, bool by_pass,
                      const std::filesystem::path* file = nullptr) {
  const std::size_t stride = ((width * depth + 31) / 32) * 4;
  std::vector<std::uint8_t> area(stride * height + 1, 0);
  const LzwTarget frame{nullptr, 0, width, height, depth, interlaced, color_bits};
  std::unique_ptr<InputFile> input;
  if (file != nullptr) {
    Bytes bytes{'G', 'I', 'F'};
    bytes.insert(bytes.end(), data.begin(), data.end());
    testing::WriteFileBytes(*file, bytes);
    input = std::make_unique<InputFile>(file->string());
  }
  auto decoder_of = [&] {
    return input ? std::make_unique<LzwRowDecoder>(*input, 3, data.size(), frame, window)
                 : std::make_unique<LzwRowDecoder>(data, frame, window);
  };
  const int passes = interlaced && by_pass ? 4 : 1;
  std::unique_ptr<LzwRowDecoder> decoders[4];
  Decoded out;
  for (int top = 0; top < height; top += band) {
    const int bottom = std::min(height, top + band);
    for (int pass = 0; pass < passes; ++pass) {
      const int rows_of = passes == 4 ? pass : -1;
      std::unique_ptr<LzwRowDecoder>& decoder = decoders[pass];
      if (!decoder || !decoder->CanDecode(top, bottom, rows_of)) {
        if (decoder) out.damaged |= decoder->Damaged();
        decoder = decoder_of();
      }
      decoder->DecodeRows(top, bottom, area.data() + stride * top, stride, depth, rows_of);
    }
  }
  for (const auto& decoder : decoders) {
    if (decoder) out.damaged |= decoder->Damaged();
  }
  Unpack(area, stride, width, height, depth, out);
  return out;
}

// Where two pixel lists first differ, for the failure message.
std::string FirstDifference(const std::vector<int>& have, const std::vector<int>& want) {
  for (std::size_t i = 0; i < have.size() && i < want.size(); ++i) {
    if (have[i] != want[i]) {
      return "pixel " + std::to_string(i) + ": have " + std::to_string(have[i]) + ", want " +
             std::to_string(want[i]);
    }
  }
  return "sizes " + std::to_string(have.size()) + " and " + std::to_string(want.size());
}

std::string Show(const std::vector<int>& v) {
  std::string s;
  for (int x : v) s += std::to_string(x) + " ";
  return s;
}

// The decoder written the plain way, one step after another, to hold the
// fast decoder to: a stack walk down the prefix chain for every code, a
// pixel writer that follows the interlaced passes row by row. The bit
// reader stops when the data cannot give a whole code.
Decoded ReferenceDecode(const Bytes& data, int width, int height, bool interlaced, int color_bits) {
  Decoded out;
  out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
  int min_size = data[0];
  if (min_size < 2 || min_size > 9) {
    out.damaged = true;
    min_size = std::clamp(min_size, 2, 9);
  }
  std::vector<int> bits;  // every bit of the joined sub-blocks
  for (std::size_t p = 1; p < data.size();) {
    std::size_t n = std::min<std::size_t>(data[p], data.size() - p - 1);
    ++p;
    for (std::size_t i = 0; i < n; ++i, ++p) {
      for (int b = 0; b < 8; ++b) bits.push_back((data[p] >> b) & 1);
    }
  }
  std::size_t bit_pos = 0;
  int code_width = min_size + 1;
  auto next_code = [&](int& code) {
    if (bit_pos + code_width > bits.size()) return false;
    code = 0;
    for (int b = 0; b < code_width; ++b) code |= bits[bit_pos + b] << b;
    bit_pos += code_width;
    return true;
  };
  const int mask = (1 << color_bits) - 1;
  int x = 0, y = 0, pass = 0;
  auto store = [&](int v) {
    if (y >= height) return;
    out.pixels[static_cast<std::size_t>(y) * width + x] = v;
    if (++x < width) return;
    x = 0;
    if (!interlaced) {
      ++y;
      return;
    }
    static const int kStep[] = {8, 8, 4, 2};
    y += kStep[pass];
    if (y < height) return;
    if (pass == 0) {
      pass = 1, y = 4;
      if (y < height) return;
    }
    if (pass == 1) {
      pass = 2, y = 2;
      if (y < height) return;
    }
    if (pass == 2) {
      pass = 3, y = 1;
      return;
    }
    y = height;
  };
  std::vector<int> prefix(4096, 0), suffix(4096, 0), stack;
  const int clear = 1 << min_size, end = clear + 1, first_free = clear + 2;
  int limit = 1 << code_width, next_free = first_free, previous = 0, first_pixel = 0;
  bool full = false;
  // The data starts as if a clear code had just been read.
  int code = clear;
  while (code != end && y < height) {
    if (code == clear) {
      code_width = min_size + 1;
      limit = 1 << code_width;
      next_free = first_free;
      if (!next_code(code)) break;
      if (code == clear) continue;
      if (code == end) break;
      previous = code;
      first_pixel = code & mask;
      store(first_pixel);
      full = false;
    } else {
      int incoming = code, c = code;
      stack.clear();
      if (c >= next_free) {
        stack.push_back(first_pixel);
        c = previous;
      }
      while (c >= clear) {
        if (stack.size() > 4096) {
          out.damaged = true;
          return out;
        }
        stack.push_back(suffix[c]);
        c = prefix[c];
      }
      if (out.damaged) return out;
      first_pixel = c & mask;
      stack.push_back(first_pixel);
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) store(*it);
      if (!full) {
        prefix[next_free] = previous;
        suffix[next_free] = first_pixel;
        if (++next_free == limit) {
          if (code_width < 12) {
            ++code_width;
            limit *= 2;
          } else {
            full = true;
          }
        }
      }
      previous = incoming;
    }
    if (!next_code(code)) break;
  }
  return out;
}

// Codes that link entry 258 to 300 and 300 back to 258 once the table
// reaches 300; then code 258 has an endless chain.
Bytes PrefixCycleData() {
  std::vector<std::pair<int, int>> codes{{256, 9}, {300, 9}, {1, 9}};
  for (int i = 0; i < 40; ++i) codes.push_back({10, 9});
  codes.push_back({258, 9});  // defines 299; 258 is now the previous code
  codes.push_back({2, 9});    // defines 300 = 258 + 2
  codes.push_back({258, 9});  // 258 -> 300 -> 258 -> ...
  codes.push_back({3, 9});
  return ImageData(8, PackCodes(codes));
}

std::vector<int> PrefixCycleWant() {
  std::vector<int> want{44, 1};
  want.insert(want.end(), 40, 10);
  want.insert(want.end(), {0, 0, 1, 2});
  want.resize(60, 0);
  return want;
}

TEST(LzwDecoderTest, DecodesTheCasesThatMatter) {
  struct Case {
    std::string name;
    Bytes data;
    int width, height, depth, color_bits;
    bool interlaced;
    std::vector<int> want;
    bool want_damaged;
  };
  const std::vector<Case> cases = {
      // Codes 4 0 1 6 at 3 bits; the table reaches code 8 while 6 is
      // decoded, so the codes after it (7 and the end code) take 4 bits.
      {"one-bit frame, width grows to 4 bits",
       ImageData(2, PackCodes({{4, 3}, {0, 3}, {1, 3}, {6, 3}, {7, 4}, {5, 4}})),
       6,
       1,
       1,
       1,
       false,
       {0, 1, 0, 1, 1, 0},
       false},
      {"the walk-through of gif/README.md",
       Bytes{0x02, 0x03, 0x8C, 0x03, 0x05, 0x00},
       5,
       1,
       8,
       2,
       false,
       {1, 1, 1, 1, 0},
       false},
      {"clear and end code only",
       ImageData(2, PackCodes({{4, 3}, {5, 3}})),
       3,
       2,
       1,
       1,
       false,
       {0, 0, 0, 0, 0, 0},
       false},
      {"string being defined (KwKwK)",
       ImageData(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}})),
       3,
       1,
       4,
       2,
       false,
       {1, 1, 1},
       false},
      {"end code before the last row",
       ImageData(2, PackCodes({{4, 3}, {1, 3}, {1, 3}, {5, 3}})),
       2,
       2,
       8,
       8,
       false,
       {1, 1, 0, 0},
       false},
      {"code after a clear code is a pixel, even one above the table",
       ImageData(2, PackCodes({{4, 3}, {7, 3}, {3, 3}, {5, 3}})),
       3,
       1,
       8,
       8,
       false,
       {7, 3, 0},
       false},
      {"clear codes in a row are one clear code",
       ImageData(2, PackCodes({{4, 3}, {4, 3}, {4, 3}, {2, 3}, {5, 3}})),
       2,
       1,
       8,
       8,
       false,
       {2, 0},
       false},
      {"interlaced rows arrive 0 4 2 1 3",
       LiteralImageData(3, {0, 4, 2, 1, 3}),
       1,
       5,
       8,
       8,
       true,
       {0, 1, 2, 3, 4},
       false},
      {"interlaced height 2 arrives 0 1",
       LiteralImageData(3, {6, 7}),
       1,
       2,
       4,
       3,
       true,
       {6, 7},
       false},
      {"minimum code size 1 is damage",
       ImageData(1, PackCodes({{4, 3}, {1, 3}, {1, 3}})),
       3,
       1,
       8,
       8,
       false,
       {1, 0, 0},
       true},
      {"minimum code size 12 is clamped to 9 and damaged",
       ImageData(12, PackCodes({{512, 10}, {7, 10}, {512, 10}, {9, 10}, {3, 10}})),
       3,
       1,
       8,
       8,
       false,
       {7, 9, 0},
       true},
      {"pixel values are masked to the colour bits",
       ImageData(8, PackCodes({{256, 9}, {0xF3, 9}, {257, 9}})),
       2,
       1,
       4,
       4,
       false,
       {3, 0},
       false},
      {"a prefix cycle overflows the stack: damaged, the rest 0", PrefixCycleData(), 60, 1, 8, 8,
       false, PrefixCycleWant(), true},
  };
  for (const Case& c : cases) {
    const Decoded have = Decode(c.data, c.width, c.height, c.depth, c.interlaced, c.color_bits);
    EXPECT_EQ(have.pixels, c.want)
        << c.name << ": have " << Show(have.pixels) << ", want " << Show(c.want);
    EXPECT_EQ(have.damaged, c.want_damaged) << c.name;
    const Decoded plain = ReferenceDecode(c.data, c.width, c.height, c.interlaced, c.color_bits);
    EXPECT_EQ(plain.pixels, c.want) << c.name << " (plain decoder)";
  }
}

// Data may start without a clear code; giflib, like the browsers, reads its
// first code as the one after a clear code: it defines no string, so the
// code width grows one code later than if it had defined one.
TEST(LzwDecoderTest, DataWithoutLeadingClearCodeDecodesAsGiflibDoes) {
  std::mt19937 random(7);
  const struct {
    const char* name;
    int min_code_size;
    int width, height;
  } cases[] = {{"2-bit codes, a few pixels", 2, 3, 3},
               {"2-bit codes, past a full table", 2, 50, 100},
               {"8-bit codes", 8, 7, 100}};
  for (const auto& c : cases) {
    std::vector<int> pixels;
    for (int i = 0; i < c.width * c.height; ++i)
      pixels.push_back(random() % (1 << c.min_code_size));
    const Bytes data = LiteralImageData(c.min_code_size, pixels, false);
    const testing::OracleGif oracle =
        testing::DecodeWithGiflib(testing::WrapImageData(c.width, c.height, 8, data));
    ASSERT_EQ(oracle.frames.size(), 1u) << c.name;
    const std::vector<int> want(oracle.frames[0].indices.begin(), oracle.frames[0].indices.end());
    ASSERT_EQ(want, pixels) << c.name << ": giflib disagrees with the pixels encoded";
    const Decoded have = Decode(data, c.width, c.height);
    EXPECT_EQ(have.pixels, want) << c.name << ", " << FirstDifference(have.pixels, want);
    EXPECT_FALSE(have.damaged) << c.name;
  }
}

TEST(LzwDecoderTest, FullTableGoesOnWithoutClearCode) {
  // 8-bit literals: the table fills at 4096 entries with 12-bit codes, and
  // the literals after that still decode with the table unchanged.
  std::vector<std::pair<int, int>> codes{{256, 9}};
  std::vector<int> want;
  int width = 9, next_free = 258;
  for (int i = 0; i < 5000; ++i) {
    const int pixel = (i * 7) % 256;
    codes.push_back({pixel, width});
    want.push_back(pixel);
    if (i > 0 && next_free < 4096 && ++next_free == (1 << width) && width < 12) ++width;
  }
  // Then a code from the full table: entry 4095 is (previous literal of
  // code 3838, that code's successor).
  codes.push_back({4095, 12});
  want.push_back(want[3837]);
  want.push_back(want[3838]);
  codes.push_back({257, 12});
  const Bytes data = ImageData(8, PackCodes(codes));
  Decoded have = Decode(data, static_cast<int>(want.size()), 1);
  EXPECT_EQ(have.pixels, want);
  EXPECT_FALSE(have.damaged);
}

TEST(LzwDecoderTest, StopsWhenTheLastRowIsComplete) {
  // More codes than pixels: the end code is never reached nor needed.
  Decoded have = Decode(LiteralImageData(2, {1, 2, 3, 0, 1, 2, 3}), 2, 2);
  EXPECT_EQ(have.pixels, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_FALSE(have.damaged);
}

TEST(LzwDecoderTest, EmptyDataFailsWithStreamReadError) {
  std::vector<std::string> reports;
  ProgressObserver progress = [&](ProgressStage stage, int percent, const std::string& msg) {
    reports.push_back(std::to_string(static_cast<int>(stage)) + ":" + std::to_string(percent) +
                      ":" + msg);
  };
  std::uint8_t area[4] = {};
  LzwTarget target{area, 4, 1, 1, 8, false, 8};
  try {
    DecodeRasterData(Bytes{}, target, progress);
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
  }
  EXPECT_EQ(reports, (std::vector<std::string>{"0:0:", "2:0:Stream read error"}));
}

TEST(LzwDecoderTest, ReportsProgressFromStartToEnd) {
  std::vector<int> pixels(3000);
  for (int i = 0; i < 3000; ++i) pixels[i] = i % 256;
  const Bytes data = LiteralImageData(8, pixels);
  std::vector<std::pair<int, int>> reports;
  Decode(data, 3000, 1, 8, false, 8, [&](ProgressStage stage, int percent, const std::string&) {
    reports.push_back({static_cast<int>(stage), percent});
  });
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front(), std::make_pair(0, 0));
  EXPECT_EQ(reports.back(), std::make_pair(2, 100));
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].first, 1);
    EXPECT_GE(reports[i].second, reports[i - 1].second);
  }
}

TEST(LzwDecoderTest, CancellingFromTheObserverPropagates) {
  const Bytes data = LiteralImageData(8, std::vector<int>(2000, 5));
  std::string ending;
  auto progress = [&](ProgressStage stage, int, const std::string& message) {
    if (stage == ProgressStage::kRunning) throw OperationCancelled();
    if (stage == ProgressStage::kEnding) ending = message;
  };
  EXPECT_THROW(Decode(data, 2000, 1, 8, false, 8, progress), Error);
  EXPECT_EQ(ending, "Operation cancelled");
}

// Random code streams, valid and damaged alike, decode exactly as the plain
// decoder does, at every depth and in both row orders, whole and band by
// band.
TEST(LzwDecoderTest, MatchesThePlainDecoderOnRandomData) {
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    const int min_size = round % 50 == 0 ? static_cast<int>(random() % 12) : 2 + random() % 7;
    const int width = 1 + random() % 40, height = 1 + random() % 20;
    Bytes data{static_cast<std::uint8_t>(min_size)};
    const int blocks = random() % 6;
    for (int b = 0; b < blocks; ++b) {
      const int n = random() % 256;
      data.push_back(static_cast<std::uint8_t>(n));
      // Mostly small codes, so that long strings and KwKwK cases occur.
      for (int i = 0; i < n; ++i)
        data.push_back(static_cast<std::uint8_t>(random() % (round % 3 ? 256 : 3)));
    }
    if (random() % 2) data.push_back(0);
    const bool interlaced = random() % 2;
    const int color_bits = 1 + random() % 8;
    const int depth = color_bits == 1 ? 1 : color_bits <= 4 ? 4 : 8;
    const Decoded want = ReferenceDecode(data, width, height, interlaced, color_bits);
    const Decoded have = Decode(data, width, height, depth, interlaced, color_bits);
    ASSERT_TRUE(have.pixels == want.pixels)
        << "round " << round << ", " << FirstDifference(have.pixels, want.pixels);
    ASSERT_EQ(have.damaged, want.damaged) << "round " << round;
    const int band = 1 + random() % height;
    const Decoded banded = DecodeInBands(data, width, height, depth, interlaced, color_bits, band,
                                         random() % 64, round % 4 != 0);
    ASSERT_TRUE(banded.pixels == want.pixels) << "round " << round << ", bands of " << band << ", "
                                              << FirstDifference(banded.pixels, want.pixels);
    ASSERT_EQ(banded.damaged, want.damaged) << "round " << round << ", bands of " << band;
  }
}

// Long strings built from few colours, with clear codes here and there,
// whole and band by band, the data in memory or, every third round, in a
// file and longer; in the last rounds also codes not yet defined, which
// damaged data has.
TEST(LzwDecoderTest, MatchesThePlainDecoderOnGrowingStrings) {
  std::mt19937 random(99);
  testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "data";
  for (int round = 0; round < 300; ++round) {
    std::vector<std::pair<int, int>> codes{{4, 3}};
    int width = 3, next_free = 6;
    bool after_clear = true;
    for (int i = 0; i < (round % 3 == 2 ? 40000 : 3000); ++i) {
      int code;
      if (random() % 500 == 0) {
        codes.push_back({4, width});
        width = 3, next_free = 6, after_clear = true;
        continue;
      }
      // Mostly the newest codes, which make the longest strings.
      code = after_clear ? random() % 2 : next_free - static_cast<int>(random() % 3);
      if (round >= 200 && random() % 200 == 0) code = random() % (1 << width);
      if (code >= 4 && code <= 5) code = 0;
      codes.push_back({code, width});
      if (!after_clear && next_free < 4096 && ++next_free == (1 << width) && width < 12) ++width;
      after_clear = false;
    }
    const Bytes data = ImageData(2, PackCodes(codes));
    const int w = 1 + random() % 3000, h = 1 + random() % 300;
    const Decoded want = ReferenceDecode(data, w, h, round % 2, 1);
    const Decoded have = Decode(data, w, h, 1, round % 2, 1);
    ASSERT_TRUE(have.pixels == want.pixels)
        << "round " << round << ", " << FirstDifference(have.pixels, want.pixels);
    ASSERT_EQ(have.damaged, want.damaged) << "round " << round;
    // Strings far longer than the window, which then keeps them apart.
    const int band = 1 + random() % 40;
    const Decoded banded = DecodeInBands(data, w, h, 1, round % 2, 1, band, random() % 5000,
                                         round % 4 != 1, round % 3 == 2 ? &file : nullptr);
    ASSERT_TRUE(banded.pixels == want.pixels) << "round " << round << ", bands of " << band << ", "
                                              << FirstDifference(banded.pixels, want.pixels);
    ASSERT_EQ(banded.damaged, want.damaged) << "round " << round << ", bands of " << band;
  }
}

}  // namespace
}  // namespace tilvex
