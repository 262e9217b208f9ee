// A pixel raster: the drawing surface into which pictures are drawn and from
// which tiles are cut, and the picture kind of BMP files.
//
// Rows are held top row first, each padded to a multiple of 4 bytes, in the
// BMP pixel layouts: 1, 4 and 8 bits index the palette; 16 and 32 bits are
// decoded through the colour masks; 24 bits are blue, green, red. A raster
// the program creates has 32 bits per pixel: blue, green, red, unused.
//
// Copies share their pixels until one of them changes (copy on write).
#ifndef TILVEX_PICTURE_RASTER_H_
#define TILVEX_PICTURE_RASTER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/color.h"
#include "picture/geometry.h"
#include "picture/picture.h"

namespace tilvex {

struct ColorMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
  friend bool operator==(const ColorMasks&, const ColorMasks&) = default;
};

// True for the depths a raster can have: 1, 4, 8, 16, 24 and 32 bits.
bool IsValidRasterDepth(int bits_per_pixel);

// The masks a 16- or 32-bit BMP without bit fields implies (5-5-5 and 8-8-8).
ColorMasks DefaultMasks(int bits_per_pixel);

class Raster final : public Picture {
 public:
  static constexpr int kScreenBitsPerPixel = 32;

  // An empty raster (0 x 0) in the screen's format, 32 bits per pixel.
  Raster();
  explicit Raster(int bits_per_pixel);
  // A copy that shares the pixels (copy on write).
  Raster(const Raster& other);
  Raster& operator=(const Raster& other);
  ~Raster() override;

  const char* KindName() const override { return "Raster"; }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bits_per_pixel_; }
  std::size_t Stride() const { return stride_; }
  bool HasPixels() const { return pixels_ != nullptr; }

  // The colour table (entries 0x00BBGGRR) of a 1-, 4- or 8-bit raster.
  const std::vector<Color>& Palette() const { return palette_; }
  void SetPalette(std::vector<Color> palette);
  const ColorMasks& Masks() const { return masks_; }
  void SetMasks(const ColorMasks& masks) { masks_ = masks; }

  // Row y, counted from the top. Only valid while HasPixels().
  const std::uint8_t* Row(int y) const { return pixels_->data() + stride_ * y; }
  // Row y for writing: gives this raster pixels of its own first.
  std::uint8_t* MutableRow(int y) { return MutableBits() + stride_ * y; }
  std::uint8_t* MutableBits();
  const std::uint8_t* Bits() const { return pixels_ ? pixels_->data() : nullptr; }

  // SetRasterSize: the same size changes nothing; otherwise a new area of
  // the same format filled with white, the old pixels kept in its top-left
  // corner. Either dimension 0 leaves no pixels.
  void SetSize(int width, int height);
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }

  // The colour of pixel x, y (resolved through palette or masks).
  Color PixelColor(int x, int y) const;
  // Converts `count` pixels of row y from column x on into 32-bit blue,
  // green, red, 0 quads at `out`.
  void ConvertRowToBgrx(int y, int x, int count, std::uint8_t* out) const;

  // The file bytes of a compressed BMP this raster was read from; kept only
  // while the pixels are unchanged, so that an unchanged save writes them.
  const std::shared_ptr<const Bytes>& RetainedFileBytes() const { return retained_file_; }
  void SetRetainedFileBytes(std::shared_ptr<const Bytes> bytes) {
    retained_file_ = std::move(bytes);
  }

  // The key colour drawn as transparent while TransparentDrawing() is on.
  Color TransparentColor() const { return transparent_color_; }
  void SetTransparentColor(Color color) { transparent_color_ = color; }

  // Picture interface.
  void LoadStream(ByteSpan bytes) override;  // BMP reader
  void CheckHead(ByteSpan head, std::uint64_t file_size) override;
  void SaveStream(Bytes& out) override;  // BMP writer
  int ImageWidth() override { return width_; }
  int ImageHeight() override { return height_; }
  bool IsBlank() override { return pixels_ == nullptr && retained_file_ == nullptr; }
  void DrawImage(Raster& canvas, const Rect& rect) override;
  void CopyFrom(Picture* source) override;
  void CopyTo(Picture& target) override;
  bool SharesDataWith(const Picture& other) const override;

  // Replaces the content with `width` x `height` at `bits_per_pixel`, the
  // area left as allocated (zero). Fails before allocating when the area
  // exceeds the decode limits.
  void Allocate(int width, int height, int bits_per_pixel);
  // As Allocate, for a caller that writes every row before it reads any:
  // pixels of this raster's own of the same byte size are kept as they are
  // instead of being allocated and cleared again (a band of rows read into
  // the same raster time after time).
  void AllocateForWriting(int width, int height, int bits_per_pixel);
  // Empties the raster: 0 x 0, no pixels, the format kept.
  void Clear();

 private:
  // Checks and takes the size and depth of Allocate, its palette and masks
  // cleared; the byte size of the pixels it calls for, 0 for none.
  std::size_t TakeFormat(int width, int height, int bits_per_pixel);
  void FillWhite();
  void DetachPixels();

  int width_ = 0;
  int height_ = 0;
  int bits_per_pixel_ = kScreenBitsPerPixel;
  std::size_t stride_ = 0;
  std::vector<Color> palette_;
  ColorMasks masks_;
  std::shared_ptr<std::vector<std::uint8_t>> pixels_;
  std::shared_ptr<const Bytes> retained_file_;
  Color transparent_color_ = kNoColor;
};

// Copies `source_rect` of `source` into `dest_rect` of `dest`, nearest pixel
// when the sizes differ, clipped to `dest`. Destination pixels whose source
// lies outside `source` become white. The destination must have 24 or 32
// bits per pixel, or the source's own depth for a one-to-one copy.
void CopyRectangle(Raster& dest, const Rect& dest_rect, const Raster& source,
                   const Rect& source_rect);

// Like CopyRectangle, but destination pixels whose source pixel has the
// colour `key` keep their colour (key drawing; kNoColor copies everything).
void CopyRectangleKeyed(Raster& dest, const Rect& dest_rect, const Raster& source,
                        const Rect& source_rect, Color key);

// Makes a raster in the screen's format (32 bits) of the picture's size, white,
// and draws the picture into it at 0, 0.
Raster MakeFullSizeRaster(Picture& picture);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_RASTER_H_
