// One cut job, run at once: what most tests of the cut need.
#ifndef TILVEX_TESTS_CUT_SUPPORT_H_
#define TILVEX_TESTS_CUT_SUPPORT_H_

#include "tiling/cut_job.h"

namespace tilvex {

// The same as CutJob(settings).Run(picture, observer).
CutSummary RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer);
// The same as CutJob(settings).RunFrom(source, observer).
CutSummary RunCutFrom(TileSource& source, const CutSettings& settings, CutObserver* observer);

}  // namespace tilvex

#endif  // TILVEX_TESTS_CUT_SUPPORT_H_
