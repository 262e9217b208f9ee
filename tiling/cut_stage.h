// Where a cut writes its files before they count: a hidden folder of its
// own inside the output folder, held by a lock for as long as the cut runs.
// Only when every file is written are they moved to their names in the
// output folder; a cut that fails or is stopped removes the folder, and the
// output folder is as it was.
//
// A run killed before its commit leaves its staging folder behind, with a
// lock nobody holds any more: the next cut into the same folder removes it.
// A run killed during its commit leaves a mark saying so: the next cut
// finishes that commit first, so that the folder never keeps half of a cut.
// Staging folders are recognised by their name, the signature in their lock
// file and the lock itself (an advisory lock works across process
// namespaces and hosts where a process id would not), and nothing else is
// ever removed.
#ifndef TILVEX_TILING_CUT_STAGE_H_
#define TILVEX_TILING_CUT_STAGE_H_

#include <functional>
#include <string>

#include "picture/picture.h"

namespace tilvex {

class CutStage {
 public:
  // Makes the staging folder inside `output_folder` (which ends in "/"),
  // after clearing what killed runs left there. When the folder takes no
  // file, fails with "Cannot create file" naming `first_name` in it; when
  // `must_lie_inside` is set and the folder, its links resolved, lies
  // elsewhere, fails saying so. The folder is opened once: a folder
  // swapped for a link meanwhile is never written through.
  CutStage(std::string output_folder, const std::string& first_name,
           const std::string& must_lie_inside = {});
  // Removes the staging folder and what it holds, unless committed.
  ~CutStage();
  CutStage(const CutStage&) = delete;
  CutStage& operator=(const CutStage&) = delete;

  // Writes a new file `name` into the staging folder. Fails with
  // "Cannot create file "%s". %s" naming the file in the output folder.
  void Write(const std::string& name, ByteSpan bytes) const;
  // Opens a new file `name` of the staging folder for writing; the caller
  // closes the descriptor.
  int Create(const std::string& name) const;
  // Moves the staged files named by `for_each_name` (which calls its
  // argument with every name, in order) to their names in the output
  // folder, replacing what stood there, and removes the staging folder.
  using NameVisitor = std::function<void(const std::string&)>;
  void Commit(const std::function<void(const NameVisitor&)>& for_each_name);

  const std::string& OutputFolder() const { return output_folder_; }
  // The staging folder's path, ending in "/".
  const std::string& Folder() const { return folder_; }

 private:
  void Discard();
  // The staging folder's own name, without "/".
  std::string FolderName() const;
  // Closes the folder and gives up its lock, leaving it as it is.
  void Let();

  std::string output_folder_;
  std::string folder_;
  int parent_fd_ = -1;
  int folder_fd_ = -1;
  int lock_fd_ = -1;
  bool committing_ = false;
};

// Removes from `output_folder` the staging folders of cuts that were killed,
// finishing those killed during their commit; skips every folder whose
// lock another run holds. Nothing else in the folder is touched.
void ClearAbandonedStages(const std::string& output_folder);

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_STAGE_H_
