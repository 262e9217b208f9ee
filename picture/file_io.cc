#include "picture/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture/error.h"

namespace tilvex {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Closes a descriptor when it leaves scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, ByteSpan bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

Bytes ReadWholeFile(const std::string& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot open file \"" + path + "\". " + SystemReason(errno));
  struct stat info;
  if (::fstat(fd.get(), &info) != 0)
    Fail("Cannot open file \"" + path + "\". " + SystemReason(errno));
  if (S_ISDIR(info.st_mode)) Fail("Cannot open file \"" + path + "\". " + SystemReason(EISDIR));
  Bytes bytes;
  if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(kStreamReadError);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

void WriteFileReplacing(const std::string& path, ByteSpan bytes) {
  // A fresh name beside the file, made with O_EXCL so that nothing already
  // there (a link included) is written through; the mode is what a newly
  // created file gets, as the umask allows.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  int fd_number = -1;
  for (int attempt = 0; fd_number < 0; ++attempt) {
    temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd_number = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_number < 0 && (errno != EEXIST || attempt >= 100)) {
      Fail("Cannot create file \"" + path + "\". " + SystemReason(errno));
    }
  }
  FileDescriptor fd(fd_number);
  bool ok = WriteAll(fd.get(), bytes);
  int close_result = ::close(fd.Release());
  if (!ok || close_result != 0) {
    ::unlink(temp.c_str());
    Fail(kStreamWriteError);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    Fail("Cannot create file \"" + path + "\". " + SystemReason(error));
  }
}

}  // namespace tilvex
