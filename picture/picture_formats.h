// The extension table that maps a file's extension to a picture kind, and
// the holder that loads one picture file through it.
#ifndef TILVEX_PICTURE_PICTURE_FORMATS_H_
#define TILVEX_PICTURE_PICTURE_FORMATS_H_

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "picture/picture.h"

namespace tilvex {

using PictureFactory = std::function<std::unique_ptr<Picture>()>;

struct PictureFormat {
  std::string extension;  // lower case, without the dot
  std::string description;
  // The kind of picture that reads the files: extensions of one kind
  // (jpg, jpeg, jpe, jfif) share a reader.
  std::type_index reader;
  PictureFactory create;
};

class PictureFormats {
 public:
  // The process-wide table. The first call fills in the built-in kinds.
  static PictureFormats& Instance();

  // Appends an entry for files of `extension` (stored in lower case) read
  // as pictures of the kind `Kind`.
  template <class Kind>
  void Register(std::string extension, std::string description) {
    Add(std::move(extension), std::move(description), typeid(Kind),
        [] { return std::make_unique<Kind>(); });
  }
  // Searches from the last entry back, comparing the lower-cased extension
  // exactly; null when no entry matches.
  const PictureFormat* Find(const std::string& extension) const;
  const std::vector<PictureFormat>& Entries() const { return entries_; }

 private:
  PictureFormats();
  void Add(std::string extension, std::string description, std::type_index reader,
           PictureFactory create);
  std::vector<PictureFormat> entries_;
};

// Registers files of `extension` as pictures of the kind `Kind`.
template <class Kind>
void RegisterPictureFormat(std::string extension, std::string description) {
  PictureFormats::Instance().Register<Kind>(std::move(extension), std::move(description));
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

// The format a file is read as: the one its extension names, unless the
// file's first bytes are the signature of another kind the table holds (a
// PNG saved as photo.jpg), which the named kind's reader would refuse; the
// kind of its bytes when no kind claims its extension or it has none.
// Fails with the open message when the file cannot be read (a folder
// too), and with "Unknown picture file extension (.%s)" when neither its
// name nor its bytes tell a kind.
const PictureFormat& FileFormat(const std::string& path);

// Loads the file into a new picture of the kind FileFormat gives and holds
// it; on failure the holder keeps its previous picture.
void LoadPicture(PictureHolder& holder, const std::string& path);

// Loads a picture file without a holder: its stored pixels, as LoadPicture.
std::unique_ptr<Picture> LoadPictureFile(const std::string& path);

// How a picture file is taken for viewing and cutting.
struct ViewOptions {
  // Keep the stored pixels of a photo whose EXIF orientation says to turn
  // them, instead of showing it upright as viewers do.
  bool keep_orientation = false;
};

// Sets the transparency a picture is viewed and cut with: off, so that
// transparent pixels draw in their own colour, unless the kind keeps its
// own.
void TakeViewTransparency(Picture& picture);
// Loads a picture file as the window's picture view holds it: with the
// view's transparency, decoded (a JPEG too, so that one cut short fails
// here) and, unless `options` keep it, turned as its EXIF orientation says
// (then as a raster of the turned pixels).
std::unique_ptr<Picture> LoadPictureAsViewed(const std::string& path,
                                             const ViewOptions& options = {});

// True when the kind FileFormat gives cuts into animated tiles (the kind
// the name says for a file that cannot be read); false when no kind claims
// the file.
bool CutsIntoAnimatedTiles(const std::string& path);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_PICTURE_FORMATS_H_
