// Where tilvex-cut puts each picture's tiles when it cuts several pictures
// in one call: a folder of its own, named after the picture, inside the
// output folder.
#ifndef TILVEX_APP_CLI_BATCH_FOLDERS_H_
#define TILVEX_APP_CLI_BATCH_FOLDERS_H_

#include <string>
#include <vector>

namespace tilvex {

// The output folder (ending in "/") of every picture in `pictures` (full
// paths): `output`, or the picture's own folder when `output` is empty, and
// in it a folder named after the picture: its name without the extension,
// or its whole name when that leaves nothing but dots ("..png"), or
// "picture" when the whole name is dots too. A name is never "." or "..",
// so the folder lies inside. Pictures whose folders would share a name,
// whatever the case of its letters (for file systems that ignore it), or
// take the name of a file that stands there, get "-2", "-3" and so on.
std::vector<std::string> BatchOutputFolders(const std::vector<std::string>& pictures,
                                            const std::string& output);

}  // namespace tilvex

#endif  // TILVEX_APP_CLI_BATCH_FOLDERS_H_
