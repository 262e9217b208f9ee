/*
 * Holds uncompressed pixels at 1, 4, 8, 16, 24 or 32 bits each, and sizes, fills, converts and
 * draws them. Copies of a raster share one pixel buffer; MutableBits gives the raster a buffer of
 * its own before it hands out a pointer for writing. Width, height, stride, depth and buffer must
 * agree, so the sizing methods set them together and drop the retained file. PixelColor reads
 * through ConvertRowToBgrx, which turns pixels of each depth into quads of blue, green, red and 0.
 */
#include "picture/raster.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "picture/byte_reader.h"
#include "picture/byte_writer.h"
#include "picture/error.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// Blue, green and red of a 32-bit pixel read as a little-endian number,
// without its fourth byte.
constexpr std::uint32_t kBgrBits = 0x00FFFFFF;

bool IsIndexed(int bits_per_pixel) { return bits_per_pixel <= 8; }

// One colour channel of a masked 16- or 32-bit pixel, widened to 8 bits.
struct Channel {
  // The mask's bits must be contiguous: 0x03E0 gives shift 5, bits 5 and max 31. A zero mask
  // returns early, since its 32 trailing zeros would make the shift undefined.
  explicit Channel(std::uint32_t mask) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::popcount(mask >> shift);
    this->mask = mask;
    max = (std::uint64_t{1} << bits) - 1;
  }
  std::uint8_t Of(std::uint32_t pixel) const {
    if (mask == 0) return 0;
    std::uint64_t value = (pixel & mask) >> shift;
    if (bits == 8) return static_cast<std::uint8_t>(value);
    // Scales to 0..255, rounding to nearest: 16 of 31 gives (4080 + 15) / 31 = 132, and 31 gives
    // 255.
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
  }
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  std::uint64_t max = 1;
};

// The palette as blue, green, red, 0 quads, 256 entries (missing ones black).
void PaletteQuads(const std::vector<Color>& palette, std::uint8_t (&quads)[256][4]) {
  std::memset(quads, 0, sizeof quads);
  std::size_t n = std::min<std::size_t>(palette.size(), 256);
  for (std::size_t i = 0; i < n; ++i) {
    quads[i][0] = BlueOf(palette[i]);
    quads[i][1] = GreenOf(palette[i]);
    quads[i][2] = RedOf(palette[i]);
  }
}

// Smallest squared distance in RGB; the first of equally near entries wins, and an empty palette
// gives 0.
int NearestPaletteIndex(const std::vector<Color>& palette, Color color) {
  int best = 0;
  long best_distance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    long dr = long{RedOf(palette[i])} - RedOf(color);
    long dg = long{GreenOf(palette[i])} - GreenOf(color);
    long db = long{BlueOf(palette[i])} - BlueOf(color);
    long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

bool IsValidRasterDepth(int bits_per_pixel) {
  switch (bits_per_pixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

ColorMasks DefaultMasks(int bits_per_pixel) {
  if (bits_per_pixel == 16) return {0x7C00, 0x03E0, 0x001F};
  if (bits_per_pixel == 32) return {0x00FF0000, 0x0000FF00, 0x000000FF};
  return {};
}

Raster::Raster() : Raster(kScreenBitsPerPixel) {}

Raster::Raster(int bits_per_pixel) {
  if (!IsValidRasterDepth(bits_per_pixel)) Fail(Fault::kBitmapNotValid);
  bits_per_pixel_ = bits_per_pixel;
  masks_ = DefaultMasks(bits_per_pixel);
}

Raster::Raster(const Raster& other) : Picture() { *this = other; }

// The base's change_observer is not assigned, so a raster held by a PictureHolder goes on
// reporting to that holder. The pixels are shared, not copied.
Raster& Raster::operator=(const Raster& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  bits_per_pixel_ = other.bits_per_pixel_;
  stride_ = other.stride_;
  palette_ = other.palette_;
  masks_ = other.masks_;
  pixels_ = other.pixels_;
  retained_file_ = other.retained_file_;
  transparent_color_ = other.transparent_color_;
  transparent_drawing_ = other.transparent_drawing_;
  return *this;
}

Raster::~Raster() = default;

// The pixels keep their indices, so an indexed picture changes colour without being rewritten.
void Raster::SetPalette(std::vector<Color> palette) {
  palette_ = std::move(palette);
  retained_file_.reset();
}

// Null for an empty raster. Ask again after the raster has been copied: a pointer taken earlier
// would write into the copy's pixels too.
std::uint8_t* Raster::MutableBits() {
  if (!pixels_) return nullptr;
  DetachPixels();
  retained_file_.reset();
  return pixels_->data();
}

void Raster::DetachPixels() {
  if (pixels_ && pixels_.use_count() > 1) {
    pixels_ = std::make_shared<std::vector<std::uint8_t>>(*pixels_);
  }
}

// Sets everything but the pixels, which the caller must then make fit the returned byte count; 0
// means no buffer at all. The palette survives for indexed depths, so it may be set before
// allocating.
std::size_t Raster::TakeFormat(int width, int height, int bits_per_pixel) {
  if (!IsValidRasterDepth(bits_per_pixel)) Fail(Fault::kBitmapNotValid);
  // Both checks come before the first assignment, so a refused depth or size leaves the raster as
  // it was.
  const std::size_t bytes = CheckedPixelAreaBytes(width, height, bits_per_pixel);
  bits_per_pixel_ = bits_per_pixel;
  if (!IsIndexed(bits_per_pixel)) palette_.clear();
  masks_ = DefaultMasks(bits_per_pixel);
  width_ = width;
  height_ = height;
  stride_ = RowStride(width, bits_per_pixel);
  retained_file_.reset();
  return width == 0 || height == 0 ? 0 : bytes;
}

// The new buffer starts as zeros, and copies that share the old one keep it.
void Raster::Allocate(int width, int height, int bits_per_pixel) {
  const std::size_t bytes = TakeFormat(width, height, bits_per_pixel);
  if (bytes == 0) {
    pixels_.reset();
  } else {
    pixels_ = std::make_shared<std::vector<std::uint8_t>>(bytes);
  }
}

// Unlike Allocate, keeps a buffer of the right size that no copy shares, with its old contents, so
// the caller must write all the pixels.
void Raster::AllocateForWriting(int width, int height, int bits_per_pixel) {
  const std::size_t bytes = TakeFormat(width, height, bits_per_pixel);
  if (bytes == 0) {
    pixels_.reset();
  } else if (pixels_ == nullptr || pixels_.use_count() != 1 || pixels_->size() != bytes) {
    // The old pixels go first: a band of rows is large.
    pixels_.reset();
    pixels_ = std::make_shared<std::vector<std::uint8_t>>(bytes);
  }
}

// Depth, masks and palette stay.
void Raster::Clear() {
  width_ = height_ = 0;
  stride_ = 0;
  pixels_.reset();
  retained_file_.reset();
}

// Keeps the top left part that both sizes have in common and makes the rest white.
void Raster::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  if (width < 0 || height < 0) Fail(Fault::kBitmapNotValid);
  // Keeps the old rows alive while pixels_ is replaced.
  auto old_pixels = pixels_;
  int old_width = width_;
  int old_height = height_;
  std::size_t old_stride = stride_;
  width_ = width;
  height_ = height;
  stride_ = RowStride(width, bits_per_pixel_);
  retained_file_.reset();
  if (width == 0 || height == 0) {
    pixels_.reset();
    return;
  }
  std::size_t bytes = CheckedPixelAreaBytes(width, height, bits_per_pixel_);
  pixels_ = std::make_shared<std::vector<std::uint8_t>>(bytes);
  FillWhite();
  if (!old_pixels) return;
  int rows = std::min(height, old_height);
  int columns = std::min(width, old_width);
  std::size_t row_bits = static_cast<std::size_t>(columns) * bits_per_pixel_;
  std::size_t whole_bytes = row_bits / 8;
  int rest_bits = static_cast<int>(row_bits % 8);
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* from = old_pixels->data() + old_stride * y;
    std::uint8_t* to = pixels_->data() + stride_ * y;
    std::memcpy(to, from, whole_bytes);
    if (rest_bits != 0) {
      // Pixels fill a byte from its high bits: 13 columns at 1 bit are one whole byte and 5 bits,
      // so keep is 0x07 and the low 3 bits stay white.
      std::uint8_t keep = static_cast<std::uint8_t>(0xFF >> rest_bits);
      to[whole_bytes] =
          static_cast<std::uint8_t>((from[whole_bytes] & ~keep) | (to[whole_bytes] & keep));
    }
  }
}

// Writes to the buffer without detaching it, so no copy may share it; SetSize calls this on a new
// one.
void Raster::FillWhite() {
  if (!pixels_) return;
  std::uint8_t* bits = pixels_->data();
  switch (bits_per_pixel_) {
    case 32:
      for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = bits + stride_ * y;
        for (int x = 0; x < width_; ++x) {
          row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0xFF;
          row[4 * x + 3] = 0;
        }
      }
      break;
    case 24:
      std::memset(bits, 0xFF, pixels_->size());
      break;
    case 16: {
      // With the default masks this is 0x7FFF, the unused top bit clear.
      std::uint32_t white = masks_.red | masks_.green | masks_.blue;
      for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = bits + stride_ * y;
        for (int x = 0; x < width_; ++x) {
          StoreU16(row + 2 * x, white);
        }
      }
      break;
    }
    default: {
      int index =
          palette_.empty() ? (1 << bits_per_pixel_) - 1 : NearestPaletteIndex(palette_, kWhite);
      // Repeats the index across a byte: index 7 at 4 bits gives 0x77.
      std::uint8_t pattern = 0;
      for (int bit = 0; bit < 8; bit += bits_per_pixel_) {
        pattern = static_cast<std::uint8_t>((pattern << bits_per_pixel_) | index);
      }
      std::memset(bits, pattern, pixels_->size());
      break;
    }
  }
}

Color Raster::PixelColor(int x, int y) const {
  std::uint8_t quad[4];
  ConvertRowToBgrx(y, x, 1, quad);
  return MakeColor(quad[2], quad[1], quad[0]);
}

// The caller keeps x and count within the row and gives 4 * count bytes at `out`. An opacity in
// the fourth byte is not passed on.
void Raster::ConvertRowToBgrx(int y, int x, int count, std::uint8_t* out) const {
  const std::uint8_t* row = Row(y);
  switch (bits_per_pixel_) {
    case 32:
      if (masks_ == DefaultMasks(32)) {
        // Whole pixels at a time: every tile is copied through here.
        const std::uint8_t* from = row + 4 * static_cast<std::size_t>(x);
        for (int i = 0; i < count; ++i) StoreU32(out + 4 * i, LoadU32(from + 4 * i) & kBgrBits);
        return;
      }
      [[fallthrough]];
    case 16: {
      Channel red(masks_.red), green(masks_.green), blue(masks_.blue);
      int bytes = bits_per_pixel_ / 8;
      const std::uint8_t* from = row + static_cast<std::size_t>(bytes) * x;
      for (int i = 0; i < count; ++i, from += bytes) {
        std::uint32_t pixel = bytes == 2 ? LoadU16(from) : LoadU32(from);
        out[4 * i] = blue.Of(pixel);
        out[4 * i + 1] = green.Of(pixel);
        out[4 * i + 2] = red.Of(pixel);
        out[4 * i + 3] = 0;
      }
      return;
    }
    case 24: {
      // Four bytes read for each pixel but the last, whose fourth would lie
      // past the row.
      const std::uint8_t* from = row + 3 * static_cast<std::size_t>(x);
      for (int i = 0; i + 1 < count; ++i) {
        StoreU32(out + 4 * i, LoadU32(from + 3 * i) & kBgrBits);
      }
      // With a count of 0, `last` would be -1 and the read would start before the pixels.
      if (count > 0) {
        const int last = count - 1;
        StoreU32(out + 4 * last,
                 LoadU16(from + 3 * last) | std::uint32_t{from[3 * last + 2]} << 16);
      }
      return;
    }
    default: {
      std::uint8_t quads[256][4];
      PaletteQuads(palette_, quads);
      int bpp = bits_per_pixel_;
      int mask = (1 << bpp) - 1;
      for (int i = 0; i < count; ++i) {
        // The leftmost pixel is in the high bits: pixel 3 at 4 bits starts at bit 12, so it is
        // byte 1 shifted by 0, the low half.
        std::size_t bit = static_cast<std::size_t>(x + i) * bpp;
        int index = (row[bit / 8] >> (8 - bpp - static_cast<int>(bit % 8))) & mask;
        std::memcpy(out + 4 * i, quads[index], 4);
      }
      return;
    }
  }
}

// An empty raster leaves the canvas untouched.
void Raster::DrawImage(Raster& canvas, const Rect& rect) {
  if (!pixels_) return;
  Rect whole{0, 0, width_, height_};
  if (transparent_drawing_ && transparent_color_ != kNoColor) {
    CopyRectangleKeyed(canvas, rect, *this, whole, transparent_color_);
  } else {
    CopyRectangle(canvas, rect, *this, whole);
  }
}

// Another raster is taken over whole, depth and palette included, sharing its pixels; other kinds
// do the copying through their own CopyTo. Null empties this raster.
void Raster::CopyFrom(Picture* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    NotifyChanged();
    return;
  }
  if (auto* raster = dynamic_cast<Raster*>(source)) {
    *this = *raster;
    NotifyChanged();
    return;
  }
  source->CopyTo(*this);
}

void Raster::CopyTo(Picture& target) { Picture::CopyTo(target); }

// Two empty rasters share nothing, though a raster always shares with itself.
bool Raster::SharesDataWith(const Picture& other) const {
  if (&other == this) return true;
  auto* raster = dynamic_cast<const Raster*>(&other);
  return raster != nullptr && pixels_ != nullptr && raster->pixels_ == pixels_;
}

// Draws the picture rather than copying it, so the result has the default constructor's depth
// whatever the source's.
Raster MakeFullSizeRaster(Picture& picture) {
  Raster raster;
  raster.SetHeight(picture.ImageHeight());
  raster.SetWidth(picture.ImageWidth());
  DrawAt(raster, 0, 0, picture);
  return raster;
}

}  // namespace tilvex
