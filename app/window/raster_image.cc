/*
 * Copies pixels both ways between a Raster and a 32-bit QImage, row by row, and turns file names
 * into the local 8-bit form and back. An input without pixels gives an empty result, not an error.
 */
#include "app/window/raster_image.h"

#include <QFile>

#include "picture/raster.h"

namespace tilvex {

QImage RasterToImage(const Raster& raster) {
  if (!raster.HasPixels() || raster.Width() <= 0 || raster.Height() <= 0) return QImage();
  QImage image(raster.Width(), raster.Height(), QImage::Format_RGB32);
  // QImage is null when its memory cannot be had; scanLine would then give no row to write to.
  if (image.isNull()) return image;
  for (int y = 0; y < raster.Height(); ++y) {
    // The raster gives blue, green, red, unused per pixel; Format_RGB32
    // holds 0xFFRRGGBB words, so each quad is rebuilt in place.
    std::uint8_t* row = image.scanLine(y);
    raster.ConvertRowToBgrx(y, 0, raster.Width(), row);
    QRgb* pixels = reinterpret_cast<QRgb*>(row);
    for (int x = 0; x < raster.Width(); ++x) {
      const std::uint8_t* quad = row + 4 * x;
      // qRgb reads the three bytes before the word is stored over them, so nothing is lost: blue
      // 10, green 20, red 30 become 0xFF1E140A.
      pixels[x] = qRgb(quad[2], quad[1], quad[0]);
    }
  }
  return image;
}

Raster ImageToRaster(const QImage& image) {
  Raster raster;
  if (image.isNull()) return raster;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  raster.Allocate(rgb.width(), rgb.height(), Raster::kScreenBitsPerPixel);
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* source = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    std::uint8_t* out = raster.MutableRow(y);
    for (int x = 0; x < rgb.width(); ++x) {
      out[4 * x] = static_cast<std::uint8_t>(qBlue(source[x]));
      out[4 * x + 1] = static_cast<std::uint8_t>(qGreen(source[x]));
      out[4 * x + 2] = static_cast<std::uint8_t>(qRed(source[x]));
      out[4 * x + 3] = 0;
    }
  }
  return raster;
}

std::string LocalPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromLocalPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace tilvex
