// Where a cut writes its files before they count, and the commit that makes
// them count together: a staging folder of its own inside the output folder
// (tiling/stage_folder.h). Only when every file is written are they moved to
// their names in the output folder; a cut that fails or is stopped removes
// the staging folder, and the output folder is as it was.
//
// A cut holds the output folder's lock while it clears what killed cuts
// left, checks the folder and makes its staging folder, and again for its
// whole commit; it cuts (the long part) without it. Two cuts into one folder
// so commit one after the other, and the folder ends with the later one
// whole, as if they had run one after the other.
//
// The commit is made durable in the order a crash needs: the staged files
// reach the disk before the mark that lists them, the mark before the first
// file is moved, and the moves before the commit returns. A move that fails
// undoes the moves before it, the replaced files going back to their names.
// A cut killed during its commit is finished by the next cut into the
// folder, from its mark alone.
#ifndef TILVEX_TILING_CUT_STAGE_H_
#define TILVEX_TILING_CUT_STAGE_H_

#include <functional>
#include <string>

#include "picture/picture.h"
#include "tiling/cut_plan.h"
#include "tiling/work_pool.h"

namespace tilvex {

class CutStage {
 public:
  // Opens the plan's output folder (which must exist) and, under its lock,
  // clears what killed cuts left there, checks that the plan's names can be
  // written there, and makes the staging folder. Waits while another cut
  // holds the lock, unless `stop` is set meanwhile: then Made() is false.
  //
  // Fails with "Cannot create file" naming the plan's first file when the
  // folder takes no file; when `must_lie_inside` is set and the folder, its
  // links resolved, lies elsewhere, fails saying so. The folder is opened
  // once: a folder swapped for a link meanwhile is never written through.
  CutStage(const CutPlan& plan, const StopRequest& stop);
  // Removes the staging folder and what it holds, unless committed.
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

  // Moves every file the plan names to its name in the output folder,
  // replacing what stood there, and removes the staging folder. Waits while
  // another cut holds the folder's lock; false, with nothing moved, when a
  // stop came first. `committing` is called at the point from which the
  // commit no longer stops. Fails with "Cannot create file" naming the file
  // that could not be moved, the output folder then as it was.
  bool Commit(const std::function<void()>& committing);

  const std::string& OutputFolder() const { return plan_.Settings().output_folder; }

 private:
  // Takes the output folder's lock, waiting while another cut holds it;
  // false when the stop request came first.
  bool LockFolder();
  void UnlockFolder();
  void MakeStageFolder();
  // Undoes the moves of the first `moved` names and drops the mark.
  void UndoMoves(std::int64_t moved, int replaced_fd);
  // Removes the staging folder unless it is committed or marked.
  void Discard();
  // Closes the staging folder and gives up its lock, leaving it as it is.
  void Release();

  const CutPlan& plan_;
  const StopRequest& stop_;
  const FileIds guarded_;
  std::string stage_name_;
  int folder_fd_ = -1;
  int stage_fd_ = -1;
  int lock_fd_ = -1;
  bool folder_locked_ = false;
  // The mark is written: the staging folder is left to the next cut unless
  // the commit is undone or done.
  bool marked_ = false;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_STAGE_H_
