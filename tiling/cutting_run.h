// The cutting run: the picture drawn once, every tile written as BMP, JPEG
// and (for a GIF) animated GIF, and the mosaic pages at the end. The desktop
// program and the command-line cutter are two thin drivers of this run.
#ifndef TILVEX_TILING_CUTTING_RUN_H_
#define TILVEX_TILING_CUTTING_RUN_H_

#include <string>

namespace tilvex {

class Picture;
class TileSource;

// The inputs of one run, taken once when it starts.
struct CutSettings {
  int tile_height = 32;
  int tile_width = 40;
  std::string output_folder;  // ends in "/"
  bool save_bmp = true;
  bool save_jpg = true;
  bool gif_mode = false;
  std::string source_path;  // the picture file, read again in GIF mode
};

// Told of the run's progress, on the thread that runs it.
class CutObserver {
 public:
  virtual ~CutObserver() = default;
  virtual void Started(int /*tile_count*/) {}
  virtual void TileDone(int /*tiles_done*/) {}
  virtual void SavingPages() {}
  virtual void Finished() {}
};

// The output folder for a folder text: unchanged when it ends in "/", else
// with "/" appended ("\" is an ordinary character of a folder's name here).
std::string OutputFolderFor(const std::string& folder);
// The folder part of a file path, up to and including its last "/".
std::string FolderOfFile(const std::string& path);

// Runs the cut of `picture` (the loaded source, drawn once) with validated
// tile sizes. Fails with the message of the first error; files written so
// far remain and no page is written then.
// The tiles are written on every core; they are reported in grid order.
void RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer);

// The same run over a source read band by band.
void RunCutFrom(TileSource& source, const CutSettings& settings, CutObserver* observer);

}  // namespace tilvex

#endif  // TILVEX_TILING_CUTTING_RUN_H_
