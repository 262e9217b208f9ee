#include "picture/messages.h"

#include <cstdio>
// After stdio, which it needs.
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace tilvex {

namespace {

// A byte count as a person reads it: "1.25 GiB", "700 MiB", "512 bytes".
std::string SizeText(std::uint64_t bytes) {
  static constexpr struct {
    std::uint64_t unit;
    const char* name;
  } kUnits[] = {{std::uint64_t{1} << 30, "GiB"}, {std::uint64_t{1} << 20, "MiB"}, {1024, "KiB"}};
  for (const auto& u : kUnits) {
    if (bytes < u.unit) continue;
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / u.unit);
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return number + " " + u.name;
  }
  return std::to_string(bytes) + " bytes";
}

// What a libjpeg code means to the person whose file it refuses; empty for
// the codes whose own library text says it well enough.
std::string JpegMeaning(int code, std::int64_t width, std::int64_t height) {
  switch (code) {
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return PictureTooLargeMessage(width, height, SideLimitText(JPEG_MAX_DIMENSION));
    case JERR_INPUT_EMPTY:
      return "empty file";
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
      return "file cut short (it ends before the picture does)";
    case JERR_NO_SOI:
      return "not a JPEG file (no start-of-image marker)";
    case JERR_NO_IMAGE:
      return "no picture in the file";
    case JERR_SOF_UNSUPPORTED:
      return "unsupported kind of JPEG (lossless or hierarchical coding)";
    case JERR_BAD_PRECISION:
      return "unsupported sample precision (only 8 bits are read)";
    case JERR_UNKNOWN_MARKER:
      return "damaged (unknown marker)";
    case JERR_EMPTY_IMAGE:
      return "damaged (no picture height)";
    case JERR_SOF_DUPLICATE:
    case JERR_SOF_NO_SOS:
    case JERR_SOI_DUPLICATE:
    case JERR_SOS_NO_SOF:
      return "damaged (markers out of order)";
    case JWRN_HIT_MARKER:
      return "damaged (a data segment ends early)";
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
      return "damaged (corrupt picture data)";
    case JWRN_MUST_RESYNC:
      return "damaged (picture data lost before a restart marker)";
    case JERR_OUT_OF_MEMORY:
      return "not enough memory";
    default:
      return {};
  }
}

}  // namespace

std::string PictureTooLargeMessage(std::int64_t width, std::int64_t height,
                                   std::string_view limit) {
  return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " (limit: " + std::string(limit) + ")";
}

std::string PixelLimitText(std::int64_t max_pixels) {
  return std::to_string(max_pixels) + " pixels";
}

std::string SideLimitText(std::int64_t max_side) {
  return std::to_string(max_side) + " pixels each way";
}

std::string FileTooLargeMessage(std::uint64_t bytes, std::uint64_t limit) {
  return "file too large: " + SizeText(bytes) + " (limit: " + SizeText(limit) + ")";
}

std::string FramesTooLargeMessage(std::uint64_t bytes, std::uint64_t limit) {
  return "animation too large: its frames take " + SizeText(bytes) +
         " decoded (limit: " + SizeText(limit) + ")";
}

std::string CutShortMessage(std::string_view kind) {
  return std::string(kind) + " file cut short: it ends before the picture does";
}

std::string CutShortMessage(std::string_view kind, std::uint64_t held, std::uint64_t declared) {
  return std::string(kind) + " file cut short: it holds " + std::to_string(held) + " of the " +
         std::to_string(declared) + " bytes its header declares";
}

std::string JpegErrorMessage(int code, std::int64_t width, std::int64_t height,
                             std::string_view library_text) {
  std::string meaning = JpegMeaning(code, width, height);
  if (meaning.empty() && !library_text.empty()) {
    // The library's sentence, as a clause after the number.
    meaning = std::string(library_text);
    if (meaning[0] >= 'A' && meaning[0] <= 'Z') meaning[0] = static_cast<char>(meaning[0] + 32);
  }
  std::string message = "JPEG error #" + std::to_string(code);
  if (!meaning.empty()) message += ": " + meaning;
  return message;
}

std::string TooManyScansMessage(int limit) {
  return "JPEG file of too many scans (limit: " + std::to_string(limit) + ")";
}

std::string NothingToWriteMessage() {
  return "nothing to write: neither BMP nor JPEG tiles are chosen, and the picture has no "
         "animated tiles";
}

}  // namespace tilvex
