#include "tiling/stage_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tiling/commit_mark.h"
#include "tiling/folder_entries.h"

namespace tilvex {

namespace {

// Whether `name` is exactly what a cut names its staging folder.
bool IsStageName(std::string_view name) {
  if (!name.starts_with(kStagePrefix)) return false;
  const std::string_view letters = name.substr(sizeof kStagePrefix - 1);
  if (letters.size() != kStageNameLetters) return false;
  for (char c : letters) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return true;
}

// Removes the files of the folder open as `fd` but `keep`: regular ones,
// and with `any_kind` links, pipes and sockets too (a commit moves aside
// whatever stood under a tile's name). Folders stay.
void RemoveFiles(int fd, bool any_kind, std::string_view keep = {}) {
  std::vector<std::string> files;
  ForEachEntry(fd, [&](const std::string& name) {
    struct stat info;
    if (name != keep && ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (any_kind ? !S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
      files.push_back(name);
    }
  });
  for (const std::string& name : files) ::unlinkat(fd, name.c_str(), 0);
}

// Whether the folder open as `fd` holds nothing but `only`.
bool HoldsOnly(int fd, const std::string& only) {
  bool other = false;
  ForEachEntry(fd, [&](const std::string& name) { other = other || name != only; });
  return !other;
}

// Whether the lock file open as `lock_fd` holds the signature.
bool IsSigned(int lock_fd) {
  std::string text(kStageSignature.size() + 1, '\0');
  const ssize_t got = ::pread(lock_fd, text.data(), text.size(), 0);
  return got == static_cast<ssize_t>(kStageSignature.size()) &&
         text.compare(0, kStageSignature.size(), kStageSignature) == 0;
}

// The lock file of `folder_fd`, locked, when it is a regular file of this
// user's that carries the signature and no live cut holds; else -1.
int TakeSignedLock(int folder_fd) {
  const int lock_fd =
      ::openat(folder_fd, kStageLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (lock_fd < 0) return -1;
  struct stat info;
  if (::fstat(lock_fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      ::flock(lock_fd, LOCK_EX | LOCK_NB) == 0 && IsSigned(lock_fd)) {
    return lock_fd;
  }
  ::close(lock_fd);
  return -1;
}

// Finishes the commit a killed cut marked in `stage_fd`; true when every
// name it lists is resolved.
bool RollForward(int folder_fd, int stage_fd, const GuardedPictures& guarded) {
  const int replaced_fd = OpenReplacedFolder(stage_fd);
  if (replaced_fd < 0) return false;
  bool resolved = true;
  const bool marked = ReadCommitMark(stage_fd, [&](const std::string& name) {
    struct stat info;
    // Gone: moved into place before the cut was killed. Not a file: not
    // the cut's to move.
    if (::fstatat(stage_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      return true;
    }
    // The guards of a cut hold here too: a picture being cut now, or a
    // folder, under the name keeps it, and the staged file is dropped.
    const bool picture = ::fstatat(folder_fd, name.c_str(), &info, 0) == 0 && guarded.Holds(info);
    const bool folder = ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(info.st_mode);
    if (picture || folder) {
      ::unlinkat(stage_fd, name.c_str(), 0);
      return true;
    }
    resolved = MoveIntoPlace(stage_fd, replaced_fd, folder_fd, name) == 0;
    return resolved;
  });
  ::close(replaced_fd);
  return marked && resolved && ::fsync(folder_fd) == 0;
}

// Resolves staging folder `name` of `folder_fd` when it is one that a
// killed cut of this user left.
void RecoverStage(int folder_fd, const std::string& name, const GuardedPictures& guarded) {
  struct stat info;
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return;
  }
  const int stage_fd =
      ::openat(folder_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (stage_fd < 0) return;
  const int lock_fd =
      ::openat(stage_fd, kStageLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (lock_fd < 0) {
    // Killed between making the folder and its lock file, or while removing
    // it after the lock file went: empty, but for an empty ".replaced".
    if (errno == ENOENT && IsStageName(name)) {
      ::unlinkat(stage_fd, kReplacedFolderName, AT_REMOVEDIR);
      ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(stage_fd);
    return;
  }
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(lock_fd, &info) == 0 &&
      S_ISREG(info.st_mode)) {
    if (IsSigned(lock_fd)) {
      const bool committing =
          ::faccessat(stage_fd, kCommitMarkName, F_OK, AT_SYMLINK_NOFOLLOW) == 0;
      // A mark that is not a cut's own leaves the folder as it is.
      if (!committing || RollForward(folder_fd, stage_fd, guarded)) {
        RemoveStage(folder_fd, name, stage_fd);
      }
    } else if (info.st_size == 0 && IsStageName(name) && HoldsOnly(stage_fd, kStageLockName)) {
      // Killed between making the lock file and signing it.
      ::unlinkat(stage_fd, kStageLockName, 0);
      ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
    }
  }
  ::close(lock_fd);
  ::close(stage_fd);
}

}  // namespace

int MoveIntoPlace(int stage_fd, int replaced_fd, int folder_fd, const std::string& name) {
  const char* file = name.c_str();
  struct stat info;
  bool replaces = false;
  if (::fstatat(folder_fd, file, &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (::renameat(folder_fd, file, replaced_fd, file) != 0) return errno;
    replaces = true;
  } else if (errno != ENOENT) {
    return errno;
  }
  if (::renameat(stage_fd, file, folder_fd, file) != 0) {
    const int error = errno;
    if (replaces) ::renameat(replaced_fd, file, folder_fd, file);
    return error;
  }
  return 0;
}

int PutBack(int stage_fd, int replaced_fd, int folder_fd, const std::string& name) {
  const char* file = name.c_str();
  // The staged file goes back first: were the cut killed between the two
  // renames, its mark would still find every file it lists, and finish the
  // commit whole.
  if (::renameat(folder_fd, file, stage_fd, file) != 0 && errno != ENOENT) return errno;
  return RestoreReplaced(replaced_fd, folder_fd, name);
}

int RestoreReplaced(int replaced_fd, int folder_fd, const std::string& name) {
  const char* file = name.c_str();
  if (::renameat(replaced_fd, file, folder_fd, file) != 0 && errno != ENOENT) return errno;
  return 0;
}

int OpenReplacedFolder(int stage_fd) {
  if (::mkdirat(stage_fd, kReplacedFolderName, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(stage_fd, kReplacedFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void RemoveStage(int folder_fd, const std::string& name, int stage_fd) {
  const int replaced_fd =
      ::openat(stage_fd, kReplacedFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (replaced_fd >= 0) {
    RemoveFiles(replaced_fd, true);
    ::close(replaced_fd);
    ::unlinkat(stage_fd, kReplacedFolderName, AT_REMOVEDIR);
  }
  // The mark goes first, so that a folder left half-removed is never taken
  // for one still committing, and the lock file last, so that the next cut
  // still knows it for a cut's and removes the rest.
  ::unlinkat(stage_fd, kCommitMarkName, 0);
  RemoveFiles(stage_fd, false, kStageLockName);
  ::unlinkat(stage_fd, kStageLockName, 0);
  ::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR);
}

void RecoverAbandonedStages(int folder_fd, const GuardedPictures& guarded) {
  std::vector<std::string> stages;
  bool lock_file = false;
  ForEachEntry(folder_fd, [&](const std::string& name) {
    if (name.starts_with(kStagePrefix)) stages.push_back(name);
    lock_file = lock_file || name == kStageLockName;
  });
  for (const std::string& name : stages) RecoverStage(folder_fd, name, guarded);
  // A new folder's cut killed between renaming its staging folder into
  // place and removing the lock file from it.
  if (lock_file) {
    const int lock_fd = TakeSignedLock(folder_fd);
    if (lock_fd >= 0) {
      ::unlinkat(folder_fd, kStageLockName, 0);
      ::close(lock_fd);
    }
  }
}

}  // namespace tilvex
