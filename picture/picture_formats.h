// The extension table that maps a file's extension to a picture kind, and
// the holder that loads one picture file through it.
#ifndef TILVEX_PICTURE_PICTURE_FORMATS_H_
#define TILVEX_PICTURE_PICTURE_FORMATS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace tilvex {

using PictureFactory = std::function<std::unique_ptr<Picture>()>;

struct PictureFormat {
  std::string extension;  // lower case, without the dot
  std::string description;
  PictureFactory create;
};

class PictureFormats {
 public:
  // The process-wide table. The first call fills in the built-in kinds.
  static PictureFormats& Instance();

  // Appends an entry; the extension is stored in lower case.
  void Register(std::string extension, std::string description, PictureFactory create);
  // Searches from the last entry back, comparing the lower-cased extension
  // exactly; null when no entry matches.
  const PictureFormat* Find(const std::string& extension) const;
  const std::vector<PictureFormat>& Entries() const { return entries_; }

 private:
  PictureFormats();
  std::vector<PictureFormat> entries_;
};

inline void RegisterPictureFormat(std::string extension, std::string description,
                                  PictureFactory create) {
  PictureFormats::Instance().Register(std::move(extension), std::move(description),
                                      std::move(create));
}

// The extension of a path as the picture loader sees it: the text after the
// last "." when no "/" follows it; empty otherwise.
std::string PictureExtension(const std::string& path);
// PictureExtension in lower case (ASCII letters only), as the table
// compares it.
std::string LowerPictureExtension(const std::string& path);

// Holds at most one picture and tells its owner after every change.
class PictureHolder {
 public:
  PictureHolder() = default;
  PictureHolder(const PictureHolder&) = delete;
  PictureHolder& operator=(const PictureHolder&) = delete;

  Picture* Held() const { return picture_.get(); }
  int Width() const { return picture_ ? picture_->ImageWidth() : 0; }
  int Height() const { return picture_ ? picture_->ImageHeight() : 0; }

  // Replaces the held picture (and tells the owner).
  void Hold(std::unique_ptr<Picture> picture);
  // The held raster; a held picture of another kind (or none) is replaced
  // by a new empty raster first.
  class Raster& HeldRaster();

  // Told after every change of the holder or of the held picture.
  ChangeObserver owner_observer;

 private:
  void Changed();
  std::unique_ptr<Picture> picture_;
};

// Loads the file into a new picture of the kind its extension names and
// holds it; on failure the holder keeps its previous picture. Fails with
// "Unknown picture file extension (.%s)" when no kind claims the extension.
void LoadPicture(PictureHolder& holder, const std::string& path);

// Loads a picture file without a holder.
std::unique_ptr<Picture> LoadPictureFile(const std::string& path);

// Sets the transparency a picture is viewed and cut with: off, so that
// transparent pixels draw in their own colour, unless the kind keeps its
// own.
void TakeViewTransparency(Picture& picture);
// Loads a picture file as the window's picture view holds it.
std::unique_ptr<Picture> LoadPictureAsViewed(const std::string& path);

// True when the kind the path's extension names cuts into animated tiles;
// false for an extension no kind claims.
bool CutsIntoAnimatedTiles(const std::string& path);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PICTURE_FORMATS_H_
