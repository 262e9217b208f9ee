#include "app/cli/standard_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "picture/error.h"
#include "picture/file_io.h"
#include "picture/head_kind.h"
#include "picture/limits.h"

namespace tilvex {

StandardInputPicture::StandardInputPicture() {
  // With standard input closed, the file made next would take its number.
  if (::fcntl(STDIN_FILENO, F_GETFD) < 0) Fail(Fault::kStreamRead);
  fd_ = ::memfd_create("tilvex-cut standard input", MFD_CLOEXEC);
  if (fd_ < 0) FailCreate(kStandardInputLabel, errno);
  path_ = "/proc/self/fd/" + std::to_string(fd_);
  try {
    const auto limit = static_cast<std::uint64_t>(CurrentDecodeLimits().max_file_bytes);
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    std::uint64_t total = 0;
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(Fault::kStreamRead);
      if (n == 0) break;
      total += static_cast<std::uint64_t>(n);
      // Held in memory: no more than the largest picture file is taken.
      if (total > limit) Fail(Fault::kInputTooLarge, {.limit = limit});
      const int error = WriteAll(fd_, ByteSpan(buffer.data(), static_cast<std::size_t>(n)));
      if (error != 0) FailCreate(kStandardInputLabel, error);
    }
    // Without a name, the bytes alone tell the kind.
    std::uint8_t head[64];
    const ssize_t n = ::pread(fd_, head, sizeof head, 0);
    if (ExtensionOfHead(ByteSpan(head, n > 0 ? static_cast<std::size_t>(n) : 0)).empty()) {
      Fail(Fault::kUnknownKind);
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

StandardInputPicture::~StandardInputPicture() { ::close(fd_); }

}  // namespace tilvex
