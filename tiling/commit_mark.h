// The mark a commit leaves in its staging folder while it moves files into
// the output folder: a list of the names the commit moves, in order. A cut
// killed during its commit is finished by the next one from this list alone,
// so a name that is not on it is never moved, and only names of the shape a
// cut writes are ever on it.
//
// The mark is written to a temporary name, synced and renamed into place,
// then the staging folder is synced: once it exists it is complete and on
// disk, before the first file is moved.
#ifndef TILVEX_TILING_COMMIT_MARK_H_
#define TILVEX_TILING_COMMIT_MARK_H_

#include <functional>
#include <string>

namespace tilvex {

inline constexpr char kCommitMarkName[] = ".commit";

using NameVisitor = std::function<void(const std::string& name)>;

// Writes the mark into the staging folder open as `stage_fd` with the names
// `for_each_name` gives (it calls its argument once for each); 0, or the
// system's error number.
int WriteCommitMark(int stage_fd, const std::function<void(const NameVisitor&)>& for_each_name);

// Calls `visit` with each name of the mark in `stage_fd`, in order, until it
// returns false. False when there is no mark, or it is not one a cut wrote:
// a name that no cut writes is never visited.
bool ReadCommitMark(int stage_fd, const std::function<bool(const std::string& name)>& visit);

}  // namespace tilvex

#endif  // TILVEX_TILING_COMMIT_MARK_H_
