/*
 * Turns the bytes of metafile text into code points, measures them and paints them as glyph
 * coverage on a surface. Measuring and drawing each take the same lock, pick and size a shared
 * FreeType face, then load one glyph at a time into that face, so sizes and glyph bitmaps hold
 * only while the lock does. Faces are opened on first use and kept for the life of the process.
 * With no usable font, measuring still returns estimated heights and zero advances, and drawing
 * leaves the surface untouched.
 */
#include "picture/metafile/metafile_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>

#include "picture/byte_reader.h"

namespace tilvex {
namespace {

// Windows-1252, bytes 0x80 to 0x9F (the rest is Latin-1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
// Windows-1251, bytes 0x80 to 0xBF (from 0xC0 on: U+0410 onwards).
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

constexpr int kDefaultCharset = 1;
constexpr int kRussianCharset = 204;
// Beyond this a glyph's bitmap would cost more than any page can show.
constexpr double kMaxPixelSize = 2048;

enum class Family { kSans, kSerif, kMono };

// Matches lower-cased parts of the face name as well as the family bits. The fixed-pitch test runs
// first, so "Courier" stays monospaced even when its family bits say roman.
Family FamilyOf(const TextStyle& style) {
  std::string face = style.face;
  std::transform(face.begin(), face.end(), face.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&](const char* word) { return face.find(word) != std::string::npos; };
  // Fixed pitch alone decides only for an empty face name; a named face with that pitch goes on to
  // the tests below.
  if (has("courier") || has("mono") || has("consol") || has("console") ||
      (style.pitch_and_family & 0xF0) == 0x30 ||
      (style.face.empty() && (style.pitch_and_family & 3) == 1)) {
    return Family::kMono;
  }
  if (has("times") || has("serif") || has("roman") || has("georgia") || has("garamond") ||
      has("cambria") || has("book") || (style.pitch_and_family & 0xF0) == 0x10) {
    // "MS Sans Serif" also contains "serif", so "sans" has the last word here.
    return has("sans") ? Family::kSans : Family::kSerif;
  }
  return Family::kSans;
}

// Font files tried for each family and style, best match first: faces
// with the metrics of the common Windows fonts, then DejaVu.
std::vector<std::string> Candidates(Family family, bool bold, bool italic) {
  // Both arrays are indexed by the numeric value of Family and must keep its order.
  static const char* const kLiberation[] = {"LiberationSans", "LiberationSerif", "LiberationMono"};
  static const char* const kDejaVu[] = {"DejaVuSans", "DejaVuSerif", "DejaVuSansMono"};
  const int f = static_cast<int>(family);
  std::string liberation_style = bold && italic ? "-BoldItalic"
                                 : bold         ? "-Bold"
                                 : italic       ? "-Italic"
                                                : "-Regular";
  // DejaVu calls the slanted sans and mono faces Oblique but the serif ones Italic, and its
  // regular files carry no suffix.
  std::string dejavu_style = bold && italic
                                 ? (family == Family::kSerif ? "-BoldItalic" : "-BoldOblique")
                             : bold   ? "-Bold"
                             : italic ? (family == Family::kSerif ? "-Italic" : "-Oblique")
                                      : "";
  std::vector<std::string> paths;
  for (const char* folder : {"liberation2", "liberation"}) {
    paths.push_back(std::string("/usr/share/fonts/truetype/") + folder + "/" + kLiberation[f] +
                    liberation_style + ".ttf");
  }
  paths.push_back(std::string("/usr/share/fonts/truetype/dejavu/") + kDejaVu[f] + dejavu_style +
                  ".ttf");
  return paths;
}

class FontLibrary {
 public:
  static FontLibrary& Instance() {
    static FontLibrary library;
    return library;
  }

  // FreeType's library and faces are shared, and setting a face's size
  // changes it: one text operation at a time, whichever thread draws.
  std::mutex& Lock() { return mutex_; }

  // A face for the style; `synthetic_bold` and `synthetic_italic` tell
  // what the face lacks and must be drawn in. Null when no font is found.
  FT_Face Face(const TextStyle& style, bool& synthetic_bold, bool& synthetic_italic) {
    if (!library_) return nullptr;
    const bool bold = style.weight >= 600;
    const Family family = FamilyOf(style);
    // Bit 0 of the attempt gives up bold and bit 1 gives up italic. A bold italic style tries
    // both, then italic, then bold, then regular; a plain style runs attempt 0 only, as the others
    // would repeat it.
    for (int attempt = 0; attempt < 4; ++attempt) {
      bool try_bold = bold && !(attempt & 1);
      bool try_italic = style.italic && !(attempt & 2);
      if ((attempt & 1 && !bold) || (attempt & 2 && !style.italic)) continue;
      for (const std::string& path : Candidates(family, try_bold, try_italic)) {
        // All files of one style are tried before a style is given up, so a real bold DejaVu is
        // preferred to an emboldened regular Liberation.
        if (FT_Face face = Open(path)) {
          synthetic_bold = bold && !try_bold;
          synthetic_italic = style.italic && !try_italic;
          return face;
        }
      }
    }
    return nullptr;
  }

 private:
  FontLibrary() {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
  }
  // Faces are closed first, because FT_Done_FreeType destroys those still open and closing them
  // afterwards would touch freed memory.
  ~FontLibrary() {
    for (auto& [path, face] : faces_) {
      if (face) FT_Done_Face(face);
    }
    if (library_) FT_Done_FreeType(library_);
  }

  // Failures are cached as null too, so a missing file is looked up on disk once. The map has no
  // guard of its own: the caller must hold Lock().
  FT_Face Open(const std::string& path) {
    auto found = faces_.find(path);
    if (found != faces_.end()) return found->second;
    FT_Face face = nullptr;
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored) ||
        FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
      face = nullptr;
    }
    faces_[path] = face;
    return face;
  }

  FT_Library library_ = nullptr;
  std::map<std::string, FT_Face> faces_;
  std::mutex mutex_;
};

struct SizedFace {
  FT_Face face = nullptr;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
};

SizedFace SizeFace(const TextStyle& style) {
  SizedFace sized;
  sized.face = FontLibrary::Instance().Face(style, sized.synthetic_bold, sized.synthetic_italic);
  if (!sized.face) return sized;
  double pixels = style.height_pixels;
  FT_Face face = sized.face;
  // FreeType's descender is negative, so the difference is the full cell. With 2048 units per em,
  // ascender 1854 and descender -434, a cell of 20 pixels asks for 20 * 2048 / 2288, about 18.
  if (style.cell_height && face->ascender - face->descender > 0) {
    pixels = pixels * face->units_per_EM / (face->ascender - face->descender);
  }
  // Clamped before the conversion, so a zero or negative height becomes one pixel and a huge one
  // cannot overflow the integer.
  FT_UInt size = static_cast<FT_UInt>(std::lround(std::clamp(pixels, 1.0, kMaxPixelSize)));
  if (FT_Set_Pixel_Sizes(face, 0, size) != 0) sized.face = nullptr;
  return sized;
}

// Leaves the glyph in the face's single slot, where the next load overwrites it. Embedded bitmaps
// are refused because emboldening and slanting work on outlines, and both must come before
// rendering. Emboldening also widens the advance, so it is applied when only measuring.
bool LoadGlyph(const SizedFace& sized, char32_t c, bool render) {
  if (FT_Load_Char(sized.face, c, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = sized.face->glyph;
  if (sized.synthetic_bold) FT_GlyphSlot_Embolden(slot);
  if (sized.synthetic_italic) FT_GlyphSlot_Oblique(slot);
  return !render || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
}

}  // namespace

double TextLayout::Width() const {
  double width = 0;
  for (double a : advances) width += a;
  return width;
}

TextLayout MeasureText(const std::u32string& text, const TextStyle& style) {
  TextLayout layout;
  // Zeros come first so that there is one advance per character even without a font or when a
  // glyph fails to load.
  layout.advances.assign(text.size(), 0);
  std::lock_guard<std::mutex> lock(FontLibrary::Instance().Lock());
  SizedFace sized = SizeFace(style);
  if (!sized.face) {
    layout.ascent = style.height_pixels * 0.8;
    layout.descent = style.height_pixels * 0.2;
    return layout;
  }
  layout.have_font = true;
  // FreeType gives these in 64ths of a pixel, with the descender negative; the sign is turned to
  // fit TextLayout.
  layout.ascent = sized.face->size->metrics.ascender / 64.0;
  layout.descent = -sized.face->size->metrics.descender / 64.0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LoadGlyph(sized, text[i], false)) layout.advances[i] = sized.face->glyph->advance.x / 64.0;
  }
  return layout;
}

void DrawText(MetafileSurface& surface, const std::u32string& text, const TextStyle& style,
              double x, double y, const std::vector<double>& advances, Color color) {
  // Held until the last glyph is painted, since the coverage handed to the surface lies in the
  // shared face's slot.
  std::lock_guard<std::mutex> lock(FontLibrary::Instance().Lock());
  SizedFace sized = SizeFace(style);
  if (!sized.face) return;
  const Rect& clip = surface.Clip();
  const double ascent = sized.face->size->metrics.ascender / 64.0;
  const double descent = -sized.face->size->metrics.descender / 64.0;
  const double em = sized.face->size->metrics.x_ppem;
  // Written as a negated "inside" test so that a NaN y returns here too, before it is rounded to
  // an integer.
  if (!(y + descent >= clip.top && y - ascent <= clip.bottom)) return;
  const int baseline = static_cast<int>(std::lround(y));
  double pen = x;
  for (std::size_t i = 0; i < text.size() && !surface.Exhausted(); ++i) {
    const double advance = i < advances.size() ? advances[i] : 0;
    // Glyphs wholly beside the clip are not rendered. The pen may run far
    // beyond any pixel; it becomes one only near the clip, within an
    // advance (at most kFarCoordinate) and an em of it.
    const bool near = pen + std::max(advance, 0.0) + em >= clip.left &&
                      pen + std::min(advance, 0.0) - em <= clip.right;
    if (near && LoadGlyph(sized, text[i], true)) {
      const FT_Bitmap& bitmap = sized.face->glyph->bitmap;
      // Even a blank glyph costs 64 units, so long runs of spaces still use up the budget; a 12 by
      // 20 bitmap costs 304.
      surface.Charge(static_cast<std::int64_t>(bitmap.rows) * bitmap.width + 64);
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0) {
        // bitmap_top counts upwards from the baseline: with the baseline at 100 and a top of 14,
        // the first row lands on 86.
        surface.DrawCoverage(bitmap.buffer, static_cast<int>(bitmap.width),
                             static_cast<int>(bitmap.rows), bitmap.pitch,
                             static_cast<int>(std::lround(pen)) + sized.face->glyph->bitmap_left,
                             baseline - sized.face->glyph->bitmap_top, color);
      }
    }
    // The pen keeps its fraction and is rounded per glyph, so errors do not add up: advances of
    // 7.4 from 0 place glyphs at 0, 7 and 15. Skipped glyphs move it too.
    pen += advance;
  }
}

std::u32string DecodeSingleByteText(const std::uint8_t* bytes, std::size_t count, int charset) {
  const bool cyrillic = charset == kRussianCharset || charset == kDefaultCharset;
  std::u32string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      text.push_back(b);
    } else if (cyrillic) {
      // Each byte gives exactly one character, which keeps the text in step with advances stored
      // per byte. Byte 0xC0 becomes U+0410 and 0xFF becomes U+044F.
      text.push_back(b >= 0xC0 ? char32_t{0x0410} + (b - 0xC0) : kCp1251High[b - 0x80]);
    } else {
      text.push_back(b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
    }
  }
  return text;
}

// `bytes` must hold 2 * units bytes. The result is shorter than `units` when surrogates pair up.
std::u32string DecodeUtf16Text(const std::uint8_t* bytes, std::size_t units) {
  std::u32string text;
  text.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    char32_t u = LoadU16(bytes + 2 * i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      char32_t low = LoadU16(bytes + 2 * i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A surrogate without its partner is
        // passed on unchanged below.
        text.push_back(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    text.push_back(u);
  }
  return text;
}

}  // namespace tilvex
