#include "tiling/cut_stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "picture/error.h"
#include "picture/file_io.h"

namespace tilvex {

namespace {

constexpr char kStagePrefix[] = ".tilvex-cut-";
constexpr char kLockName[] = ".lock";
constexpr char kCommitMark[] = ".commit";
// What a staging folder's lock file holds, so that a folder that merely has
// the name is not taken for one.
constexpr std::string_view kSignature = "Tilvex staging folder: the files of a cut in progress\n";

// Removes the regular files of an open staging folder, or moves them to
// `parent_fd` when the run that staged them had begun its commit, then the
// folder itself (which stays if anything else is in it).
void EmptyStage(int parent_fd, const std::string& name, int stage_fd, bool roll_forward) {
  const int list_fd = ::dup(stage_fd);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file == "." || file == ".." || file == kLockName || file == kCommitMark) continue;
    struct stat info;
    if (::fstatat(stage_fd, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    if (roll_forward) {
      ::renameat(stage_fd, file.c_str(), parent_fd, file.c_str());
    } else {
      ::unlinkat(stage_fd, file.c_str(), 0);
    }
  }
  ::closedir(dir);
  ::unlinkat(stage_fd, kCommitMark, 0);
  ::unlinkat(stage_fd, kLockName, 0);
  ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
}

// Takes the lock of staging folder `name` in `parent_fd` when it is one and
// no run holds it; returns the folder's descriptor (the lock's descriptor
// in `lock_fd`), or -1.
int TakeAbandonedStage(int parent_fd, const std::string& name, int* lock_fd) {
  const int stage_fd =
      ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (stage_fd < 0) return -1;
  const int lock = ::openat(stage_fd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    // The signature is read under the lock: a run that has just made its
    // folder writes it only once it holds the lock.
    char text[kSignature.size() + 1];
    const ssize_t got = ::pread(lock, text, sizeof text, 0);
    struct stat info;
    if (got == static_cast<ssize_t>(kSignature.size()) &&
        std::string_view(text, kSignature.size()) == kSignature && ::fstat(lock, &info) == 0 &&
        S_ISREG(info.st_mode)) {
      *lock_fd = lock;
      return stage_fd;
    }
  }
  if (lock >= 0) ::close(lock);
  ::close(stage_fd);
  return -1;
}

// The stages of `parent_fd` (an open folder) left by killed runs.
void ClearAbandonedStagesIn(int parent_fd) {
  const int list_fd = ::dup(parent_fd);
  DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
  if (dir == nullptr) {
    if (list_fd >= 0) ::close(list_fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).starts_with(kStagePrefix)) names.push_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    int lock_fd = -1;
    const int stage_fd = TakeAbandonedStage(parent_fd, name, &lock_fd);
    if (stage_fd < 0) continue;
    const bool roll_forward = ::faccessat(stage_fd, kCommitMark, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    EmptyStage(parent_fd, name, stage_fd, roll_forward);
    ::close(stage_fd);
    ::close(lock_fd);
  }
}

// Makes a staging folder of a fresh name in `parent_fd`; its name, or
// empty with errno set.
std::string MakeStageFolder(int parent_fd) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = kStagePrefix;
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    if (::mkdirat(parent_fd, name.c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

// `path` with its links resolved; fails as a folder that cannot be made.
std::string ResolvedFolder(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) FailCreate(path, errno);
  return buffer;
}

// The folder an open descriptor stands for, links resolved.
std::string PathOf(int fd) {
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return length <= 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

}  // namespace

void ClearAbandonedStages(const std::string& output_folder) {
  const int parent_fd = ::open(output_folder.empty() ? "." : output_folder.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  ClearAbandonedStagesIn(parent_fd);
  ::close(parent_fd);
}

CutStage::CutStage(std::string output_folder, const std::string& first_name,
                   const std::string& must_lie_inside)
    : output_folder_(std::move(output_folder)) {
  // The output folder is opened once and everything after goes through
  // this descriptor, so that a folder swapped for a link meanwhile is never
  // written through.
  parent_fd_ = ::open(output_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that takes no file (read-only, missing) fails as the cut's
  // first file would.
  if (parent_fd_ < 0) FailCreate(output_folder_ + first_name, errno);
  if (!must_lie_inside.empty()) {
    std::string outer = ResolvedFolder(must_lie_inside);
    if (outer.back() != '/') outer += '/';
    if (!(PathOf(parent_fd_) + "/").starts_with(outer)) {
      ::close(parent_fd_);
      parent_fd_ = -1;
      Fail("Folder \"" + output_folder_ + "\" lies outside the output folder \"" + must_lie_inside +
           "\"");
    }
  }
  ClearAbandonedStagesIn(parent_fd_);
  const std::string name = MakeStageFolder(parent_fd_);
  if (name.empty()) {
    const int error = errno;
    ::close(parent_fd_);
    parent_fd_ = -1;
    FailCreate(output_folder_ + first_name, error);
  }
  folder_ = output_folder_ + name + "/";
  folder_fd_ = ::openat(parent_fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int lock = folder_fd_ < 0
                       ? -1
                       : ::openat(folder_fd_, kLockName,
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The lock is taken before the signature is written, so that no other
  // run ever finds the signature of a folder whose lock is free while this
  // run lives.
  int error = lock < 0 || ::flock(lock, LOCK_EX) != 0 ? errno : 0;
  if (error == 0) {
    error = WriteAll(lock, ByteSpan(reinterpret_cast<const std::uint8_t*>(kSignature.data()),
                                    kSignature.size()));
  }
  lock_fd_ = lock;
  if (error != 0) {
    Discard();
    ::unlinkat(parent_fd_, name.c_str(), AT_REMOVEDIR);
    ::close(parent_fd_);
    parent_fd_ = -1;
    FailCreate(output_folder_ + first_name, error);
  }
}

CutStage::~CutStage() {
  Discard();
  if (parent_fd_ >= 0) ::close(parent_fd_);
}

void CutStage::Discard() {
  // A commit under way is finished by the next run, never undone half-way.
  if (folder_fd_ >= 0 && !committing_) EmptyStage(parent_fd_, FolderName(), folder_fd_, false);
  Let();
}

int CutStage::Create(const std::string& name) const {
  const int fd = ::openat(folder_fd_, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) FailCreate(output_folder_ + name, errno);
  return fd;
}

void CutStage::Write(const std::string& name, ByteSpan bytes) const {
  const int fd = Create(name);
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) FailCreate(output_folder_ + name, error);
}

void CutStage::Commit(
    const std::function<void(const std::function<void(const std::string&)>&)>& for_each_name) {
  const int parent_fd = parent_fd_;
  // From here on a killed run's folder is finished by the next run, not
  // thrown away: some of its files may already stand in the output folder.
  const int mark = ::openat(folder_fd_, kCommitMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (mark < 0) FailCreate(folder_ + kCommitMark, errno);
  ::close(mark);
  committing_ = true;
  for_each_name([&](const std::string& name) {
    if (::renameat(folder_fd_, name.c_str(), parent_fd, name.c_str()) != 0) {
      const int error = errno;
      // What stands committed stays; the next run into the folder moves the
      // rest, as after a kill during the commit.
      Let();
      FailCreate(output_folder_ + name, error);
    }
  });
  EmptyStage(parent_fd, FolderName(), folder_fd_, false);
  Let();
}

std::string CutStage::FolderName() const {
  return folder_.substr(output_folder_.size(), folder_.size() - output_folder_.size() - 1);
}

void CutStage::Let() {
  if (folder_fd_ >= 0) ::close(folder_fd_);
  folder_fd_ = -1;
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
  folder_.clear();
}

}  // namespace tilvex
