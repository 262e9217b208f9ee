#include "picture/picture_formats.h"

#include <algorithm>
#include <string_view>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/head_kind.h"
#include "picture/icon/ico_picture.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/metafile/metafile_picture.h"
#include "picture/orientation.h"
#include "picture/raster.h"

namespace tilvex {

namespace {

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

}  // namespace

PictureFormats& PictureFormats::Instance() {
  static PictureFormats formats;
  return formats;
}

// The kinds the picture layer itself provides come first, in this order.
PictureFormats::PictureFormats() {
  Register<MetafilePicture>("wmf", "Metafiles");
  Register<MetafilePicture>("emf", "Enhanced Metafiles");
  Register<IcoPicture>("ico", "Icons");
  Register<Raster>("bmp", "Bitmaps");
  Register<Raster>("dib", "Bitmaps");
}

void PictureFormats::Add(std::string extension, std::string description, std::type_index reader,
                         PictureFactory create) {
  entries_.push_back(
      {AsciiLower(std::move(extension)), std::move(description), reader, std::move(create)});
}

const PictureFormat* PictureFormats::Find(const std::string& extension) const {
  std::string key = AsciiLower(extension);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->extension == key) return &*it;
  }
  return nullptr;
}

std::string PictureExtension(const std::string& path) {
  // Only "/" separates folders here; "\\" and ":" are ordinary name characters.
  std::size_t at = path.find_last_of("./");
  if (at == std::string::npos || path[at] != '.') return {};
  return path.substr(at + 1);
}

std::string LowerPictureExtension(const std::string& path) {
  return AsciiLower(PictureExtension(path));
}

void PictureHolder::Hold(std::unique_ptr<Picture> picture) {
  if (picture_) picture_->change_observer = nullptr;
  picture_ = std::move(picture);
  if (picture_) picture_->change_observer = [this] { Changed(); };
  Changed();
}

Raster& PictureHolder::HeldRaster() {
  auto* raster = dynamic_cast<Raster*>(picture_.get());
  if (raster == nullptr) {
    Hold(std::make_unique<Raster>());
    raster = static_cast<Raster*>(picture_.get());
  }
  return *raster;
}

void PictureHolder::Changed() {
  if (owner_observer) owner_observer();
}

const PictureFormat& FileFormat(const std::string& path) {
  const PictureFormats& formats = PictureFormats::Instance();
  const std::string extension = PictureExtension(path);
  const PictureFormat* named = formats.Find(extension);
  // The longest signature ends at byte 44 (an enhanced metafile's). A file
  // that cannot be read (a folder among them) says so before its name is
  // judged.
  std::uint8_t head[64];
  InputFile file(path);
  const std::string kind = ExtensionOfHead(ByteSpan(head, file.ReadAt(0, head, sizeof head)));
  const PictureFormat* found = kind.empty() ? nullptr : formats.Find(kind);
  // A name without an extension, or with one no kind claims, leaves the
  // kind to the bytes.
  if (named == nullptr) {
    if (found == nullptr) Fail(Fault::kUnknownExtension, {.text = extension});
    return *found;
  }
  if (found == nullptr || found->reader == named->reader) return *named;
  return *found;
}

std::unique_ptr<Picture> LoadPictureFile(const std::string& path) {
  std::unique_ptr<Picture> picture = FileFormat(path).create();
  picture->LoadFile(path);
  return picture;
}

void TakeViewTransparency(Picture& picture) {
  if (!picture.KeepsTransparencyWhenViewed()) picture.SetTransparentDrawing(false);
}

std::unique_ptr<Picture> LoadPictureAsViewed(const std::string& path, const ViewOptions& options) {
  std::unique_ptr<Picture> picture = LoadPictureFile(path);
  TakeViewTransparency(*picture);
  auto* jpeg = dynamic_cast<JpegPicture*>(picture.get());
  if (jpeg == nullptr) return picture;
  // A JPEG is decoded when it is opened, as every other kind is, so that a
  // file cut short or damaged is refused here rather than when first drawn.
  const Raster& stored = jpeg->DecodedRaster();
  if (options.keep_orientation || jpeg->Orientation() == 1) return picture;
  // A turned photo is held as its turned pixels; the decoded stored ones
  // go with the JPEG picture.
  return std::make_unique<Raster>(OrientedRaster(stored, jpeg->Orientation()));
}

bool CutsIntoAnimatedTiles(const std::string& path) {
  const PictureFormat* format = PictureFormats::Instance().Find(PictureExtension(path));
  try {
    format = &FileFormat(path);
  } catch (const Error&) {
    // A file that cannot be read goes by its name; reading it fails later
    // with the message that says why.
  }
  return format != nullptr && format->create()->CutsIntoAnimatedTiles();
}

void LoadPicture(PictureHolder& holder, const std::string& path) {
  holder.Hold(LoadPictureFile(path));
}

}  // namespace tilvex
