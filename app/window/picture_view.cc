/*
 * Works out how large a picture appears in a view and renders it at that size. DrawFitted passes
 * the picture's size through FittedSize, then draws into a canvas of exactly the result, so the
 * image carries no margin.
 */
#include "app/window/picture_view.h"

#include "app/window/raster_image.h"
#include "picture/raster.h"

namespace tilvex {

QSize FittedSize(int width, int height, int view_width, int view_height, bool stretch) {
  if (width <= 0 || height <= 0) return QSize(0, 0);
  if (!stretch && width <= view_width && height <= view_height) return QSize(width, height);
  const double aspect = static_cast<double>(width) / height;
  int fitted_width = 0;
  int fitted_height = 0;
  // The longer side is set to the view first, and the other side takes over if it then overflows.
  // A 400 x 200 picture in a 300 x 100 view first gives 300 x 150, then 200 x 100.
  if (width > height) {
    fitted_width = view_width;
    fitted_height = static_cast<int>(view_width / aspect);
    if (fitted_height > view_height) {
      fitted_height = view_height;
      fitted_width = static_cast<int>(view_height * aspect);
    }
  } else {
    fitted_height = view_height;
    fitted_width = static_cast<int>(view_height * aspect);
    if (fitted_width > view_width) {
      fitted_width = view_width;
      fitted_height = static_cast<int>(view_width / aspect);
    }
  }
  return QSize(fitted_width, fitted_height);
}

QImage DrawFitted(Picture& picture, int view_width, int view_height, bool stretch) {
  if (picture.IsBlank()) return QImage();
  const QSize size =
      FittedSize(picture.ImageWidth(), picture.ImageHeight(), view_width, view_height, stretch);
  // A picture of no size is still drawn: drawing is where a picture that
  // cannot be decoded (an empty JPEG file) reports it.
  Raster canvas;
  canvas.SetSize(size.width(), size.height());
  picture.DrawImage(canvas, Rect{0, 0, size.width(), size.height()});
  return RasterToImage(canvas);
}

}  // namespace tilvex
