#include "tiling/commit_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "picture/file_io.h"
#include "tiling/cut_plan.h"

namespace tilvex {

namespace {

constexpr char kNewMarkName[] = ".commit.new";
// The first line of a mark; a file without it is not one.
constexpr std::string_view kHeader = "Tilvex commit: files to move into place\n";
constexpr std::size_t kBufferBytes = 64 * 1024;
// Longer than any name a cut writes ("999999999-999999999.jpg").
constexpr std::size_t kLongestName = 64;

// Calls `line` with each line of the file open as `fd` after the header,
// until it returns false; false when the file does not start with the
// header, has a line that is too long or does not end in a new line.
bool ForEachLine(int fd, const std::function<bool(std::string_view line)>& line) {
  std::string buffer;
  buffer.resize(kBufferBytes);
  std::size_t have = 0;
  off_t offset = 0;
  bool header = true;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer.data() + have, buffer.size() - have, offset);
    if (got < 0) return false;
    offset += got;
    have += static_cast<std::size_t>(got);
    std::size_t start = 0;
    if (header) {
      if (have < kHeader.size() && got > 0) continue;
      if (std::string_view(buffer.data(), std::min(have, kHeader.size())) != kHeader) return false;
      start = kHeader.size();
      header = false;
    }
    for (;;) {
      const std::size_t end = std::string_view(buffer.data(), have).find('\n', start);
      if (end == std::string_view::npos) break;
      if (!line(std::string_view(buffer.data() + start, end - start))) return true;
      start = end + 1;
    }
    const std::size_t rest = have - start;
    if (got == 0) return rest == 0;
    if (rest > kLongestName) return false;
    buffer.replace(0, rest, buffer, start, rest);
    have = rest;
  }
}

}  // namespace

int WriteCommitMark(int stage_fd, const std::function<void(const NameVisitor&)>& for_each_name) {
  ::unlinkat(stage_fd, kNewMarkName, 0);
  const int fd =
      ::openat(stage_fd, kNewMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::string text(kHeader);
  int error = 0;
  auto flush = [&] {
    if (error == 0) {
      error =
          WriteAll(fd, ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    text.clear();
  };
  for_each_name([&](const std::string& name) {
    text += name;
    text += '\n';
    if (text.size() >= kBufferBytes) flush();
  });
  flush();
  // The names reach the disk before the mark has its name, and the name
  // before the first file is moved.
  if (error == 0 && ::fdatasync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(stage_fd, kNewMarkName, stage_fd, kCommitMarkName) != 0) {
    error = errno;
  }
  if (error == 0 && ::fsync(stage_fd) != 0) error = errno;
  if (error != 0) ::unlinkat(stage_fd, kNewMarkName, 0);
  return error;
}

bool ReadCommitMark(int stage_fd, const std::function<bool(const std::string& name)>& visit) {
  const int fd = ::openat(stage_fd, kCommitMarkName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // The whole list is checked before the first name is visited: a mark with
  // one name that no cut writes moves nothing.
  bool names_valid = true;
  const bool valid = ForEachLine(fd,
                                 [&](std::string_view name) {
                                   names_valid = IsNameACutWrites(name);
                                   return names_valid;
                                 }) &&
                     names_valid;
  if (valid) ForEachLine(fd, [&](std::string_view name) { return visit(std::string(name)); });
  ::close(fd);
  return valid;
}

}  // namespace tilvex
