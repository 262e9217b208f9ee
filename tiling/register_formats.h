#ifndef TILVEX_TILING_REGISTER_FORMATS_H_
#define TILVEX_TILING_REGISTER_FORMATS_H_

namespace tilvex {

// Fills the picture-format table in its fixed order: the built-in rows
// (metafiles, icons, bitmaps), then JPEG, GIF and animated cursors. Both
// programs and the tests call it at start-up; later calls do nothing.
void RegisterAllPictureFormats();

}  // namespace tilvex

#endif  // TILVEX_TILING_REGISTER_FORMATS_H_
