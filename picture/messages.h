// The messages of faults that readers and the cut find, made here and
// nowhere else, so that each fault is worded once: a reader passes the
// values (sizes, limits, the library's code) and never spells a message.
#ifndef TILVEX_PICTURE_MESSAGES_H_
#define TILVEX_PICTURE_MESSAGES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tilvex {

// "picture too large: 6727 x 65351 (limit: 268435456 pixels)": a picture
// whose size a limit refuses; `limit` says the limit.
std::string PictureTooLargeMessage(std::int64_t width, std::int64_t height, std::string_view limit);
// The limit of a picture held whole, and of one read in bands.
std::string PixelLimitText(std::int64_t max_pixels);
std::string SideLimitText(std::int64_t max_side);

// "file too large: 2.0 GiB (limit: 1.25 GiB)".
std::string FileTooLargeMessage(std::uint64_t bytes, std::uint64_t limit);
// "animation too large: its frames take 1.5 GiB decoded (limit: 1 GiB)".
std::string FramesTooLargeMessage(std::uint64_t bytes, std::uint64_t limit);

// "PNG file cut short: it ends before the picture does", for a file of the
// kind `kind` ("BMP", "GIF", ...) whose data runs out.
std::string CutShortMessage(std::string_view kind);
// "BMP file cut short: it holds 1054 of the 1920000054 bytes its header
// declares", when the header says how long the file must be.
std::string CutShortMessage(std::string_view kind, std::uint64_t held, std::uint64_t declared);

// libjpeg's refusal of a file, by the library's message code (IJG
// numbering), which is kept: "JPEG error #53: not a JPEG file (no
// start-of-image marker)". `width` and `height` are the header's, where it
// was read; `library_text` is the library's own text of the message, used
// for the codes that have no meaning of their own here.
std::string JpegErrorMessage(int code, std::int64_t width, std::int64_t height,
                             std::string_view library_text);
// A JPEG file of more scans than any encoder writes.
std::string TooManyScansMessage(int limit);

// A cut asked to write neither BMP nor JPEG tiles of a picture that has no
// animated tiles either.
std::string NothingToWriteMessage();

}  // namespace tilvex

#endif  // TILVEX_PICTURE_MESSAGES_H_
