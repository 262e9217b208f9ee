// What makes a folder a cut's staging folder, and the steps on it that a cut
// and the recovery after a killed cut share.
//
// A staging folder is a hidden folder named ".tilvex-cut-" and eight letters
// or digits, whose ".tilvex-cut.lock" file carries a signature and is locked
// (flock) by its cut for as long as that cut runs. A cut into an existing
// folder makes one inside it, writes its files into it, and commits by
// moving them to their names in the output folder; the files they replace
// are moved aside into its ".replaced" folder first, so that a commit that
// fails can put them back. A cut into a new folder makes one beside the
// folder's place and commits by renaming it into that place, then removes
// the lock file from it. All of this happens under the lock of the folder
// committed into (flock on the folder), so two cuts never commit or
// recover there at once.
#ifndef TILVEX_TILING_STAGE_FOLDER_H_
#define TILVEX_TILING_STAGE_FOLDER_H_

#include <string>
#include <string_view>

#include "tiling/cut_plan.h"

namespace tilvex {

inline constexpr char kStagePrefix[] = ".tilvex-cut-";
inline constexpr int kStageNameLetters = 8;
inline constexpr char kStageLockName[] = ".tilvex-cut.lock";
inline constexpr char kReplacedFolderName[] = ".replaced";
// What a staging folder's lock file holds, so that a folder that merely has
// the name is not taken for one.
inline constexpr std::string_view kStageSignature =
    "Tilvex staging folder: the files of a cut in progress\n";

// Moves the staged file `name` from `stage_fd` to the output folder
// `folder_fd`, after moving a file that stands there under that name to
// `replaced_fd`. A folder under the name is never moved: EISDIR. 0, or the
// system's error number, the output folder then as it was.
int MoveIntoPlace(int stage_fd, int replaced_fd, int folder_fd, const std::string& name);
// Undoes MoveIntoPlace: the moved file goes back to `stage_fd`, then the
// file it replaced, if any, back to its name. 0, or the error number.
int PutBack(int stage_fd, int replaced_fd, int folder_fd, const std::string& name);
// Puts the file moved aside under `name`, if any, back to its name: what
// undoes a MoveIntoPlace that failed. 0, or the error number.
int RestoreReplaced(int replaced_fd, int folder_fd, const std::string& name);

// Opens (making it when missing) the ".replaced" folder of a staging folder;
// -1 with errno set when it cannot.
int OpenReplacedFolder(int stage_fd);

// Removes the staging folder `name` of `folder_fd` (open as `stage_fd`):
// everything its ".replaced" folder holds but folders, then its mark, its
// other regular files and its lock file last, then the folders, which stay
// when anything else is in them.
void RemoveStage(int folder_fd, const std::string& name, int stage_fd);

// Resolves the staging folders of `folder_fd` left by cuts that were killed;
// the caller holds the folder's lock. A folder killed before its commit is
// removed, and so is the lock file a new folder's cut killed just after
// its rename left in the folder. One killed during its commit is finished from its mark: every
// name it lists is moved into place, except over a folder or over one of
// `guarded` (the pictures of the cut that runs now), where its file is
// dropped; a name that cannot be moved keeps the folder, mark and lock for a
// later cut. A folder made but killed before it was signed is removed when
// empty. Folders whose lock a live cut holds, folders of another user and
// everything that is not a cut's are left alone.
void RecoverAbandonedStages(int folder_fd, const GuardedPictures& guarded);

}  // namespace tilvex

#endif  // TILVEX_TILING_STAGE_FOLDER_H_
