#ifndef TILVEX_PICTURE_GEOMETRY_H_
#define TILVEX_PICTURE_GEOMETRY_H_

#include <algorithm>
#include <cstdint>
#include <limits>

namespace tilvex {

// A rectangle in pixels; right and bottom lie just outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  // Sides are taken in 64 bits and kept within the int range, so that a
  // rectangle reaching from far left to far right has a width rather than
  // an overflow.
  constexpr int Width() const { return Saturated(std::int64_t{right} - left); }
  constexpr int Height() const { return Saturated(std::int64_t{bottom} - top); }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;

  // The rectangle at x, y of width w and height h, each corner kept within
  // the int range; values as 32-bit records give them meet here.
  static constexpr Rect FromOriginAndSize(std::int64_t x, std::int64_t y, std::int64_t w,
                                          std::int64_t h) {
    return Rect{Saturated(x), Saturated(y), Saturated(x + w), Saturated(y + h)};
  }

 private:
  static constexpr int Saturated(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  }
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_GEOMETRY_H_
