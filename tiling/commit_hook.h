// Points in a cut's commit where a test can step in: pause the process, kill
// it, or change the folder, to see what each step leaves and what the next
// cut makes of it. Nothing in the programs sets a hook.
#ifndef TILVEX_TILING_COMMIT_HOOK_H_
#define TILVEX_TILING_COMMIT_HOOK_H_

#include <cstdint>
#include <functional>

namespace tilvex {

enum class CommitStep {
  kStaged,    // the cut's staging folder is made and the folder lock given up
  kLocked,    // the commit holds the folder lock; nothing is marked yet
  kMarked,    // the mark with the names is on disk; nothing is moved yet
  kMoved,     // the file of the given index has been moved into place
  kAllMoved,  // every file is in place and on disk; the staging folder stays
  kCleared,   // the staging folder is gone; the folder lock is still held
  kPutBack,   // a failed commit is about to put back the file of the index
};

// Called at every step with the index of the file moved (kMoved) or put
// back (kPutBack), or -1.
using CommitHook = std::function<void(CommitStep step, std::int64_t index)>;

// Sets the hook of this process (none: an empty function).
void SetCommitHook(CommitHook hook);

}  // namespace tilvex

#endif  // TILVEX_TILING_COMMIT_HOOK_H_
