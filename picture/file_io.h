// Reading and writing whole files with the system's messages.
#ifndef TILVEX_PICTURE_FILE_IO_H_
#define TILVEX_PICTURE_FILE_IO_H_

#include <cstdint>
#include <functional>
#include <string>

#include "picture/picture.h"

namespace tilvex {

// Fail with "Cannot open file "%s". %s" and "Cannot create file "%s". %s",
// the second part the system's text for the error number.
[[noreturn]] void FailOpen(const std::string& path, int error);
[[noreturn]] void FailCreate(const std::string& path, int error);

// A regular file open for reading. Opening never waits (a pipe would wait
// for a writer) and refuses anything that is not a regular file, so that a
// device, a pipe or a folder is never read; it fails with
// "Cannot open file "%s". %s".
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t Size() const { return size_; }
  int Descriptor() const { return fd_; }
  // Gives up the descriptor to the caller, who closes it.
  int Release();
  // Fails with "file too large" when the file is larger than the decode
  // limits let a picture file be.
  void RequireSizeWithinLimits() const;
  // Reads up to `count` bytes at `offset`; fewer only where the file ends.
  // Fails with "Stream read error".
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Tells whether the first bytes of a file of `size` bytes already show
// that it cannot be read, by failing with the reader's message.
using HeadCheck = std::function<void(ByteSpan head, std::uint64_t size)>;

// The whole of a regular file within the decode limits. Its first 64 KiB
// are read first and given to `check_head` (when set and the file is
// longer), so that a file of the wrong kind fails before the rest is read.
Bytes ReadWholeFile(const std::string& path, const HeadCheck& check_head = {});

// Writes all of `bytes` to `fd`; 0, or the system's error number of the
// failure (ENOSPC when nothing more can be written).
int WriteAll(int fd, ByteSpan bytes);

// Writes `bytes` to a temporary file in the same folder and renames it over
// `path` when complete, so that a failure never leaves a cut-off file in
// place of a good one. Fails with "Cannot create file "%s". %s", naming
// `path` and the system's reason, also when the disk fills up.
void WriteFileReplacing(const std::string& path, ByteSpan bytes);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_FILE_IO_H_
