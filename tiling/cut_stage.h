// Where a cut writes its files before they count, and the commit that makes
// them count together. Only when every file is written are they moved into
// the output folder; a cut that fails or is stopped removes what it staged,
// and the output folder is as it was (tiling/stage_folder.h says what a
// staging folder is).
//
// Into a folder that exists, a cut stages in a hidden folder inside it and
// commits file by file. It holds the output folder's lock while it clears
// what killed cuts left, checks the folder and makes its staging folder,
// and again for its whole commit; it cuts (the long part) without it. Two
// cuts into one folder so commit one after the other, and the folder ends
// with the later one whole, as if they had run one after the other. The
// commit is made durable in the order a crash needs: the staged files reach
// the disk before the mark that lists them, the mark before the first file
// is moved, and the moves before the commit returns. A move that fails
// undoes the moves before it, the replaced files going back to their names.
// A cut killed during its commit is finished by the next cut into the
// folder, from its mark alone.
//
// A folder that does not exist yet is made whole beside its place, as a
// staging folder of its parent, and committed by one rename under the
// parent's lock: every file appears at once, and a kill at any moment
// leaves either no folder or the whole of it (with at most the lock file,
// which the next cut into it removes). Should another program make the
// folder meanwhile, the files join it as a cut into an existing folder.
#ifndef TILVEX_TILING_CUT_STAGE_H_
#define TILVEX_TILING_CUT_STAGE_H_

#include <functional>
#include <string>

#include "picture/picture.h"
#include "tiling/cut_plan.h"
#include "tiling/made_folders.h"
#include "tiling/stop_request.h"

namespace tilvex {

class CutStage {
 public:
  // Opens the plan's output folder (or, when it is missing and the plan
  // may make it, its parent, making the folders above it) and, under its
  // lock, clears what killed cuts left there, checks that the plan's names
  // can be written there, and makes the staging folder. Waits while another
  // cut holds the lock, unless `stop` is set meanwhile: then Made() is false.
  //
  // Fails with "Cannot create file" naming the plan's first file when the
  // folder takes no file; when the plan's folder must lie inside another and
  // lies elsewhere once links are resolved, fails saying so. Each folder is
  // opened once: a folder swapped for a link meanwhile is never written
  // through.
  CutStage(const CutPlan& plan, const StopRequest& stop);
  // Removes the staging folder and what it holds, and the folders made for
  // the cut, unless committed.
  ~CutStage();
  CutStage(const CutStage&) = delete;
  CutStage& operator=(const CutStage&) = delete;

  // False when a stop came while waiting for another cut's commit.
  bool Made() const { return stage_fd_ >= 0; }

  // Writes a new file `name` into the staging folder. Fails with
  // "Cannot create file "%s". %s" naming the file in the output folder.
  void Write(const std::string& name, ByteSpan bytes) const;
  // Opens a new file `name` of the staging folder for writing; the caller
  // closes the descriptor.
  int Create(const std::string& name) const;

  // Makes every file the plan names count in the output folder, replacing
  // what stood there under those names, and removes the staging folder.
  // Waits while another cut holds the folder's lock; false, with nothing
  // moved, when a stop came first. `committing` is called at the point from
  // which the commit no longer stops. Fails with "Cannot create file" naming
  // the file that could not be moved, the output folder then as it was.
  bool Commit(const std::function<void()>& committing);

  const std::string& OutputFolder() const { return plan_.Settings().output_folder; }

 private:
  // The lock of one open folder (flock on its descriptor), waited for while
  // another cut holds it.
  class FolderLock {
   public:
    ~FolderLock() { Give(); }
    // False when `stop` came first.
    bool Take(int fd, const StopRequest& stop);
    void Give();

   private:
    int fd_ = -1;
  };

  [[noreturn]] void FailFirstFile(int error) const;
  // Fails when the folder open as `fd` does not lie inside the folder the
  // settings keep the cut in (a batch's output folder).
  void CheckLiesInside(int fd) const;
  // Stages in a hidden folder inside the existing output folder.
  bool StageInside();
  // Stages the whole output folder in a hidden folder of its parent.
  bool StageBeside();
  // Makes a staging folder in `parent_fd`; `whole` when it is to become
  // the output folder.
  void MakeStageFolder(int parent_fd, bool whole);
  // The new folder's commit: one rename, unless the folder has come to be
  // meanwhile; then its files move into a staging folder inside it, and
  // false says the commit goes on file by file.
  bool CommitWholeFolder(const std::function<void()>& committing);
  void MoveIntoStageInside();
  // Undoes the moves of the first `moved` names and drops the mark.
  void UndoMoves(std::int64_t moved, const std::string& failed_name, int replaced_fd);
  // Removes the staging folder unless it is committed or marked.
  void Discard();
  // Closes the staging folder and gives up its lock, leaving it as it is.
  void Release();

  const CutPlan& plan_;
  const StopRequest& stop_;
  const GuardedPictures guarded_;
  MadeFolders made_;
  // The output folder, or -1 while it is staged whole beside its place.
  int folder_fd_ = -1;
  FolderLock folder_lock_;
  // The output folder's path without its closing "/".
  std::string path_;
  // The folder that holds the output folder, when that is staged whole, and
  // the output folder's name in it.
  int parent_fd_ = -1;
  std::string leaf_;
  FolderLock parent_lock_;
  // The staging folder, in the output folder or in its parent.
  std::string stage_name_;
  int stage_parent_fd_ = -1;
  int stage_fd_ = -1;
  int lock_fd_ = -1;
  // The mark is written: the staging folder is left to the next cut unless
  // the commit is undone or done.
  bool marked_ = false;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_STAGE_H_
