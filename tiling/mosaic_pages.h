// The HTML pages that put the tiles back together as a mosaic: one for each
// kind of tile file a cut writes. Each line ends in CR LF; a page holds its
// head (a doctype, so that every browser lays it out by the same rules,
// and a style that keeps each grid row on one line with no gap below it),
// one line of image tags per grid row, each tag with the tile's size, and
// its end. However narrow the window, the mosaic holds together: the page
// scrolls instead of wrapping a row.
#ifndef TILVEX_TILING_MOSAIC_PAGES_H_
#define TILVEX_TILING_MOSAIC_PAGES_H_

#include <string>
#include <vector>

#include "tiling/cut_plan.h"

namespace tilvex {

class CutStage;
struct TileGrid;

// Writes the pages into a cut's staging folder a grid row at a time, so
// that no page is ever held whole: a picture of a million rows costs no
// more memory than one of ten.
class MosaicPageWriter {
 public:
  // Starts the pages of `pages`, each showing the tiles of its kind.
  MosaicPageWriter(const CutStage& stage, const std::vector<TileFileKind>& pages);
  ~MosaicPageWriter();
  MosaicPageWriter(const MosaicPageWriter&) = delete;
  MosaicPageWriter& operator=(const MosaicPageWriter&) = delete;

  // Adds the line of grid row `row`, its tiles left to right.
  void AddRow(const TileGrid& grid, int row);
  // Ends the pages and closes their files.
  void Finish();

 private:
  struct Page {
    std::string name;
    std::string extension;  // of the tiles it shows
    int fd = -1;
    std::string buffer;
  };
  void Flush(Page& page);
  void CloseAll();

  const CutStage& stage_;
  std::vector<Page> pages_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_MOSAIC_PAGES_H_
