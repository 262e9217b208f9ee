// The one exception type of Tilvex: every failure carries the exact message
// text that the user sees in the error box or on standard error.
#ifndef TILVEX_PICTURE_ERROR_H_
#define TILVEX_PICTURE_ERROR_H_

#include <stdexcept>
#include <string>

namespace tilvex {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void Fail(const std::string& message) { throw Error(message); }

// Messages shared by several readers and writers.
inline constexpr const char kStreamReadError[] = "Stream read error";
inline constexpr const char kStreamWriteError[] = "Stream write error";
inline constexpr const char kBitmapNotValid[] = "Bitmap image is not valid";

// Drawing onto a raster of a depth the drawing does not handle.
[[noreturn]] inline void FailCannotDrawOnto(int bits_per_pixel) {
  Fail("Cannot draw onto a raster of " + std::to_string(bits_per_pixel) + " bits per pixel");
}

// The message as the error box shows it: a full stop is appended when the
// code of its last character is greater than that of ".".
inline std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ERROR_H_
