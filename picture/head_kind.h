// Telling a picture file's kind by its first bytes, for files whose name
// says another kind (a PNG saved as photo.jpg).
#ifndef TILVEX_PICTURE_HEAD_KIND_H_
#define TILVEX_PICTURE_HEAD_KIND_H_

#include <string>

#include "picture/picture.h"

namespace tilvex {

// The extension of the kind whose signature the first bytes `head` of a
// file carry: "jpg", "png", "gif", "bmp", "webp", "ani", "ico", "wmf" or
// "emf"; empty when they carry none of them. The signatures exclude each
// other, so a file's first bytes name one kind at most.
std::string ExtensionOfHead(ByteSpan head);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_HEAD_KIND_H_
