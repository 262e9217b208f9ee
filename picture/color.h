// Colours as 32-bit values 0x00BBGGRR: red in the low byte, green in the
// second, blue in the third. A high byte of 0xFF names a system colour.
#ifndef TILVEX_PICTURE_COLOR_H_
#define TILVEX_PICTURE_COLOR_H_

#include <cstdint>

namespace tilvex {

using Color = std::uint32_t;

// No colour: no transparency, no background.
inline constexpr Color kNoColor = 0x1FFFFFFF;
inline constexpr Color kWhite = 0x00FFFFFF;
inline constexpr Color kBlack = 0x00000000;
// The system colour of window backgrounds.
inline constexpr Color kSystemWindowColor = 0xFF000005;

constexpr Color MakeColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return Color{red} | (Color{green} << 8) | (Color{blue} << 16);
}
constexpr std::uint8_t RedOf(Color c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GreenOf(Color c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(Color c) { return static_cast<std::uint8_t>(c >> 16); }

// Resolves a system colour to the RGB colour it stands for (the classic
// desktop defaults); an RGB colour comes back with its high byte cleared.
Color ResolveColor(Color c);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_COLOR_H_
