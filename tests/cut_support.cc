/*
 * Each call runs a temporary job that ends with the return statement, so no job outlives its call.
 */
#include "tests/cut_support.h"

namespace tilvex {

CutSummary RunCut(Picture& picture, const CutSettings& settings, CutObserver* observer) {
  return CutJob(settings).Run(picture, observer);
}

CutSummary RunCutFrom(TileSource& source, const CutSettings& settings, CutObserver* observer) {
  return CutJob(settings).RunFrom(source, observer);
}

}  // namespace tilvex
