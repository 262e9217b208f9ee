#include "tiling/cut_stage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <random>
#include <thread>

#include "picture/error.h"
#include "picture/file_io.h"
#include "tiling/commit_hook.h"
#include "tiling/commit_mark.h"
#include "tiling/stage_folder.h"

namespace tilvex {

namespace {

CommitHook& Hook() {
  static CommitHook hook;
  return hook;
}

void Step(CommitStep step, std::int64_t index = -1) {
  if (Hook()) Hook()(step, index);
}

// How often a cut looks again whether another cut still holds the folder.
constexpr auto kLockPoll = std::chrono::milliseconds(20);

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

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

// Whether `path` still names the folder open as `fd`: a folder moved or
// replaced meanwhile would take the commit somewhere the user no longer
// looks for it.
bool StillAt(int fd, const std::string& path) {
  struct stat open_folder, named;
  return ::fstat(fd, &open_folder) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open_folder.st_dev == named.st_dev && open_folder.st_ino == named.st_ino;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

void SetCommitHook(CommitHook hook) { Hook() = std::move(hook); }

bool CutStage::FolderLock::Take(int fd, const StopRequest& stop) {
  if (fd_ == fd) return true;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    if (errno == EINTR) continue;
    // A file system that cannot lock folders (some network ones) leaves
    // commits unordered there, as every other program's writes are.
    if (errno != EWOULDBLOCK) return true;
    if (stop.Requested()) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
}

void CutStage::FolderLock::Give() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
  fd_ = -1;
}

CutStage::CutStage(const CutPlan& plan, const StopRequest& stop)
    : plan_(plan), stop_(stop), guarded_(plan.Guarded()) {
  const CutSettings& settings = plan.Settings();
  path_ = settings.output_folder;
  while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
  leaf_ = path_.substr(path_.find_last_of('/') + 1);
  // A committed folder under a staging folder's name could be taken for one
  // that a killed cut left, and removed.
  if (leaf_.starts_with(kStagePrefix)) Fail(Fault::kFolderNameReserved, {.file = path_});
  // Each folder is opened once and everything after goes through its
  // descriptor, so that a folder swapped for a link meanwhile is never
  // written through.
  folder_fd_ = ::open(settings.output_folder.c_str(), kOpenFolder);
  if (folder_fd_ < 0) {
    // A folder that takes no file (read-only, missing) fails as the cut's
    // first file would.
    const int error = errno;
    if (error != ENOENT || !settings.create_folder) FailFirstFile(error);
    if (leaf_.empty() || leaf_ == "." || leaf_ == "..") {
      // No name to rename into place: the folder is made now.
      if (const int made = made_.Make(path_)) FailFirstFile(made);
      folder_fd_ = ::open(settings.output_folder.c_str(), kOpenFolder);
      if (folder_fd_ < 0) FailFirstFile(errno);
    } else {
      std::string parent = FolderOfFile(path_);
      if (parent.size() > 1) parent.pop_back();
      if (const int made = made_.Make(parent)) FailFirstFile(made);
      parent_fd_ = ::open(parent.c_str(), kOpenFolder);
      if (parent_fd_ < 0) FailFirstFile(errno);
    }
  }
  try {
    CheckLiesInside(folder_fd_ >= 0 ? folder_fd_ : parent_fd_);
    if (!(folder_fd_ >= 0 ? StageInside() : StageBeside())) return;
  } catch (...) {
    Discard();
    folder_lock_.Give();
    parent_lock_.Give();
    CloseIfOpen(folder_fd_);
    CloseIfOpen(parent_fd_);
    throw;
  }
  Step(CommitStep::kStaged);
}

CutStage::~CutStage() {
  Discard();
  folder_lock_.Give();
  parent_lock_.Give();
  CloseIfOpen(folder_fd_);
  CloseIfOpen(parent_fd_);
}

void CutStage::CheckLiesInside(int fd) const {
  const CutSettings& settings = plan_.Settings();
  if (settings.must_lie_inside.empty()) return;
  std::string outer = ResolvedFolder(settings.must_lie_inside);
  if (outer.back() != '/') outer += '/';
  if (!(PathOf(fd) + "/").starts_with(outer)) {
    Fail(Fault::kFolderOutside,
         {.file = settings.output_folder, .other = settings.must_lie_inside});
  }
}

void CutStage::FailFirstFile(int error) const {
  FailCreate(OutputFolder() + plan_.FirstName(), error);
}

bool CutStage::StageInside() {
  if (!folder_lock_.Take(folder_fd_, stop_)) return false;
  // What killed cuts left is resolved before the folder is checked, so
  // that the check sees the folder as this cut's commit will find it.
  RecoverAbandonedStages(folder_fd_, guarded_);
  plan_.CheckOutputFolder(folder_fd_, guarded_);
  MakeStageFolder(folder_fd_, false);
  folder_lock_.Give();
  return true;
}

bool CutStage::StageBeside() {
  if (!parent_lock_.Take(parent_fd_, stop_)) return false;
  // What a killed cut left beside a new folder is never half of anything (it
  // was renamed into place whole, or not at all): clearing a folder once per
  // batch is enough.
  const std::shared_ptr<CutBatch>& batch = plan_.Settings().batch;
  if (batch == nullptr || batch->FirstNewFolderIn(parent_fd_)) {
    RecoverAbandonedStages(parent_fd_, guarded_);
  }
  struct stat info;
  if (::fstatat(parent_fd_, leaf_.c_str(), &info, 0) == 0 || errno != ENOENT) {
    // Made meanwhile: a cut into an existing folder.
    parent_lock_.Give();
    folder_fd_ = ::openat(parent_fd_, leaf_.c_str(), kOpenFolder);
    if (folder_fd_ < 0) FailFirstFile(errno);
    CloseIfOpen(parent_fd_);
    CheckLiesInside(folder_fd_);
    return StageInside();
  }
  MakeStageFolder(parent_fd_, true);
  parent_lock_.Give();
  return true;
}

void CutStage::MakeStageFolder(int parent_fd, bool whole) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  // A folder made whole gets the mode a folder made here would have; one
  // inside the output folder is this cut's alone.
  const mode_t mode = whole ? 0777 : 0700;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string name = kStagePrefix;
    for (int i = 0; i < kStageNameLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    error = ::mkdirat(parent_fd, name.c_str(), mode) == 0 ? 0 : errno;
    if (error == 0) stage_name_ = name;
  }
  if (error != 0) FailFirstFile(error);
  stage_parent_fd_ = parent_fd;
  stage_fd_ = ::openat(parent_fd, stage_name_.c_str(), kOpenFolder | O_NOFOLLOW);
  if (stage_fd_ >= 0) {
    lock_fd_ = ::openat(stage_fd_, kStageLockName,
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  // The lock is taken before the signature is written, so that no other
  // cut ever finds the signature of a folder whose lock is free while this
  // cut lives.
  error = lock_fd_ < 0 || ::flock(lock_fd_, LOCK_EX) != 0 ? errno : 0;
  if (error == 0) {
    error =
        WriteAll(lock_fd_, ByteSpan(reinterpret_cast<const std::uint8_t*>(kStageSignature.data()),
                                    kStageSignature.size()));
  }
  if (error != 0) {
    if (stage_fd_ >= 0) {
      RemoveStage(parent_fd, stage_name_, stage_fd_);
    } else {
      ::unlinkat(parent_fd, stage_name_.c_str(), AT_REMOVEDIR);
    }
    Release();
    FailFirstFile(error);
  }
}

void CutStage::Discard() {
  if (stage_fd_ >= 0 && !marked_) RemoveStage(stage_parent_fd_, stage_name_, stage_fd_);
  Release();
}

void CutStage::Release() {
  CloseIfOpen(stage_fd_);
  CloseIfOpen(lock_fd_);
}

int CutStage::Create(const std::string& name) const {
  const int fd =
      ::openat(stage_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) FailCreate(OutputFolder() + name, errno);
  return fd;
}

void CutStage::Write(const std::string& name, ByteSpan bytes) const {
  const int fd = Create(name);
  int error = WriteAll(fd, bytes);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) FailCreate(OutputFolder() + name, error);
}

bool CutStage::Commit(const std::function<void()>& committing) {
  bool told = false;
  auto tell = [&] {
    if (!told && committing) committing();
    told = true;
  };
  if (folder_fd_ < 0) {
    if (!parent_lock_.Take(parent_fd_, stop_)) return false;
    Step(CommitStep::kLocked);
    if (stop_.Requested()) {
      parent_lock_.Give();
      return false;
    }
    if (CommitWholeFolder(tell)) return true;
  }

  if (!folder_lock_.Take(folder_fd_, stop_)) return false;
  Step(CommitStep::kLocked);
  // A cut killed since this one began may have left a commit to finish, and
  // the folder may have changed: both are seen to before anything moves.
  RecoverAbandonedStages(folder_fd_, guarded_);
  plan_.CheckOutputFolder(folder_fd_, guarded_);
  if (stop_.Requested()) {
    folder_lock_.Give();
    return false;
  }
  const std::string mark_path = OutputFolder() + stage_name_ + "/" + kCommitMarkName;
  // Every staged file reaches the disk before the mark that lists it: one
  // sync of the file system costs far less than one per file.
  if (::syncfs(stage_fd_) != 0) FailCreate(mark_path, errno);
  // Looked at last before the mark, as the sync can take a while.
  if (!StillAt(folder_fd_, plan_.Settings().output_folder)) {
    folder_lock_.Give();
    Fail(Fault::kFolderMoved, {.file = plan_.Settings().output_folder});
  }
  const int replaced_fd = OpenReplacedFolder(stage_fd_);
  if (replaced_fd < 0) FailCreate(mark_path, errno);
  const int mark_error =
      WriteCommitMark(stage_fd_, [&](const NameVisitor& visit) { plan_.ForEachName(visit); });
  if (mark_error != 0) {
    ::close(replaced_fd);
    FailCreate(mark_path, mark_error);
  }
  marked_ = true;
  tell();
  Step(CommitStep::kMarked);

  std::int64_t moved = 0;
  std::string failed_name;
  int error = 0;
  plan_.ForEachName([&](const std::string& name) {
    if (error != 0) return;
    error = MoveIntoPlace(stage_fd_, replaced_fd, folder_fd_, name);
    if (error != 0) {
      failed_name = name;
      return;
    }
    Step(CommitStep::kMoved, moved);
    ++moved;
  });
  if (error != 0) {
    UndoMoves(moved, failed_name, replaced_fd);
    ::close(replaced_fd);
    FailCreate(OutputFolder() + failed_name, error);
  }
  // Success is reported only once the moves are on disk.
  if (::fsync(folder_fd_) != 0) {
    error = errno;
    UndoMoves(moved, {}, replaced_fd);
    ::close(replaced_fd);
    FailCreate(OutputFolder() + plan_.FirstName(), error);
  }
  ::close(replaced_fd);
  made_.Keep();
  Step(CommitStep::kAllMoved);
  RemoveStage(folder_fd_, stage_name_, stage_fd_);
  Release();
  Step(CommitStep::kCleared);
  folder_lock_.Give();
  return true;
}

bool CutStage::CommitWholeFolder(const std::function<void()>& committing) {
  struct stat info;
  if (::fstatat(parent_fd_, leaf_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (::syncfs(stage_fd_) != 0) FailFirstFile(errno);
    if (const std::string parent = FolderOfFile(path_); !StillAt(parent_fd_, parent)) {
      parent_lock_.Give();
      Fail(Fault::kFolderMoved, {.file = parent});
    }
    committing();
    Step(CommitStep::kMarked);
    // Under the parent's lock no other cut makes the folder; another
    // program still may, and then the rename must not go over it.
    const char* stage = stage_name_.c_str();
    const char* leaf = leaf_.c_str();
    if (::renameat2(parent_fd_, stage, parent_fd_, leaf, RENAME_NOREPLACE) == 0) {
      if (::fsync(parent_fd_) != 0) {
        const int error = errno;
        ::renameat(parent_fd_, leaf, parent_fd_, stage);
        FailFirstFile(error);
      }
      made_.Keep();
      Step(CommitStep::kAllMoved);
      // The staging folder is the output folder now; its lock file goes.
      ::unlinkat(stage_fd_, kStageLockName, 0);
      Release();
      Step(CommitStep::kCleared);
      parent_lock_.Give();
      return true;
    }
    if (errno == EINVAL) {
      // A file system that cannot rename without replacing (some network
      // and user-space ones): the folder is made, never taken over, and
      // filled file by file.
      if (const int made = made_.Make(path_)) FailFirstFile(made);
    } else if (errno != EEXIST && errno != ENOTEMPTY) {
      FailFirstFile(errno);
    }
  }
  MoveIntoStageInside();
  parent_lock_.Give();
  return false;
}

void CutStage::MoveIntoStageInside() {
  // The folder has come to be since this cut began: its files move into a
  // staging folder inside it, made as a cut into an existing folder makes
  // one, and are committed from there file by file.
  folder_fd_ = ::openat(parent_fd_, leaf_.c_str(), kOpenFolder);
  if (folder_fd_ < 0) FailFirstFile(errno);
  const std::string beside_name = stage_name_;
  const int beside_fd = stage_fd_;
  const int beside_lock_fd = lock_fd_;
  stage_fd_ = lock_fd_ = -1;
  auto drop_beside = [&] {
    RemoveStage(parent_fd_, beside_name, beside_fd);
    ::close(beside_fd);
    ::close(beside_lock_fd);
  };
  int error = 0;
  try {
    CheckLiesInside(folder_fd_);
    if (!folder_lock_.Take(folder_fd_, stop_)) error = EINTR;
    if (error == 0) {
      RecoverAbandonedStages(folder_fd_, guarded_);
      plan_.CheckOutputFolder(folder_fd_, guarded_);
      MakeStageFolder(folder_fd_, false);
      plan_.ForEachName([&](const std::string& name) {
        if (error == 0 && ::renameat(beside_fd, name.c_str(), stage_fd_, name.c_str()) != 0)
          error = errno;
      });
    }
  } catch (...) {
    drop_beside();
    throw;
  }
  drop_beside();
  if (error != 0) FailFirstFile(error);
}

void CutStage::UndoMoves(std::int64_t moved, const std::string& failed_name, int replaced_fd) {
  std::int64_t index = 0;
  bool undone = true;
  plan_.ForEachName([&](const std::string& name) {
    if (index >= moved) return;
    Step(CommitStep::kPutBack, index++);
    undone = PutBack(stage_fd_, replaced_fd, folder_fd_, name) == 0 && undone;
  });
  // The move that failed may have left its replaced file aside.
  if (!failed_name.empty()) {
    undone = RestoreReplaced(replaced_fd, folder_fd_, failed_name) == 0 && undone;
  }
  // Once every file is back the mark goes, and the staging folder with it;
  // a file that could not be put back leaves the mark, and the next cut into
  // the folder finishes this commit instead: every staged file is still in
  // the staging folder or in place.
  if (undone && ::unlinkat(stage_fd_, kCommitMarkName, 0) == 0) {
    ::fsync(folder_fd_);
    marked_ = false;
  }
}

}  // namespace tilvex
