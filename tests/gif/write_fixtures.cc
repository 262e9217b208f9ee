/*
 * Builds small rasters by writing their row bytes directly, and cuts a written GIF file into
 * labelled blocks so that tests can compare them byte for byte. The block walk goes strictly
 * forward through one cursor, noting the position where a block starts and copying out what has
 * been passed since.
 */
#include "tests/gif/write_fixtures.h"

#include <algorithm>
#include <cstdio>

#include "picture/error.h"
#include "tests/test_support.h"

namespace tilvex::testing {

Raster MakeColorRaster(int width, int height, const std::function<Color(int x, int y)>& color_at) {
  Raster raster(32);
  raster.Allocate(width, height, 32);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      Color c = color_at(x, y);
      row[4 * x] = BlueOf(c);
      row[4 * x + 1] = GreenOf(c);
      row[4 * x + 2] = RedOf(c);
    }
  }
  return raster;
}

Raster MakeIndexedRaster(int width, int height, int bits, const std::vector<Color>& palette,
                         const std::vector<std::uint8_t>& indices) {
  Raster raster(bits);
  raster.Allocate(width, height, bits);
  raster.SetPalette(palette);
  const int per_byte = 8 / bits;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      // The leftmost pixel takes the highest bits: at 4 bits, pixels 0 and 1 shift by 4 and 0; at
      // 1 bit, pixel 9 shifts by 6 in byte 1.
      int shift = 8 - bits * (x % per_byte + 1);
      // OR only sets bits, so the row must start out zeroed, and an index must be below 2^bits or
      // it spills into its left neighbour.
      row[x / per_byte] |= static_cast<std::uint8_t>(indices[std::size_t(y) * width + x] << shift);
    }
  }
  return raster;
}

Raster ThreeColourRaster() {
  return MakeColorRaster(40, 32, [](int x, int) {
    return x < 20 ? kRed : x < 32 ? kGreen : kBlue;
  });
}

Bytes SavedBytes(GifImage& image) {
  Bytes out;
  image.SaveStream(out);
  return out;
}

void HalfDrawnPicture::DrawImage(Raster& canvas, const Rect& rect) {
  if (fail_drawing_) Fail(Fault::kCannotDrawOnto, {.code = 1});
  for (int y = rect.top; y < rect.bottom; ++y) {
    // Two pixels of four bytes, whatever the width of `rect`, so the canvas must be 32 bits deep;
    // pixels further right keep what they held.
    std::fill_n(canvas.MutableRow(y) + 4 * rect.left, 4 * 2, 0);
  }
}

namespace {

// A forward-only position in the file. It stays at or below the file's size, which keeps the
// unsigned subtraction in Skip from wrapping. The bytes are held by reference and must outlive the
// walker.
class Walker {
 public:
  explicit Walker(const Bytes& file) : file_(file) {}

  std::size_t at() const { return at_; }
  std::uint8_t Peek() const {
    if (at_ >= file_.size()) FailTest("test: GIF ends early");
    return file_[at_];
  }
  void Skip(std::size_t n) {
    if (file_.size() - at_ < n) FailTest("test: GIF ends early");
    at_ += n;
  }
  void SkipSubBlocks() {
    // For 02 AA BB 00 this skips three bytes, then sees the 0 and stops; the Skip after the loop
    // passes that terminator.
    for (std::uint8_t n = Peek(); n != 0; n = Peek()) Skip(1 + n);
    Skip(1);
  }
  Bytes Since(std::size_t start) const { return Bytes(file_.begin() + start, file_.begin() + at_); }

 private:
  const Bytes& file_;
  std::size_t at_ = 0;
};

std::size_t TableBytes(std::uint8_t packed) {
  // The low three bits n stand for 2^(n+1) colours of three bytes: 0x91 has n = 1, so 3 << 2 gives
  // 12 bytes for four colours.
  return (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
}

}  // namespace

std::vector<GifBlock> WalkGifBlocks(const Bytes& file) {
  Walker walk(file);
  std::vector<GifBlock> blocks;
  walk.Skip(6);
  blocks.push_back({"header", walk.Since(0)});
  std::size_t start = walk.at();
  walk.Skip(4);
  std::uint8_t packed = walk.Peek();
  // The three bytes are the flags just peeked at, the background index and the aspect ratio; the
  // global table follows them.
  walk.Skip(3 + TableBytes(packed));
  blocks.push_back({"screen", walk.Since(start)});
  for (;;) {
    start = walk.at();
    std::uint8_t introducer = walk.Peek();
    if (introducer == 0x3B) {
      walk.Skip(1);
      blocks.push_back({"trailer", walk.Since(start)});
      break;
    }
    if (introducer == 0x21) {
      walk.Skip(1);
      char kind[16];
      std::snprintf(kind, sizeof kind, "extension %02X", walk.Peek());
      walk.Skip(1);
      walk.SkipSubBlocks();
      blocks.push_back({kind, walk.Since(start)});
    } else if (introducer == 0x2C) {
      // Passes the introducer and the four 16-bit fields for place and size, to reach the flags
      // that tell the local table's length.
      walk.Skip(9);
      packed = walk.Peek();
      walk.Skip(1 + TableBytes(packed));
      blocks.push_back({"image", walk.Since(start)});
      start = walk.at();
      walk.Skip(1);
      walk.SkipSubBlocks();
      blocks.push_back({"data", walk.Since(start)});
    } else {
      FailTest("test: unexpected GIF block " + std::to_string(introducer));
    }
  }
  return blocks;
}

std::vector<Bytes> BlocksOfKind(const std::vector<GifBlock>& blocks, const std::string& kind) {
  std::vector<Bytes> found;
  for (const GifBlock& block : blocks) {
    if (block.kind == kind) found.push_back(block.bytes);
  }
  return found;
}

}  // namespace tilvex::testing
