// Windows metafiles (".wmf", with or without the placeable header that
// gives their size) and enhanced metafiles (".emf"): recorded drawing
// calls, played here into the rectangle they are drawn into. The picture's
// size is the one its header gives, at 96 pixels per inch.
#ifndef TILVEX_PICTURE_METAFILE_PICTURE_H_
#define TILVEX_PICTURE_METAFILE_PICTURE_H_

#include <memory>

#include "picture/metafile/metafile_geometry.h"
#include "picture/picture.h"
#include "picture/raster.h"
#include "picture/shared_content_picture.h"

namespace tilvex {

// What a metafile's header says of it.
struct MetafileHeader {
  bool enhanced = false;
  int width = 0;  // pixels at 96 per inch
  int height = 0;
  // Windows metafile: where the records start, how many objects the table
  // holds, and the logical rectangle that fills the picture.
  std::size_t records_offset = 0;
  int object_count = 0;
  RectD window;
  // Enhanced metafile: the picture frame in pixels of the device it was
  // recorded on, and that device's resolution.
  int handle_count = 0;
  RectD frame;
  double device_pixels_per_mm_x = 0;
  double device_pixels_per_mm_y = 0;
};

// Reads the header of either kind, telling them apart by their content.
// Fails with "Metafile is not valid", or "Stream read error" for a file
// shorter than the smallest header.
MetafileHeader ReadMetafileHeader(ByteSpan bytes);

// Plays the metafile into `dest` of `canvas` (24 or 32 bits), clipped to
// both. Pixels it does not draw keep their colour.
void PlayMetafile(ByteSpan bytes, const MetafileHeader& header, Raster& canvas, const Rect& dest);

struct MetafileContent {
  Bytes file;
  MetafileHeader header;
};

class MetafilePicture final : public SharedContentPicture<MetafileContent> {
 public:
  const char* KindName() const override { return "Metafile"; }
  bool KeepsTransparencyWhenViewed() const override { return true; }

  void LoadStream(ByteSpan bytes) override;
  // Everything of the header but the size of a Windows metafile without
  // the placeable header, which takes all its records to find.
  void CheckHead(ByteSpan head, std::uint64_t file_size) override;
  int ImageWidth() override { return content() ? content()->header.width : 0; }
  int ImageHeight() override { return content() ? content()->header.height : 0; }
  void DrawImage(Raster& canvas, const Rect& rect) override;

  bool Enhanced() const { return content() && content()->header.enhanced; }
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_PICTURE_H_
