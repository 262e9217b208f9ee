/*
 * Turns a fault and its values into the English sentence a person reads. An Error builds its text
 * once, on construction, through EnglishMessage, which picks the sentence by fault and fills in
 * the fields that fault uses. libjpeg failures take a longer path: the library's message code is
 * first sorted into a JpegTrouble, whose meaning is printed after the code number, with the
 * library's own sentence as the fallback.
 */
#include "picture/messages.h"

#include <cstdio>
#include <cstring>
// After stdio, which it needs.
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace tilvex {

namespace {

// A byte count as a person reads it: "1.25 GiB", "700 MiB", "512 bytes".
std::string SizeText(std::uint64_t bytes) {
  // Largest unit first, since the loop takes the first one the count reaches. Counts under 1024
  // reach none and are printed as plain bytes, 0 included.
  static constexpr struct {
    std::uint64_t unit;
    const char* name;
  } kUnits[] = {{std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {1024, "KiB"}};
  for (const auto& u : kUnits) {
    if (bytes < u.unit) continue;
    char text[32];
    // 5 << 28 bytes gives 1.25 and stays so; 1 << 30 gives 1.00, which the steps below cut to "1."
    // and then "1". The two decimals are rounded, so 1048575 bytes, one short of a MiB, reads
    // "1024 KiB".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / u.unit);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    // The point stops the stripping of zeros, so 700.00 becomes 700 and not 7; only the point
    // itself is left to drop.
    if (number.back() == '.') number.pop_back();
    return number + " " + u.name;
  }
  return std::to_string(bytes) + " bytes";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The unit brings its own leading space and says whether the limit is on the area (" pixels") or
// on each side (" pixels each way").
std::string TooLarge(const FaultValues& v, const char* unit) {
  return "picture too large: " + std::to_string(v.width) + " x " + std::to_string(v.height) +
         " (limit: " + std::to_string(v.limit) + unit + ")";
}

// What a libjpeg code means to the person whose file it refuses; empty for
// the codes whose own library text says it well enough.
std::string JpegMeaning(const FaultValues& v) {
  switch (JpegTroubleOf(v.code)) {
    case JpegTrouble::kTooLarge: {
      // The limit that came with the values is replaced by libjpeg's own bound on a side; width
      // and height are printed as they came. Sides of 70000 and 10 read "picture too large: 70000
      // x 10 (limit: 65500 pixels each way)".
      FaultValues sides = v;
      sides.limit = JPEG_MAX_DIMENSION;
      return TooLarge(sides, " pixels each way");
    }
    case JpegTrouble::kEmpty:
      return "empty file";
    case JpegTrouble::kCutShort:
      return "file cut short (it ends before the picture does)";
    case JpegTrouble::kNotJpeg:
      return "not a JPEG file (no start-of-image marker)";
    case JpegTrouble::kNoImage:
      return "no picture in the file";
    case JpegTrouble::kUnsupportedCoding:
      return "unsupported kind of JPEG (lossless or hierarchical coding)";
    case JpegTrouble::kUnsupportedPrecision:
      return "unsupported sample precision (only 8 bits are read)";
    case JpegTrouble::kUnknownMarker:
      return "damaged (unknown marker)";
    case JpegTrouble::kNoHeight:
      return "damaged (no picture height)";
    case JpegTrouble::kMarkersOutOfOrder:
      return "damaged (markers out of order)";
    case JpegTrouble::kSegmentEndsEarly:
      return "damaged (a data segment ends early)";
    case JpegTrouble::kCorruptData:
      return "damaged (corrupt picture data)";
    case JpegTrouble::kDataLost:
      return "damaged (picture data lost before a restart marker)";
    case JpegTrouble::kOutOfMemory:
      return "not enough memory";
    case JpegTrouble::kOther:
      // Leads to the empty string below, which tells JpegErrorText to use the library's sentence.
      break;
  }
  return {};
}

// libjpeg's refusal of a file, by the library's message code (IJG
// numbering), which is kept: "JPEG error #53: not a JPEG file (no
// start-of-image marker)"; the library's own sentence for the codes that
// have no meaning of their own here.
std::string JpegErrorText(const FaultValues& v) {
  std::string meaning = JpegMeaning(v);
  // A meaning from JpegMeaning wins over the library's text. The test for empty text also keeps
  // the look at the first character below within the string.
  if (meaning.empty() && !v.text.empty()) {
    // The library's sentence, as a clause after the number.
    meaning = v.text;
    // Only an ASCII capital is lowered: 'U' is 85 and becomes 117, 'u'.
    if (meaning[0] >= 'A' && meaning[0] <= 'Z') meaning[0] = static_cast<char>(meaning[0] + 32);
  }
  std::string message = "JPEG error #" + std::to_string(v.code);
  // With neither a meaning nor a library text, the message ends at the number.
  if (!meaning.empty()) message += ": " + meaning;
  return message;
}

std::string Tiles(const FaultValues& v) {
  return std::to_string(v.columns) + " x " + std::to_string(v.rows);
}

}  // namespace

// Sorts errors (JERR_) and warnings (JWRN_) alike, because warnings of missing or corrupt pixel
// data are raised as errors too. The cases use the names from jerror.h and not numbers, so the
// sorting follows the libjpeg headers it is built with.
JpegTrouble JpegTroubleOf(int code) {
  switch (code) {
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return JpegTrouble::kTooLarge;
    case JERR_INPUT_EMPTY:
      return JpegTrouble::kEmpty;
    // Input that ends early can show as an error or as a warning; both get the same meaning.
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
      return JpegTrouble::kCutShort;
    case JERR_NO_SOI:
      return JpegTrouble::kNotJpeg;
    case JERR_NO_IMAGE:
      return JpegTrouble::kNoImage;
    case JERR_SOF_UNSUPPORTED:
      return JpegTrouble::kUnsupportedCoding;
    case JERR_BAD_PRECISION:
      return JpegTrouble::kUnsupportedPrecision;
    case JERR_UNKNOWN_MARKER:
      return JpegTrouble::kUnknownMarker;
    case JERR_EMPTY_IMAGE:
      return JpegTrouble::kNoHeight;
    // A frame header or start-of-image marker seen twice, a frame without a scan, or a scan
    // without a frame: the segments do not come in the order a JPEG needs.
    case JERR_SOF_DUPLICATE:
    case JERR_SOF_NO_SOS:
    case JERR_SOI_DUPLICATE:
    case JERR_SOS_NO_SOF:
      return JpegTrouble::kMarkersOutOfOrder;
    case JWRN_HIT_MARKER:
      return JpegTrouble::kSegmentEndsEarly;
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      return JpegTrouble::kCorruptData;
    case JWRN_MUST_RESYNC:
      return JpegTrouble::kDataLost;
    case JERR_OUT_OF_MEMORY:
      return JpegTrouble::kOutOfMemory;
    // A code without a case still gets a message: its number, and the library's text when there is
    // one.
    default:
      return JpegTrouble::kOther;
  }
}

// The same bound on a side that JpegMeaning prints as the limit.
int JpegMaxSide() { return JPEG_MAX_DIMENSION; }

// Each case reads only the fields its sentence needs, so whoever raises a fault must fill those.
// One field can serve several meanings: code is a libjpeg message code, a list index, a bit depth
// or a WebP error number, depending on the fault.
std::string EnglishMessage(Fault fault, const FaultValues& v) {
  switch (fault) {
    case Fault::kCannotOpen:
      // system_error is read as an errno value.
      return "Cannot open file " + Quoted(v.file) + ". " + std::strerror(v.system_error);
    case Fault::kCannotCreate:
      return "Cannot create file " + Quoted(v.file) + ". " + std::strerror(v.system_error);
    case Fault::kStreamRead:
      return "Stream read error";
    case Fault::kFileTooLarge:
      return "file too large: " + SizeText(v.amount) + " (limit: " + SizeText(v.limit) + ")";
    case Fault::kInputTooLarge:
      return "standard input too large: more than " + SizeText(v.limit);
    case Fault::kFolderOutside:
      return "Folder " + Quoted(v.file) + " lies outside the output folder " + Quoted(v.other);
    case Fault::kFolderNameReserved:
      return "Folder " + Quoted(v.file) + " has a name kept for the hidden folders of cuts";
    case Fault::kFolderMoved:
      return "Folder " + Quoted(v.file) +
             " was moved or replaced during the cut; nothing of the cut was kept";
    case Fault::kThreadStart:
      return "Cannot start a thread: " + v.text;
    case Fault::kOutOfMemory:
      return "Out of memory";
    case Fault::kUnknownExtension:
      // The dot is added here, so the text must be the extension without one.
      return "Unknown picture file extension (." + v.text + ")";
    case Fault::kUnknownKind:
      return "not a picture: its bytes are of no kind Tilvex reads";
    case Fault::kPictureTooLarge:
      // This limit counts the pixels of the whole area, 268435456 with the default limits; the
      // limit of the next case holds for each side, 65535 by default.
      return TooLarge(v, " pixels");
    case Fault::kPictureSideTooLarge:
      return TooLarge(v, " pixels each way");
    case Fault::kFramesTooLarge:
      // The amount is the bytes of all frames together. With the default max_pixels the limit is 4
      // x 2^28 bytes and reads "1 GiB".
      return "animation too large: its frames take " + SizeText(v.amount) +
             " decoded (limit: " + SizeText(v.limit) + ")";
    case Fault::kCutShort:
      return v.text + " file cut short: it ends before the picture does";
    case Fault::kCutShortOfDeclared:
      // Both counts are given in plain bytes: SizeText rounds, and could show the same size for a
      // file only a few bytes short.
      return v.text + " file cut short: it holds " + std::to_string(v.amount) + " of the " +
             std::to_string(v.limit) + " bytes its header declares";
    case Fault::kBitmapNotValid:
      return "Bitmap image is not valid";
    case Fault::kInvalidPng:
      // Without a detail the colon goes too, or the sentence would end in ": ".
      return v.text.empty() ? "PNG image is not valid" : "PNG image is not valid: " + v.text;
    case Fault::kInvalidWebp:
      return "WebP image is not valid";
    case Fault::kInvalidIcon:
      return "Icon image is not valid";
    case Fault::kInvalidAni:
      return "Animated cursor image is not valid";
    case Fault::kInvalidMetafile:
      return "Metafile is not valid";
    case Fault::kJpegError:
      return JpegErrorText(v);
    case Fault::kTooManyScans:
      return "JPEG file of too many scans (limit: " + std::to_string(v.limit) + ")";
    case Fault::kUnknownGifVersion:
      return "Unknown GIF version";
    case Fault::kNoGifData:
      return "No GIF Data to write";
    case Fault::kGifEncodingError:
      return "GIF image encoding error";
    case Fault::kWrongColorCount:
      return "Wrong number of colors; must be a power of 2";
    case Fault::kListIndexOutOfBounds:
      return "List index out of bounds (" + std::to_string(v.code) + ")";
    case Fault::kOperationCancelled:
      return "Operation cancelled";
    case Fault::kPixelFormatNotImplemented:
      return "BitmapToMemoryStream: pixel format not implemented";
    case Fault::kCannotResize:
      return "Cannot change the size of a " + v.text;
    case Fault::kGifSizeFixed:
      return "Cannot change the Size of a GIF image";
    case Fault::kCannotAssign:
      return "Cannot assign a " + v.text + " to a " + v.other;
    case Fault::kCannotDrawOnto:
      return "Cannot draw onto a raster of " + std::to_string(v.code) + " bits per pixel";
    case Fault::kCannotDrawInto:
      return "Cannot draw into a raster of " + std::to_string(v.code) + " bits per pixel";
    case Fault::kPngEncodingError:
      return "PNG encoding error: " + v.text;
    case Fault::kWebpEncodingError:
      return "WebP encoding error #" + std::to_string(v.code);
    case Fault::kNotInteger:
      return "'" + v.text + "' is not a valid integer value";
    case Fault::kTileHeightInvalid:
      // The refused value is kept as text, so input that is no number at all can be shown.
      return "invalid tile height '" + v.text + "': give a whole number from 1 to " +
             std::to_string(v.limit);
    case Fault::kTileWidthInvalid:
      return "invalid tile width '" + v.text + "': give a whole number from 1 to " +
             std::to_string(v.limit);
    case Fault::kGridFinerThanPicture:
      // columns and rows count tiles; width and height count the picture's pixels.
      return "a grid of " + Tiles(v) + " tiles is finer than the picture of " +
             std::to_string(v.width) + " x " + std::to_string(v.height) + " pixels";
    case Fault::kTooManyTiles:
      return "too many tiles: " + Tiles(v) + " (limit: " + std::to_string(v.limit) + ")";
    case Fault::kNothingToWrite:
      return "nothing to write: no kind of tile file is chosen, and the picture has no animated "
             "tiles";
    case Fault::kSourceWouldBeReplaced:
      return "File " + Quoted(v.file) +
             " is a picture being cut and would be replaced by a tile of the same name. Choose "
             "another output folder";
    case Fault::kAnimatedTilesTooLarge: {
      char size[32];
      // The cast comes before the division, which in integers would drop the fraction: 1610612736
      // bytes reads 1.5. The buffer has room for the largest 64-bit amount, 17179869184.0.
      std::snprintf(size, sizeof size, "%.1f", static_cast<double>(v.amount) / (1 << 30));
      return std::string("animated tiles would take at least ") + size +
             " GiB: more than 1 GiB and over 1000 times the file itself. Choose larger tiles or "
             "no animated GIF tiles";
    }
    case Fault::kWebpTileTooLarge:
      return "tiles too large for WebP: " + std::to_string(v.width) + " x " +
             std::to_string(v.height) + " (limit: " + std::to_string(v.limit) + " pixels each way)";
    case Fault::kSettingsInvalidType:
      return "Invalid data type for '" + v.text + "'";
    case Fault::kSettingsNotWritten:
      return "Failed to set data for '" + v.text + "'";
    case Fault::kSettingsKeyNotMade:
      return "Failed to create key " + v.text;
  }
  // Reached only by a value without a case. Leaving out a default lets compilers warn when a new
  // Fault has no sentence.
  return "Unknown error";
}

// The base class is initialised before the members, so the message is built while the values are
// still whole; they are moved into values_ only afterwards.
Error::Error(Fault fault, FaultValues values)
    : std::runtime_error(EnglishMessage(fault, values)),
      fault_(fault),
      values_(std::make_shared<const FaultValues>(std::move(values))) {}

}  // namespace tilvex
