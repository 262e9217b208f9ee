// The cut job: a plan made once from the picture and the settings, the run
// that writes every tile (BMP, JPEG and, for a GIF, animated GIF) and the
// mosaic pages into a staging folder, the commit that makes them visible
// together, and a summary of what was written. The desktop program and the
// command-line cutter are two thin drivers of this job.
#ifndef TILVEX_TILING_CUT_JOB_H_
#define TILVEX_TILING_CUT_JOB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tiling/cut_plan.h"
#include "tiling/stop_request.h"

namespace tilvex {

class Picture;
class TileSource;
enum class Opacity;

// Told of the job's progress, on the thread that runs it.
class CutObserver {
 public:
  virtual ~CutObserver() = default;
  virtual void Started(int /*tile_count*/) {}
  virtual void TileDone(int /*tiles_done*/) {}
  // Every tile is written; the pages are finished and the files committed.
  virtual void SavingPages() {}
  // The files are being moved into place: from here on the cut no longer
  // stops.
  virtual void Committing() {}
};

// What a cut wrote.
struct CutSummary {
  bool stopped = false;       // stopped on request: nothing was written
  std::string output_folder;  // ends in "/"
  int tile_count = 0;
  std::int64_t tile_files = 0;     // tile files written
  std::vector<std::string> pages;  // page names written, in order
  std::string result_page;         // the page that shows the result; empty if none
};

class CutJob {
 public:
  explicit CutJob(CutSettings settings) : settings_(std::move(settings)) {}

  // Asks the job to stop; it then stops between tiles, rows or frames,
  // removes what it wrote and returns a summary saying so. Safe from any
  // thread and from a signal handler.
  void RequestStop() noexcept { stop_.Request(); }
  const CutSettings& Settings() const { return settings_; }

  // Cuts a loaded picture, drawn once; animated tiles when asked for and
  // the picture is of a kind that animates.
  CutSummary Run(Picture& picture, CutObserver* observer);
  // Cuts a picture file: read band by band where its kind allows, so that
  // a picture far larger than memory still cuts.
  CutSummary RunFile(const std::string& path, CutObserver* observer);
  // Cuts from `source`, a picture that does not animate.
  CutSummary RunFrom(TileSource& source, CutObserver* observer);

 private:
  // PNG and WebP tiles keep the picture's opacity.
  Opacity TileOpacity() const;

  CutSettings settings_;
  StopRequest stop_;
};

}  // namespace tilvex

#endif  // TILVEX_TILING_CUT_JOB_H_
