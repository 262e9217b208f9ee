/*
 * Makes JPEG files in memory with libjpeg from a short description, decodes four-component ones
 * back to raw samples, and assembles an EXIF block by hand. The libjpeg calls follow a fixed
 * order: defaults first, then the settings that override them, then start, rows and finish.
 */
#include "tests/jpeg_fixture.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

namespace tilvex::testing {

Bytes EncodeJpegFile(const JpegFile& file) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The standard error manager prints a message and exits the process on a fatal error, so no
  // failure returns to the code below.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  // Starting from a null buffer makes libjpeg allocate the output itself, and it is left to the
  // caller to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const bool four = file.space == JpegSpace::kCmyk || file.space == JpegSpace::kYcck;
  cinfo.image_width = static_cast<JDIMENSION>(file.width);
  cinfo.image_height = static_cast<JDIMENSION>(file.height);
  cinfo.input_components = four ? 4 : 3;
  cinfo.in_color_space = four ? JCS_CMYK : JCS_RGB;
  // Needs in_color_space already set, since it picks the stored colour space from it: YCbCr for
  // RGB input, which is why kYcc needs no call below, and CMYK for CMYK input. It also resets
  // quality and so comes before jpeg_set_quality.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, file.quality, TRUE);
  switch (file.space) {
    case JpegSpace::kRgb:
      jpeg_set_colorspace(&cinfo, JCS_RGB);
      break;
    case JpegSpace::kYcc:
      break;
    case JpegSpace::kCmyk:
      jpeg_set_colorspace(&cinfo, JCS_CMYK);
      break;
    case JpegSpace::kYcck:
      jpeg_set_colorspace(&cinfo, JCS_YCCK);
      break;
  }
  // Every sample at full resolution, so that pictures of flat blocks decode
  // to their very samples.
  for (int i = 0; i < cinfo.num_components; ++i) {
    // Must come after the switch, because jpeg_set_colorspace fills in sampling factors of its
    // own.
    cinfo.comp_info[i].h_samp_factor = 1;
    cinfo.comp_info[i].v_samp_factor = 1;
  }
  // jpeg_set_colorspace sets both marker flags too, so they are overridden only here, after it.
  cinfo.write_JFIF_header = FALSE;
  cinfo.write_Adobe_marker = file.adobe_marker ? TRUE : FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only between the start of compression and the first scanline.
  if (file.app1) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, file.app1->data(),
                      static_cast<unsigned>(file.app1->size()));
  }
  const std::size_t row_bytes = static_cast<std::size_t>(file.width) * (four ? 4 : 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(file.samples.data() + row_bytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer's address and size are final only once jpeg_finish_compress has flushed the output.
  Bytes bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

std::vector<std::uint8_t> DecodeCmykSamples(const Bytes& file) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header fills in default decoding settings, so these assignments must stand between
  // it and jpeg_start_decompress.
  cinfo.dct_method = JDCT_FLOAT;
  cinfo.do_block_smoothing = TRUE;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  std::vector<std::uint8_t> samples(std::size_t{4} * cinfo.output_width * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = samples.data() + std::size_t{4} * cinfo.output_width * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return samples;
}

std::vector<std::uint8_t> RgbSamples(const Raster& raster) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      const Color c = raster.PixelColor(x, y);
      samples.insert(samples.end(),
                     {static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8 & 0xFF),
                      static_cast<std::uint8_t>(c >> 16 & 0xFF)});
    }
  }
  return samples;
}

Bytes ExifBlock(int orientation, bool big_endian) {
  Bytes block = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    const auto high = static_cast<std::uint8_t>(v >> 8);
    const auto low = static_cast<std::uint8_t>(v);
    block.push_back(big_endian ? high : low);
    block.push_back(big_endian ? low : high);
  };
  auto u32 = [&](std::uint32_t v) {
    // Both halves and the bytes within them change order: 640 is 00 00 02 80 in big-endian and 80
    // 02 00 00 in little-endian.
    if (big_endian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  block.push_back(big_endian ? 'M' : 'I');
  block.push_back(big_endian ? 'M' : 'I');
  u16(42);
  // Offsets count from the byte-order mark, not from the "Exif" prefix.
  u32(8);  // the first directory follows the header
  u16(2);  // two entries: a width in pixels, then the orientation
  u16(0x0100);
  u16(4);
  u32(1);
  u32(640);
  u16(0x0112);
  u16(3);
  u32(1);
  // A 16-bit value fills the first two of the entry's four value bytes in either byte order, so
  // the padding comes after it; a single u32 would misplace it in big-endian.
  u16(static_cast<unsigned>(orientation));
  u16(0);
  u32(0);  // no further directory
  return block;
}

}  // namespace tilvex::testing
