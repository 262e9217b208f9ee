// The orientation tag of an EXIF block: how a camera's stored pixels are to
// be turned so that the picture shows as it was taken.
#ifndef TILVEX_PICTURE_JPEG_EXIF_ORIENTATION_H_
#define TILVEX_PICTURE_JPEG_EXIF_ORIENTATION_H_

#include "picture/picture.h"

namespace tilvex {

// The orientation (1 to 8) in the body of a JPEG APP1 segment, `app1`
// starting with "Exif\0\0". A segment that is no EXIF block, is damaged or
// has no valid orientation gives 1, the stored pixels as they are: the tag
// only ever helps, so a broken one must never keep a picture from opening.
int ExifOrientation(ByteSpan app1);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_JPEG_EXIF_ORIENTATION_H_
