// A picture piped into tilvex-cut: standard input taken whole into a file
// that lives in memory only, never in a folder, so that the cut reads it as
// it reads any picture file, its kind told by its bytes.
#ifndef TILVEX_APP_CLI_STANDARD_INPUT_H_
#define TILVEX_APP_CLI_STANDARD_INPUT_H_

#include <string>

namespace tilvex {

// How messages name the picture read from standard input.
inline constexpr char kStandardInputLabel[] = "standard input";

class StandardInputPicture {
 public:
  // Reads standard input to its end. Fails with kInputTooLarge past the
  // largest picture file the decode limits allow, with kStreamRead when
  // reading fails, and with kUnknownKind when its first bytes are those of
  // no picture kind.
  StandardInputPicture();
  ~StandardInputPicture();
  StandardInputPicture(const StandardInputPicture&) = delete;
  StandardInputPicture& operator=(const StandardInputPicture&) = delete;

  // A path that opens the picture's bytes as a regular file.
  const std::string& Path() const { return path_; }
  // A path to the file standard input is, when it is one ("< picture.png"),
  // so that no cut replaces it.
  static std::string InputFilePath() { return "/proc/self/fd/0"; }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_CLI_STANDARD_INPUT_H_
