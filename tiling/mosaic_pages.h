// The HTML pages that put the tiles back together as a mosaic: one for the
// JPEG tiles, one for the BMP tiles and one for the animated GIF tiles.
#ifndef TILVEX_TILING_MOSAIC_PAGES_H_
#define TILVEX_TILING_MOSAIC_PAGES_H_

#include <string>
#include <vector>

namespace tilvex {

inline constexpr char kGifPageName[] = "view_gif.htm";
inline constexpr char kBmpPageName[] = "view_bmp.htm";
inline constexpr char kJpgPageName[] = "view_jpg.htm";

class MosaicPages {
 public:
  // Starts the three pages.
  MosaicPages();

  // Empties the current row's image tags.
  void StartRow() { row_markup_.clear(); }
  // Appends the tile's image tag to the current row.
  void AddTile(const std::string& stem);
  // Adds the current row to the three pages.
  void EndRow();

  // Finishes the pages and writes them into `folder` (ending in "/"): the
  // GIF page in GIF mode, the BMP page when BMP tiles are saved, the JPEG
  // page always.
  void Write(const std::string& folder, bool gif_mode, bool save_bmp);

 private:
  std::vector<std::string> gif_;
  std::vector<std::string> jpg_;
  std::vector<std::string> bmp_;
  std::string row_markup_;
  bool finished_ = false;
};

// Every line followed by CR LF, the last one included.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace tilvex

#endif  // TILVEX_TILING_MOSAIC_PAGES_H_
