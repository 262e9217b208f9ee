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

}  // namespace tilvex

#endif  // TILVEX_PICTURE_ERROR_H_
