// The one exception type of Tilvex. A failure says which fault it is and
// carries the fault's values (the file, the sizes, the library's code); the
// programs render it each in its own language: what() is the English text,
// made in picture/messages.cc, and the window has its Russian one.
#ifndef TILVEX_PICTURE_ERROR_H_
#define TILVEX_PICTURE_ERROR_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tilvex {

// Every fault a program of Tilvex reports. The comment after each names the
// values of FaultValues it uses.
enum class Fault {
  // Files and folders.
  kCannotOpen,          // file, system_error
  kCannotCreate,        // file, system_error
  kStreamRead,          // -
  kFileTooLarge,        // amount (bytes), limit (bytes)
  kInputTooLarge,       // limit (bytes): standard input holds more
  kFolderOutside,       // file (the folder), other (the folder it must lie in)
  kFolderNameReserved,  // file (the folder)
  kFolderMoved,         // file (the folder)
  kThreadStart,         // text (the system's reason)
  kOutOfMemory,         // - (rendered for std::bad_alloc, never thrown)
  // Pictures as they are read.
  kUnknownExtension,      // text (the extension, without its dot)
  kUnknownKind,           // - (a file without a name: its bytes tell no kind)
  kPictureTooLarge,       // width, height, limit (pixels)
  kPictureSideTooLarge,   // width, height, limit (pixels each way)
  kFramesTooLarge,        // amount (bytes), limit (bytes)
  kCutShort,              // text (the kind: "PNG", "icon", ...)
  kCutShortOfDeclared,    // text (the kind), amount (bytes held), limit (bytes declared)
  kBitmapNotValid,        // -
  kInvalidPng,            // text (libpng's reason; may be empty)
  kInvalidWebp,           // -
  kInvalidIcon,           // -
  kInvalidAni,            // -
  kInvalidMetafile,       // -
  kJpegError,             // code (libjpeg's message code), width, height, text (libjpeg's text)
  kTooManyScans,          // limit
  kUnknownGifVersion,     // -
  kNoGifData,             // -
  kGifEncodingError,      // -
  kWrongColorCount,       // -
  kListIndexOutOfBounds,  // code (the index)
  kOperationCancelled,    // -
  kPixelFormatNotImplemented,  // -
  kCannotResize,               // text (the kind, as "JPEG image")
  kGifSizeFixed,               // -
  kCannotAssign,               // text (the source's kind), other (the target's kind)
  kCannotDrawOnto,             // code (bits per pixel)
  kCannotDrawInto,             // code (bits per pixel)
  kPngEncodingError,           // text (libpng's reason)
  kWebpEncodingError,          // code (libwebp's error code)
  // The cut.
  kNotInteger,             // text (as typed)
  kTileHeightInvalid,      // text (as typed), limit
  kTileWidthInvalid,       // text (as typed), limit
  kGridFinerThanPicture,   // columns, rows, width, height (the picture's)
  kTooManyTiles,           // columns, rows, limit (tiles)
  kNothingToWrite,         // -
  kSourceWouldBeReplaced,  // file (the name in the output folder)
  kAnimatedTilesTooLarge,  // amount (the fewest bytes the tile GIFs take)
  kWebpTileTooLarge,       // width, height (the largest tile's), limit (pixels each way)
  // The window's settings file.
  kSettingsInvalidType,  // text (the value's name)
  kSettingsNotWritten,   // text (the value's name)
  kSettingsKeyNotMade,   // text (the section)
};
// How many faults there are: one past the last.
inline constexpr int kFaultCount = static_cast<int>(Fault::kSettingsKeyNotMade) + 1;

// The values a fault is told with; each fault uses those its comment names.
struct FaultValues {
  std::string file{};    // a file or folder, as the program was given it
  std::string other{};   // a second file or word
  std::string text{};    // a word: a kind, a reason, an extension, a text as typed
  int system_error = 0;  // errno
  int code = 0;          // a library's code, an index, a depth
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::uint64_t amount = 0;
  std::uint64_t limit = 0;
};

class Error : public std::runtime_error {
 public:
  // The English text of the fault is what() (EnglishMessage).
  explicit Error(Fault fault, FaultValues values = {});

  Fault fault() const { return fault_; }
  const FaultValues& values() const { return *values_; }

 private:
  Fault fault_;
  // Shared, so that copying an exception never throws.
  std::shared_ptr<const FaultValues> values_;
};

[[noreturn]] inline void Fail(Fault fault, FaultValues values = {}) {
  throw Error(fault, std::move(values));
}

// The message as the error box shows it: a full stop is appended when the
// code of its last character is greater than that of ".".
inline std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ERROR_H_
