// The English text of every fault, made here and nowhere else, so that each
// fault is worded once: a reader passes the fault and its values and never
// spells a message. The window renders the same faults in Russian.
#ifndef TILVEX_PICTURE_MESSAGES_H_
#define TILVEX_PICTURE_MESSAGES_H_

#include <string>

#include "picture/error.h"

namespace tilvex {

// The fault's English text with its values, as what() of an Error gives
// it: "picture too large: 6727 x 65351 (limit: 268435456 pixels)".
std::string EnglishMessage(Fault fault, const FaultValues& values = {});

// What a libjpeg message code (Fault::kJpegError) means to the person whose
// file it refuses; kOther for the codes that have no meaning of their own
// here, which are told by their number and the library's sentence.
enum class JpegTrouble {
  kOther,
  kTooLarge,
  kEmpty,
  kCutShort,
  kNotJpeg,
  kNoImage,
  kUnsupportedCoding,
  kUnsupportedPrecision,
  kUnknownMarker,
  kNoHeight,
  kMarkersOutOfOrder,
  kSegmentEndsEarly,
  kCorruptData,
  kDataLost,
  kOutOfMemory,
};
JpegTrouble JpegTroubleOf(int code);
// The largest side libjpeg takes, the limit kTooLarge names.
int JpegMaxSide();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_MESSAGES_H_
