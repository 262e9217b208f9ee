#ifndef TILVEX_PICTURE_GEOMETRY_H_
#define TILVEX_PICTURE_GEOMETRY_H_

namespace tilvex {

// A rectangle in pixels; right and bottom lie just outside it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace tilvex

#endif  // TILVEX_PICTURE_GEOMETRY_H_
