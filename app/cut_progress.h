// What tilvex-cut shows and does while a run goes: a one-line progress bar
// on a terminal, and the output folder made when the run starts writing.
#ifndef TILVEX_APP_CUT_PROGRESS_H_
#define TILVEX_APP_CUT_PROGRESS_H_

#include <string>

#include "tiling/cutting_run.h"

namespace tilvex {

// A one-line progress bar on standard error, redrawn when the percentage
// moves; `label` (say "[2/5] holiday.jpg") leads the line when not empty.
class ProgressBar : public CutObserver {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}

  void SetLabel(std::string label) { label_ = std::move(label); }
  void Started(int tile_count) override;
  void TileDone(int tiles_done) override;
  void SavingPages() override { EndLine(); }
  // Ends the progress line, if one is open, so that a message starts afresh.
  void EndLine();

 private:
  void Draw(int done);

  bool enabled_;
  std::string label_;
  int total_ = 0;
  int last_percent_ = -1;
  bool line_open_ = false;
};

// Creates the output folder when the run starts writing, so that a picture
// that fails to open leaves no empty folder behind; tells `next` the rest.
class FolderCreatingObserver : public CutObserver {
 public:
  FolderCreatingObserver(std::string folder, CutObserver& next)
      : folder_(std::move(folder)), next_(next) {}

  void Started(int tile_count) override;
  void TileDone(int tiles_done) override { next_.TileDone(tiles_done); }
  void SavingPages() override { next_.SavingPages(); }
  void Finished() override { next_.Finished(); }

 private:
  std::string folder_;
  CutObserver& next_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_CUT_PROGRESS_H_
