// The bridge between the core's rasters and Qt's images, and between Qt's
// file names and the core's.
#ifndef TILVEX_APP_WINDOW_RASTER_IMAGE_H_
#define TILVEX_APP_WINDOW_RASTER_IMAGE_H_

#include <QImage>
#include <QString>
#include <string>

namespace tilvex {

class Raster;

// An opaque RGB32 image of the raster's pixels; a null image for a raster
// without pixels.
QImage RasterToImage(const Raster& raster);
// A 32-bit raster of the image's pixels (alpha dropped).
Raster ImageToRaster(const QImage& image);

// File names as the core takes them (the local 8-bit encoding) and back.
std::string LocalPath(const QString& path);
QString FromLocalPath(const std::string& path);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_RASTER_IMAGE_H_
