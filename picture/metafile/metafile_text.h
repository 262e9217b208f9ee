// One line of metafile text, drawn with FreeType from a scalable font found
// on the system (a metric-compatible face for the common Windows names, a
// DejaVu face otherwise). Where no font file can be found, text is left out
// and everything else still draws.
#ifndef TILVEX_PICTURE_METAFILE_TEXT_H_
#define TILVEX_PICTURE_METAFILE_TEXT_H_

#include <string>
#include <vector>

#include "picture/color.h"
#include "picture/metafile/metafile_surface.h"

namespace tilvex {

struct TextStyle {
  double height_pixels = 16;  // the size the font is asked for
  bool cell_height = false;   // the height includes the internal leading
  int weight = 400;
  bool italic = false;
  std::string face;
  int pitch_and_family = 0;
};

struct TextLayout {
  std::vector<double> advances;  // pixels, one per character
  double ascent = 0;
  double descent = 0;  // positive, below the baseline
  bool have_font = false;
  double Width() const;
};

// Measures `text` in `style` (the advances of the font).
TextLayout MeasureText(const std::u32string& text, const TextStyle& style);

// Draws `text` with its first character's origin on the baseline at x, y,
// each character `advances[i]` pixels after the one before. The advances
// lie within kFarCoordinate; x and the pen may lie anywhere.
void DrawText(MetafileSurface& surface, const std::u32string& text, const TextStyle& style,
              double x, double y, const std::vector<double>& advances, Color color);

// The characters of single-byte text in the code page of a font character
// set (Windows-1251 for Cyrillic and for the system default, Windows-1252
// otherwise).
std::u32string DecodeSingleByteText(const std::uint8_t* bytes, std::size_t count, int charset);
// The characters of UTF-16 text, little-endian.
std::u32string DecodeUtf16Text(const std::uint8_t* bytes, std::size_t units);

}  // namespace tilvex

#endif  // TILVEX_PICTURE_METAFILE_TEXT_H_
