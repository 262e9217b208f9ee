#include "picture/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "picture/error.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr char kTemporaryTag[] = ".tilvex-";
constexpr char kTemporaryEnd[] = ".tmp";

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

// The temporary name beside `path`: hidden, tagged with this process's id.
std::string TemporaryNameFor(const std::string& path, unsigned number) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name_at) + "." + path.substr(name_at) + kTemporaryTag +
         std::to_string(::getpid()) + "-" + std::to_string(number) + kTemporaryEnd;
}

}  // namespace

int WriteAll(int fd, ByteSpan bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

void FailOpen(const std::string& path, int error) {
  Fail(Fault::kCannotOpen, {.file = path, .system_error = error});
}

void FailCreate(const std::string& path, int error) {
  Fail(Fault::kCannotCreate, {.file = path, .system_error = error});
}

InputFile::InputFile(const std::string& path) {
  // Without O_NONBLOCK, opening a pipe waits until something writes to it.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) FailOpen(path, errno);
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) FailOpen(path, errno);
  if (S_ISDIR(info.st_mode)) FailOpen(path, EISDIR);
  // A device or a pipe could hand out bytes without end, or none ever.
  if (!S_ISREG(info.st_mode)) FailOpen(path, EINVAL);
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) FailOpen(path, errno);
  fd_ = fd.Release();
  size_ = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

int InputFile::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

void InputFile::RequireSizeWithinLimits() const {
  const auto limit = static_cast<std::uint64_t>(CurrentDecodeLimits().max_file_bytes);
  if (size_ > limit) Fail(Fault::kFileTooLarge, {.amount = size_, .limit = limit});
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd_, out + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(Fault::kStreamRead);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

Bytes ReadWholeFile(const std::string& path, const HeadCheck& check_head) {
  InputFile file(path);
  // The head comes first: a file that shows at once that it is of the
  // wrong kind is refused as such, however large it is.
  Bytes bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kHeadBytes)));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  if (check_head && bytes.size() < file.Size()) check_head(bytes, file.Size());
  file.RequireSizeWithinLimits();
  // The size as the file was opened: a file that grows meanwhile is read
  // no further, one that shrinks as far as it goes.
  const std::size_t head = bytes.size();
  bytes.resize(static_cast<std::size_t>(file.Size()));
  bytes.resize(head + file.ReadAt(head, bytes.data() + head, bytes.size() - head));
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
    temp = TemporaryNameFor(path, counter++);
    fd_number = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_number < 0 && (errno != EEXIST || attempt >= 100)) FailCreate(path, errno);
  }
  FileDescriptor fd(fd_number);
  int error = WriteAll(fd.get(), bytes);
  if (::close(fd.Release()) != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    FailCreate(path, error);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ::unlink(temp.c_str());
    FailCreate(path, error);
  }
}

}  // namespace tilvex
