// How the image views draw a picture: from their top-left corner, scaled to
// the largest size that keeps the picture's proportions and fits the view.
#ifndef TILVEX_APP_WINDOW_PICTURE_VIEW_H_
#define TILVEX_APP_WINDOW_PICTURE_VIEW_H_

#include <QImage>
#include <QSize>

namespace tilvex {

class Picture;

// The size at which a `width` x `height` picture is drawn into a view of
// `view_width` x `view_height`. It is scaled when `stretch` is set or when it
// is larger than the view in either direction; otherwise it keeps its size.
QSize FittedSize(int width, int height, int view_width, int view_height, bool stretch);

// The picture drawn at its fitted size, as an image for a view; a null image
// for a blank picture. Fails as the picture's drawing fails.
QImage DrawFitted(Picture& picture, int view_width, int view_height, bool stretch);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_PICTURE_VIEW_H_
