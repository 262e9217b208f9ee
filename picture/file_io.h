// Reading and writing whole files with the system's messages.
#ifndef TILVEX_PICTURE_FILE_IO_H_
#define TILVEX_PICTURE_FILE_IO_H_

#include <string>

#include "picture/picture.h"

namespace tilvex {

// The whole file; fails with "Cannot open file "%s". %s".
Bytes ReadWholeFile(const std::string& path);

// Writes `bytes` to a temporary file in the same folder and renames it over
// `path` when complete, so that a failure never leaves a cut-off file in
// place of a good one. Fails with "Cannot create file "%s". %s" or
// "Stream write error".
void WriteFileReplacing(const std::string& path, ByteSpan bytes);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_FILE_IO_H_
