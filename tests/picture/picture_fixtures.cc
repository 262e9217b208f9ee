/*
 * Builds PNG, icon, cursor and animated-cursor files as byte vectors and holds the steps that
 * several picture tests share. The files nest: an image becomes an entry, entries with a directory
 * become an icon file, and icon files become the frames of a RIFF container. Sizes and offsets are
 * computed from parts already built, so each layer needs its contents finished first. The
 * remaining helpers fill a raster, catch a load error and cut a picture into tiles.
 */
#include "tests/picture/picture_fixtures.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"
#include "tests/cut_support.h"
#include "tests/test_support.h"
#include "tiling/cut_job.h"

namespace tilvex::testing {
namespace {

// Writes the low byte first and drops anything above 16 bits. Append32 relies on that when it
// passes its whole value for the low half: 0x12345678 comes out as 78 56 34 12.
void Append16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Append32(Bytes& out, std::uint32_t v) {
  Append16(out, v);
  Append16(out, v >> 16);
}
// The four bytes of a chunk's or a list's tag.
Bytes Tag(const char* tag) { return Bytes(tag, tag + 4); }

// The size field counts the data alone, without the tag, itself or the padding. Three bytes of
// data give a chunk of 12 bytes that declares 3, the last byte being the zero that keeps the next
// chunk on an even offset.
Bytes Chunk(const char* id, const Bytes& data) {
  Bytes out = Tag(id);
  Append32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() % 2) out.push_back(0);
  return out;
}

}  // namespace

Bytes PngBytes(int width, int height, const std::function<Color(int, int)>& color,
               const std::function<std::uint8_t(int, int)>& alpha) {
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Color c = color(x, y);
      rgba.insert(rgba.end(), {RedOf(c), GreenOf(c), BlueOf(c), alpha(x, y)});
    }
  }
  png_image image;
  // libpng expects the structure cleared before its version and format are set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer the call only reports the size needed. The second call writes, and the row
  // stride of 0 means rows packed without gaps.
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    throw std::runtime_error("test: cannot write PNG");
  }
  // The second call sets the size to the bytes really written, so the vector is cut to match.
  out.resize(size);
  return out;
}

// Makes a PNG for a depth of 0, otherwise an info header, a palette for 8 bits or fewer, the
// colour rows and the mask rows. For those low depths the image may use at most 2^bits different
// colours.
Bytes IconEntryBytes(const IconEntryLook& look) {
  if (look.bits == 0) return PngBytes(look.width, look.height, look.color, look.alpha);
  const int w = look.width, h = look.height, bits = look.bits;
  std::vector<Color> palette;
  if (bits <= 8) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        Color c = look.color(x, y);
        if (std::find(palette.begin(), palette.end(), c) == palette.end()) palette.push_back(c);
      }
    }
    // The table must have its full length because the header's count of used colours is 0, which
    // means 2^bits. Unused places are black.
    palette.resize(std::size_t{1} << bits, kBlack);
  }
  Bytes out;
  Append32(out, 40);
  Append32(out, static_cast<std::uint32_t>(w));
  Append32(out, static_cast<std::uint32_t>(2 * h));  // image and mask
  Append16(out, 1);
  Append16(out, static_cast<std::uint32_t>(bits));
  for (int i = 0; i < 6; ++i) Append32(out, 0);
  for (Color c : palette) out.insert(out.end(), {BlueOf(c), GreenOf(c), RedOf(c), 0});
  const std::size_t stride = RowStride(w, bits);
  for (int y = h - 1; y >= 0; --y) {  // bottom row first
    // Starts as zeros, which the OR below depends on and which also fills the padding at the row's
    // end.
    Bytes row(stride);
    for (int x = 0; x < w; ++x) {
      Color c = look.color(x, y);
      if (bits <= 8) {
        int index =
            static_cast<int>(std::find(palette.begin(), palette.end(), c) - palette.begin());
        int bit = x * bits;
        // The leftmost pixel takes the highest bits. At 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0, so both share one byte.
        row[bit / 8] |= static_cast<std::uint8_t>(index << (8 - bits - bit % 8));
      } else {
        std::uint8_t* p = &row[x * (bits / 8)];
        p[0] = BlueOf(c), p[1] = GreenOf(c), p[2] = RedOf(c);
        if (bits == 32) p[3] = look.zero_alpha_bytes ? 0 : look.alpha(x, y);
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  const std::size_t mask_stride = RowStride(w, 1);
  for (int y = h - 1; y >= 0; --y) {
    Bytes row(mask_stride);
    for (int x = 0; x < w; ++x) {
      // Only full transparency sets a mask bit; partial opacity counts as opaque here. Pixel 10 is
      // bit 0x20 of byte 1.
      if (look.alpha(x, y) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

Bytes IconFileOfRawEntries(const std::vector<Bytes>& entries, int type) {
  Bytes out;
  Append16(out, 0);
  Append16(out, static_cast<std::uint32_t>(type));
  Append16(out, static_cast<std::uint32_t>(entries.size()));
  // The images begin after the 6-byte header and 16 bytes for each entry, so with two entries the
  // first starts at 38.
  std::size_t offset = 6 + 16 * entries.size();
  for (const Bytes& data : entries) {
    // The directory's own size fields are left at 0 (256): readers must
    // take sizes from the images.
    out.insert(out.end(), {0, 0, 0, 0});
    // In an icon these two fields are the planes and the bit depth, the latter 32 whatever the
    // image has. In a cursor the same fields are the hot spot, which is then 1, 32.
    Append16(out, 1);
    Append16(out, 32);
    Append32(out, static_cast<std::uint32_t>(data.size()));
    Append32(out, static_cast<std::uint32_t>(offset));
    offset += data.size();
  }
  for (const Bytes& data : entries) out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes IconFile(const std::vector<IconEntryLook>& entries, int type) {
  std::vector<Bytes> raw;
  for (const IconEntryLook& look : entries) raw.push_back(IconEntryBytes(look));
  return IconFileOfRawEntries(raw, type);
}

Bytes AniFile(const std::vector<Bytes>& frames, const std::vector<std::uint32_t>& rates,
              const std::vector<std::uint32_t>& sequence, std::uint32_t header_rate) {
  Bytes header;
  // The header is nine 32-bit fields, its own size included: 9 * 4 = 36.
  Append32(header, 36);
  Append32(header, static_cast<std::uint32_t>(frames.size()));
  // The number of steps, which differs from the number of frames when a sequence repeats or leaves
  // out some. Without a sequence each frame is one step.
  Append32(header, static_cast<std::uint32_t>(sequence.empty() ? frames.size() : sequence.size()));
  for (int i = 0; i < 4; ++i) Append32(header, 0);  // width, height, bit count, planes
  // The time for each step in sixtieths of a second, used where no rate chunk gives another.
  Append32(header, header_rate);
  Append32(header, sequence.empty() ? 1 : 3);  // icon frames, with a sequence
  Bytes body = Tag("ACON");
  Bytes riff_body = Chunk("anih", header);
  body.insert(body.end(), riff_body.begin(), riff_body.end());
  auto dwords = [](const std::vector<std::uint32_t>& values) {
    Bytes out;
    for (std::uint32_t v : values) Append32(out, v);
    return out;
  };
  if (!rates.empty()) {
    Bytes chunk = Chunk("rate", dwords(rates));
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  if (!sequence.empty()) {
    Bytes chunk = Chunk("seq ", dwords(sequence));
    body.insert(body.end(), chunk.begin(), chunk.end());
  }
  // The list's type tag is part of its data, so it goes in before the frames and is counted in the
  // size.
  Bytes list = Tag("fram");
  for (const Bytes& frame : frames) {
    Bytes chunk = Chunk("icon", frame);
    list.insert(list.end(), chunk.begin(), chunk.end());
  }
  Bytes list_chunk = Chunk("LIST", list);
  body.insert(body.end(), list_chunk.begin(), list_chunk.end());
  Bytes out = Tag("RIFF");
  // Counts the form tag and the chunks, but not the 8 bytes of RIFF and the size itself.
  Append32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Raster FilledRaster(int width, int height, Color color) {
  Raster raster;
  raster.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels take four bytes in the order blue, green, red. The fourth is left as SetSize made
      // it.
      std::uint8_t* p = raster.MutableRow(y) + 4 * x;
      p[0] = BlueOf(color), p[1] = GreenOf(color), p[2] = RedOf(color);
    }
  }
  return raster;
}

std::string LoadError(Picture& picture, const Bytes& bytes) {
  return ErrorOf([&] { picture.LoadStream(bytes); });
}

// Takes the height before the width, in the order of the settings; swapping them compiles without
// a warning.
void CutToBmpTiles(Picture& picture, const std::filesystem::path& folder, int tile_height,
                   int tile_width) {
  CutSettings settings;
  settings.tile_height = tile_height;
  settings.tile_width = tile_width;
  settings.output_folder = OutputFolderFor(folder.string());
  settings.save_jpg = false;
  RunCut(picture, settings, nullptr);
}

}  // namespace tilvex::testing
