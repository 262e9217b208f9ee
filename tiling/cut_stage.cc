#include "tiling/cut_stage.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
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

void SetCommitHook(CommitHook hook) { Hook() = std::move(hook); }

CutStage::CutStage(const CutPlan& plan, const StopRequest& stop)
    : plan_(plan), stop_(stop), guarded_(plan.GuardedFiles()) {
  const CutSettings& settings = plan.Settings();
  const std::string& output_folder = settings.output_folder;
  // The output folder is opened once and everything after goes through
  // this descriptor, so that a folder swapped for a link meanwhile is never
  // written through.
  folder_fd_ = ::open(output_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that takes no file (read-only, missing) fails as the cut's
  // first file would.
  if (folder_fd_ < 0) FailCreate(output_folder + plan.FirstName(), errno);
  try {
    if (!settings.must_lie_inside.empty()) {
      std::string outer = ResolvedFolder(settings.must_lie_inside);
      if (outer.back() != '/') outer += '/';
      if (!(PathOf(folder_fd_) + "/").starts_with(outer)) {
        Fail("Folder \"" + output_folder + "\" lies outside the output folder \"" +
             settings.must_lie_inside + "\"");
      }
    }
    if (!LockFolder()) return;
    // What killed cuts left is resolved before the folder is checked, so
    // that the check sees the folder as this cut's commit will find it.
    RecoverAbandonedStages(folder_fd_, guarded_);
    plan_.CheckOutputFolder(folder_fd_, guarded_);
    MakeStageFolder();
    UnlockFolder();
  } catch (...) {
    UnlockFolder();
    ::close(folder_fd_);
    folder_fd_ = -1;
    throw;
  }
  Step(CommitStep::kStaged);
}

CutStage::~CutStage() {
  Discard();
  UnlockFolder();
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

bool CutStage::LockFolder() {
  for (;;) {
    if (::flock(folder_fd_, LOCK_EX | LOCK_NB) == 0) {
      folder_locked_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    // A file system that cannot lock folders (some network ones) leaves
    // commits unordered there, as every other program's writes are.
    if (errno != EWOULDBLOCK) return true;
    if (stop_.Requested()) return false;
    std::this_thread::sleep_for(kLockPoll);
  }
}

void CutStage::UnlockFolder() {
  if (folder_locked_) ::flock(folder_fd_, LOCK_UN);
  folder_locked_ = false;
}

void CutStage::MakeStageFolder() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string& output_folder = OutputFolder();
  std::random_device random;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string name = kStagePrefix;
    for (int i = 0; i < kStageNameLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    error = ::mkdirat(folder_fd_, name.c_str(), 0700) == 0 ? 0 : errno;
    if (error == 0) stage_name_ = name;
  }
  if (error != 0) FailCreate(output_folder + plan_.FirstName(), error);
  stage_fd_ =
      ::openat(folder_fd_, stage_name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
      RemoveStage(folder_fd_, stage_name_, stage_fd_);
    } else {
      ::unlinkat(folder_fd_, stage_name_.c_str(), AT_REMOVEDIR);
    }
    Release();
    FailCreate(output_folder + plan_.FirstName(), error);
  }
}

void CutStage::Discard() {
  if (stage_fd_ >= 0 && !marked_) RemoveStage(folder_fd_, stage_name_, stage_fd_);
  Release();
}

void CutStage::Release() {
  if (stage_fd_ >= 0) ::close(stage_fd_);
  stage_fd_ = -1;
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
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
  if (!LockFolder()) return false;
  Step(CommitStep::kLocked);
  // A cut killed since this one began may have left a commit to finish, and
  // the folder may have changed: both are seen to before anything moves.
  RecoverAbandonedStages(folder_fd_, guarded_);
  plan_.CheckOutputFolder(folder_fd_, guarded_);
  if (stop_.Requested()) {
    UnlockFolder();
    return false;
  }
  const std::string mark_path = OutputFolder() + stage_name_ + "/" + kCommitMarkName;
  // Every staged file reaches the disk before the mark that lists it: one
  // sync of the file system costs far less than one per file.
  if (::syncfs(stage_fd_) != 0) FailCreate(mark_path, errno);
  const int replaced_fd = OpenReplacedFolder(stage_fd_);
  if (replaced_fd < 0) FailCreate(mark_path, errno);
  const int mark_error =
      WriteCommitMark(stage_fd_, [&](const NameVisitor& visit) { plan_.ForEachName(visit); });
  if (mark_error != 0) {
    ::close(replaced_fd);
    FailCreate(mark_path, mark_error);
  }
  marked_ = true;
  if (committing) committing();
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
  // Success is reported only once the moves are on disk.
  if (error == 0 && ::fsync(folder_fd_) != 0) {
    error = errno;
    failed_name = plan_.FirstName();
  }
  if (error != 0) {
    UndoMoves(moved, replaced_fd);
    ::close(replaced_fd);
    FailCreate(OutputFolder() + failed_name, error);
  }
  ::close(replaced_fd);
  Step(CommitStep::kAllMoved);
  RemoveStage(folder_fd_, stage_name_, stage_fd_);
  Release();
  Step(CommitStep::kCleared);
  UnlockFolder();
  return true;
}

void CutStage::UndoMoves(std::int64_t moved, int replaced_fd) {
  std::int64_t index = 0;
  bool undone = true;
  plan_.ForEachName([&](const std::string& name) {
    if (index++ < moved) undone = PutBack(replaced_fd, folder_fd_, name) == 0 && undone;
  });
  // Once every file is back the mark goes, and the staging folder with it;
  // a file that could not be put back leaves the mark, and the next cut into
  // the folder finishes this commit instead.
  if (undone && ::unlinkat(stage_fd_, kCommitMarkName, 0) == 0) {
    ::fsync(folder_fd_);
    marked_ = false;
  }
}

}  // namespace tilvex
