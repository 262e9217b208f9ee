/*
 * Draws the progress bar over itself on one line of standard error, and remembers whether that
 * line is open so that it is ended just once.
 */
#include "app/cli/cut_progress.h"

#include <cstdio>

namespace tilvex {

void ProgressBar::Started(int tile_count) {
  total_ = tile_count;
  Draw(0);
}

void ProgressBar::TileDone(int tiles_done) {
  // The long long product cannot overflow an int; a total of 0 counts as 100%.
  const int percent = total_ > 0 ? static_cast<int>(100LL * tiles_done / total_) : 100;
  if (percent != last_percent_ || tiles_done == total_) Draw(tiles_done);
}

void ProgressBar::EndLine() {
  if (line_open_) std::fputs("\n", stderr);
  line_open_ = false;
}

void ProgressBar::Draw(int done) {
  if (!enabled_) return;
  constexpr int kWidth = 30;
  const int percent = total_ > 0 ? static_cast<int>(100LL * done / total_) : 100;
  last_percent_ = percent;
  // Rounds down: 50% fills 15 of the 30 places, 99% fills 29.
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const std::string lead = label_.empty() ? std::string() : label_ + "  ";
  std::fprintf(stderr, "\r%s[%s] %3d%%  %d/%d tiles", lead.c_str(), bar.c_str(), percent, done,
               total_);
  line_open_ = true;
  std::fflush(stderr);
}

}  // namespace tilvex
