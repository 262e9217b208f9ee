// Where tilvex-cut puts each picture's tiles when it cuts several pictures
// in one call: a folder of its own, named after the picture.
#ifndef TILVEX_APP_BATCH_FOLDERS_H_
#define TILVEX_APP_BATCH_FOLDERS_H_

#include <string>
#include <vector>

namespace tilvex {

// The output folder (ending in "/") of every picture in `pictures` (full
// paths): `output` + the picture's name without its extension + "/", with
// `output` the given folder or, when empty, the picture's own folder.
// Pictures that would share a folder get "-2", "-3" and so on after the
// first, so that no picture's tiles are written over another's.
std::vector<std::string> BatchOutputFolders(const std::vector<std::string>& pictures,
                                            const std::string& output);

}  // namespace tilvex

#endif  // TILVEX_APP_BATCH_FOLDERS_H_
