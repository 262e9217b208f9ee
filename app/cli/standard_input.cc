#include "app/cli/standard_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/head_kind.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// Enough for the longest signature of a picture kind.
constexpr std::size_t kHeadBytes = 64;

}  // namespace

StandardInputPicture::StandardInputPicture() {
  // With standard input closed, the file made next would take its number.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) Fail(Fault::kStreamRead);
  fd_ = ::memfd_create("tilvex-cut standard input", MFD_CLOEXEC);
  if (fd_ < 0) FailCreate(kStandardInputLabel, errno);
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  try {
    const auto limit = static_cast<std::uint64_t>(CurrentDecodeLimits().max_file_bytes);
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    // Without a name, the bytes alone tell the kind: known from the first
    // ones, before the rest is read (a stream of something else may not
    // end).
    Bytes head;
    bool kind_known = false;
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(Fault::kStreamRead);
      const auto got = static_cast<std::size_t>(n);
      if (!kind_known) {
        head.insert(head.end(), buffer.begin(),
                    buffer.begin() + std::min(got, kHeadBytes - head.size()));
        if (head.size() == kHeadBytes || got == 0) {
          if (ExtensionOfHead(head).empty()) Fail(Fault::kUnknownKind);
          kind_known = true;
        }
      }
      if (got == 0) break;
      total += got;
      // Held in memory: no more than the largest picture file is taken.
      if (total > limit) Fail(Fault::kInputTooLarge, {.limit = limit});
      const int error = WriteAll(fd_, ByteSpan(buffer.data(), got));
      if (error != 0) FailCreate(kStandardInputLabel, error);
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

StandardInputPicture::~StandardInputPicture() { ::close(fd_); }

}  // namespace tilvex
