#include "tiling/cut_stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

}  // namespace

void ClearAbandonedStages(const std::string& output_folder) {
  const int parent_fd = ::open(output_folder.empty() ? "." : output_folder.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return;
  DIR* dir = ::fdopendir(::dup(parent_fd));
  if (dir != nullptr) {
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
  ::close(parent_fd);
}

CutStage::CutStage(std::string output_folder, const std::string& first_name)
    : output_folder_(std::move(output_folder)) {
  ClearAbandonedStages(output_folder_);
  std::string path = output_folder_ + kStagePrefix + "XXXXXX";
  // A folder that takes no file (read-only, missing) fails as the cut's
  // first file would.
  if (::mkdtemp(path.data()) == nullptr) FailCreate(output_folder_ + first_name, errno);
  folder_ = path + "/";
  folder_fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int lock = folder_fd_ < 0
                       ? -1
                       : ::openat(folder_fd_, kLockName,
                                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // The lock is taken before the signature is written, so that no other
  // run ever finds the signature of a folder whose lock is free while this
  // run lives.
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0 ||
      WriteAll(lock, ByteSpan(reinterpret_cast<const std::uint8_t*>(kSignature.data()),
                              kSignature.size())) != 0) {
    const int error = errno;
    if (lock >= 0) ::close(lock);
    lock_fd_ = -1;
    Discard();
    FailCreate(output_folder_ + first_name, error);
  }
  lock_fd_ = lock;
}

CutStage::~CutStage() { Discard(); }

void CutStage::Discard() {
  if (folder_fd_ < 0) {
    if (!folder_.empty()) ::rmdir(folder_.c_str());
    return;
  }
  const int parent_fd = ::open(output_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd >= 0) {
    EmptyStage(parent_fd, FolderName(), folder_fd_, false);
    ::close(parent_fd);
  }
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
  const int parent_fd = ::open(output_folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) FailCreate(output_folder_, errno);
  // From here on a killed run's folder is finished by the next run, not
  // thrown away: some of its files may already stand in the output folder.
  const int mark = ::openat(folder_fd_, kCommitMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (mark < 0) {
    const int error = errno;
    ::close(parent_fd);
    FailCreate(folder_ + kCommitMark, error);
  }
  ::close(mark);
  for_each_name([&](const std::string& name) {
    if (::renameat(folder_fd_, name.c_str(), parent_fd, name.c_str()) != 0) {
      const int error = errno;
      ::close(parent_fd);
      // What stands committed stays; the next run into the folder moves the
      // rest, as after a kill during the commit.
      Let();
      FailCreate(output_folder_ + name, error);
    }
  });
  EmptyStage(parent_fd, FolderName(), folder_fd_, false);
  ::close(parent_fd);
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
