// The messages the GIF reader and writer fail with, spelled once.
#ifndef TILVEX_GIF_GIF_MESSAGES_H_
#define TILVEX_GIF_GIF_MESSAGES_H_

namespace tilvex {

inline constexpr char kUnknownGifVersion[] = "Unknown GIF version";
inline constexpr char kNoGifData[] = "No GIF Data to write";
inline constexpr char kGifEncodingError[] = "GIF image encoding error";
inline constexpr char kGifSizeFixed[] = "Cannot change the Size of a GIF image";

}  // namespace tilvex

#endif  // TILVEX_GIF_GIF_MESSAGES_H_
