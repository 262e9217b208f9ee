#include "picture/color.h"

namespace tilvex {

namespace {

// The classic desktop's default system colours, by index (0x00BBGGRR).
constexpr Color kSystemColors[] = {
    0x00C8D0D4,  // scroll bar
    0x00A56E3A,  // background
    0x006A240A,  // active caption
    0x00808080,  // inactive caption
    0x00C8D0D4,  // menu
    0x00FFFFFF,  // window
    0x00000000,  // window frame
    0x00000000,  // menu text
    0x00000000,  // window text
    0x00FFFFFF,  // caption text
    0x00C8D0D4,  // active border
    0x00C8D0D4,  // inactive border
    0x00808080,  // application workspace
    0x006A240A,  // highlight
    0x00FFFFFF,  // highlight text
    0x00C8D0D4,  // button face
    0x00808080,  // button shadow
    0x00808080,  // grey text
    0x00000000,  // button text
    0x00C8D0D4,  // inactive caption text
    0x00FFFFFF,  // button highlight
    0x00404040,  // 3D dark shadow
    0x00C8D0D4,  // 3D light
    0x00000000,  // info text
    0x00E1FFFF,  // info background
};

}  // namespace

Color ResolveColor(Color c) {
  if ((c >> 24) == 0xFF) {
    unsigned index = c & 0xFF;
    if (index < sizeof(kSystemColors) / sizeof(kSystemColors[0])) return kSystemColors[index];
    return kBlack;
  }
  return c & 0x00FFFFFF;
}

}  // namespace tilvex
