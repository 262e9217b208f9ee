/*
 * Holds one picture in up to two forms, the encoded file bytes and the decoded raster, and makes a
 * missing form from the other when it is asked for. Loading and copying set or clear both forms
 * together with the header fields and then notify, so the two never describe different pictures.
 * Both sit behind shared pointers to const data: new content replaces a pointer and never writes
 * through it.
 */
#include "picture/jpeg/jpeg_picture.h"

#include "picture/error.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/picture_formats.h"

namespace tilvex {

namespace {}  // namespace

void JpegPicture::LoadStream(ByteSpan bytes) {
  auto file = std::make_shared<const Bytes>(bytes.begin(), bytes.end());
  JpegHeader header;
  // The header is read before a member changes, so a file that fails here leaves the old content
  // in place. Empty input skips the read and gives size 0 x 0 and orientation 1.
  if (!file->empty()) header = ReadJpegHeader(*file);
  file_ = std::move(file);
  // ImageWidth and ImageHeight prefer the raster, so an old one left here would report the old
  // size.
  decoded_.reset();
  header_width_ = header.width;
  header_height_ = header.height;
  grayscale_ = header.grayscale;
  progressive_ = header.progressive;
  orientation_ = header.orientation;
  NotifyChanged();
}

void JpegPicture::CheckHead(ByteSpan head, std::uint64_t /*file_size*/) { CheckJpegStart(head); }

const Raster& JpegPicture::DecodedRaster() {
  if (!decoded_) {
    auto raster = std::make_shared<Raster>(24);
    if (file_) DecodeJpeg(*file_, options, *raster);
    // Stored only once decoding has succeeded, so a failure is not cached. Later changes to
    // options do not reach a raster already made.
    decoded_ = std::move(raster);
  }
  return *decoded_;
}

const Bytes& JpegPicture::FileBytes() {
  if (!file_) {
    auto bytes = std::make_shared<Bytes>();
    if (decoded_) EncodeJpeg(*decoded_, options, *bytes);
    file_ = std::move(bytes);
  }
  return *file_;
}

int JpegPicture::ImageWidth() { return decoded_ ? decoded_->Width() : header_width_; }
int JpegPicture::ImageHeight() { return decoded_ ? decoded_->Height() : header_height_; }

void JpegPicture::SaveStream(Bytes& out) {
  const Bytes& bytes = FileBytes();
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void JpegPicture::DrawImage(Raster& canvas, const Rect& rect) {
  const Raster& raster = DecodedRaster();
  CopyRectangle(canvas, rect, raster, Rect{0, 0, raster.Width(), raster.Height()});
}

void JpegPicture::CopyFrom(Picture* source) {
  if (source == this) return;
  if (source == nullptr) {
    file_.reset();
    decoded_.reset();
    header_width_ = header_height_ = 0;
    grayscale_ = progressive_ = false;
    orientation_ = 1;
    NotifyChanged();
    return;
  }
  // Shares whichever forms the source has. A form made later is made by each picture for itself,
  // with its own options, which are not copied.
  if (auto* jpeg = dynamic_cast<JpegPicture*>(source)) {
    file_ = jpeg->file_;
    decoded_ = jpeg->decoded_;
    header_width_ = jpeg->header_width_;
    header_height_ = jpeg->header_height_;
    grayscale_ = jpeg->grayscale_;
    progressive_ = jpeg->progressive_;
    orientation_ = jpeg->orientation_;
    NotifyChanged();
    return;
  }
  if (auto* raster = dynamic_cast<Raster*>(source)) {
    // Shares the raster's pixels: cutting the next tile into the raster
    // gives it pixels of its own and leaves this content as taken.
    file_.reset();
    decoded_ = std::make_shared<const Raster>(*raster);
    header_width_ = raster->Width();
    header_height_ = raster->Height();
    grayscale_ = progressive_ = false;
    orientation_ = 1;
    NotifyChanged();
    return;
  }
  source->CopyTo(*this);
}

void JpegPicture::CopyTo(Picture& target) {
  if (auto* raster = dynamic_cast<Raster*>(&target)) {
    // A local copy, because CopyFrom takes a non-const Picture and DecodedRaster returns a const
    // raster.
    Raster decoded = DecodedRaster();
    raster->CopyFrom(&decoded);
    return;
  }
  Picture::CopyTo(target);
}

void JpegPicture::SetWidth(int) { Fail(Fault::kCannotResize, {.text = "JPEG image"}); }
void JpegPicture::SetHeight(int) { Fail(Fault::kCannotResize, {.text = "JPEG image"}); }

bool JpegPicture::SharesDataWith(const Picture& other) const {
  if (&other == this) return true;
  auto* jpeg = dynamic_cast<const JpegPicture*>(&other);
  // Null forms are ruled out first, or two blank pictures would count as sharing.
  return jpeg != nullptr &&
         ((file_ && jpeg->file_ == file_) || (decoded_ && jpeg->decoded_ == decoded_));
}

void RegisterJpegFormats() {
  RegisterPictureFormat<JpegPicture>("jpeg", "JPEG Image File");
  RegisterPictureFormat<JpegPicture>("jpg", "JPEG Image File");
  RegisterPictureFormat<JpegPicture>("jpe", "JPEG Image File");
  RegisterPictureFormat<JpegPicture>("jfif", "JPEG Image File");
}

}  // namespace tilvex
