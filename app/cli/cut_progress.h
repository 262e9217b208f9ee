// What tilvex-cut shows while a cut goes: a one-line progress bar on a
// terminal.
#ifndef TILVEX_APP_CLI_CUT_PROGRESS_H_
#define TILVEX_APP_CLI_CUT_PROGRESS_H_

#include <string>

#include "tiling/cut_job.h"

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

}  // namespace tilvex

#endif  // TILVEX_APP_CLI_CUT_PROGRESS_H_
