// The JPEG picture kind over libjpeg: decodes JPEG files and, taking a raster
// with CopyFrom, encodes JPEG tiles.
#ifndef TILVEX_PICTURE_JPEG_PICTURE_H_
#define TILVEX_PICTURE_JPEG_PICTURE_H_

#include <memory>
#include <optional>

#include "picture/picture.h"
#include "picture/raster.h"

namespace tilvex {

struct JpegOptions {
  int quality = 90;
  // Decoding: grey rows; encoding: a grey file.
  bool grayscale = false;
  bool progressive_encoding = false;
};

class JpegPicture final : public Picture {
 public:
  JpegPicture() = default;
  const char* KindName() const override { return "JpegPicture"; }

  JpegOptions options;

  void LoadStream(ByteSpan bytes) override;
  void CheckHead(ByteSpan head, std::uint64_t file_size) override;
  void SaveStream(Bytes& out) override;
  int ImageWidth() override;
  int ImageHeight() override;
  bool IsBlank() override { return !file_ && !decoded_; }
  void DrawImage(Raster& canvas, const Rect& rect) override;
  void CopyFrom(Picture* source) override;
  void CopyTo(Picture& target) override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool SharesDataWith(const Picture& other) const override;

  bool Grayscale() const { return grayscale_; }
  bool Progressive() const { return progressive_; }
  // The EXIF orientation, 1 (as stored) to 8. The picture's size and
  // pixels are always the stored ones.
  int Orientation() const { return orientation_; }

  // The decoded raster, decoding the file bytes on first need.
  const Raster& DecodedRaster();
  // The encoded file bytes, encoding the raster taken over on first need.
  const Bytes& FileBytes();

 private:
  std::shared_ptr<const Bytes> file_;
  std::shared_ptr<const Raster> decoded_;
  int header_width_ = 0;
  int header_height_ = 0;
  bool grayscale_ = false;
  bool progressive_ = false;
  int orientation_ = 1;
};

// Registers the "jpeg" and "jpg" rows of the format table.
void RegisterJpegFormats();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_JPEG_PICTURE_H_
