/*
 * Decodes GIF bytes with giflib and copies the result into plain structs, so that tests can
 * compare another decoder's output with it. giflib pulls its input from memory through a callback
 * that advances a shared read position. The whole file is decoded first, then screen, palettes,
 * frames and extensions are copied out before the giflib handle is closed. A second function goes
 * the other way, putting a header and grey palette around bare image data so that giflib will
 * accept it.
 */
#include "tests/gif/giflib_oracle.h"

#include <gif_lib.h>

#include <cstring>
#include <stdexcept>

#include "picture/error.h"

namespace tilvex::testing {

namespace {

struct Reader {
  ByteSpan bytes;
  std::size_t at = 0;
};

// Near the end it returns fewer bytes than asked, which giflib takes as a read error; `at` never
// passes the size, so the subtraction cannot wrap.
int ReadFromSpan(GifFileType* file, GifByteType* to, int count) {
  auto* reader = static_cast<Reader*>(file->UserData);
  std::size_t n = std::min<std::size_t>(count, reader->bytes.size() - reader->at);
  std::memcpy(to, reader->bytes.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

std::vector<Color> PaletteOf(const ColorMapObject* map) {
  std::vector<Color> palette;
  if (map == nullptr) return palette;
  for (int i = 0; i < map->ColorCount; ++i) {
    palette.push_back(MakeColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
  }
  return palette;
}

// Low byte first, as GIF stores its 16-bit numbers: 300 becomes 0x2C 0x01.
void Put16(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

OracleGif DecodeWithGiflib(ByteSpan bytes) {
  Reader reader{bytes};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, ReadFromSpan, &error);
  if (file == nullptr) throw std::runtime_error(std::string("giflib: ") + GifErrorString(error));
  OracleGif gif;
  if (DGifSlurp(file) != GIF_OK) {
    // The message is built before closing, because closing frees `file`.
    std::string message = std::string("giflib: ") + GifErrorString(file->Error);
    DGifCloseFile(file, &error);
    throw std::runtime_error(message);
  }
  gif.version = bytes.size() >= 6 ? std::string(bytes.begin() + 3, bytes.begin() + 6) : "";
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  gif.background = file->SBackGroundColor;
  gif.global_palette = PaletteOf(file->SColorMap);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    OracleFrame frame;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    frame.interlaced = image.ImageDesc.Interlace;
    frame.local_table = image.ImageDesc.ColorMap != nullptr;
    frame.palette = frame.local_table ? PaletteOf(image.ImageDesc.ColorMap) : gif.global_palette;
    frame.indices.assign(image.RasterBits,
                         image.RasterBits + std::size_t(frame.width) * frame.height);
    GraphicsControlBlock gcb;
    // Without a graphics control block the frame keeps its defaults, with -1 for no transparent
    // index.
    if (DGifSavedExtensionToGCB(file, i, &gcb) == GIF_OK) {
      frame.transparent_index = gcb.TransparentColor;
      frame.delay_cs = gcb.DelayTime;
      frame.disposal = gcb.DisposalMode;
    }
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount >= 3) {
        // Byte 0 is the sub-block id; the count follows low byte first, so 1, 5, 0 gives 5.
        gif.loop_count = data.Bytes[1] | (data.Bytes[2] << 8);
      }
    }
    gif.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  return gif;
}

Bytes WrapImageData(int width, int height, int bits_per_pixel, ByteSpan image_data) {
  Bytes out = {'G', 'I', 'F', '8', '7', 'a'};
  Put16(out, width);
  Put16(out, height);
  out.push_back(static_cast<std::uint8_t>(0x80 | (bits_per_pixel - 1) << 4 | (bits_per_pixel - 1)));
  out.push_back(0);
  out.push_back(0);
  int entries = 1 << bits_per_pixel;
  for (int i = 0; i < entries; ++i) {
    // Spreads the greys over the full range: 2 bits give 0, 85, 170, 255. `bits_per_pixel` must be
    // 1 to 8.
    auto grey = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    out.insert(out.end(), {grey, grey, grey});
  }
  out.push_back(0x2C);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.push_back(0);
  out.insert(out.end(), image_data.begin(), image_data.end());
  out.push_back(0x3B);
  return out;
}

}  // namespace tilvex::testing
