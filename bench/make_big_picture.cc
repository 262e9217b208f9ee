// Writes a large colour picture row by row, never whole in memory, for the
// benchmarks of cuts in bands (bench/cut_gigapixel_bench.sh,
// bench/cut_vips_bench.sh):
//
//   make_big_picture WIDTH HEIGHT OUT.jpg|OUT.png [--alpha]
//
// Smooth gradients under squares of 256 pixels: something like a scanned
// map, which compresses as photos and drawings do. With --alpha (a PNG) the
// picture is transparent too: an opaque oval that fades out towards the
// corners, which are clear, and the light squares half transparent.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
// jpeglib.h needs stdio's types first.
#include <jpeglib.h>

namespace {

void Row(int y, int width, int height, std::vector<unsigned char>& row) {
  for (int x = 0; x < width; ++x) {
    const bool light = (x / 256 + y / 256) % 2 == 1;
    row[3 * x] = static_cast<unsigned char>(255LL * x / width);
    row[3 * x + 1] = static_cast<unsigned char>(255LL * y / height);
    row[3 * x + 2] = light ? 200 : static_cast<unsigned char>((x ^ y) & 63);
  }
}

bool WriteJpeg(std::FILE* file, int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(3 * static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    Row(y, width, height, row);
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The opacity of pixel x, y with --alpha.
unsigned char Alpha(int x, int y, int width, int height) {
  const double dx = (2.0 * x - width) / width;
  const double dy = (2.0 * y - height) / height;
  const double d = dx * dx + dy * dy;  // 0 in the middle, 1 on the oval
  const double fade = d < 0.5 ? 1.0 : d > 1.0 ? 0.0 : (1.0 - d) / 0.5;
  const bool light = (x / 256 + y / 256) % 2 == 1;
  return static_cast<unsigned char>(255 * fade * (light ? 0.5 : 1.0) + 0.5);
}

bool WritePng(std::FILE* file, int width, int height, bool alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(3 * static_cast<std::size_t>(width));
  std::vector<unsigned char> rgba(alpha ? 4 * static_cast<std::size_t>(width) : 0);
  for (int y = 0; y < height; ++y) {
    Row(y, width, height, row);
    if (!alpha) {
      png_write_row(png, row.data());
      continue;
    }
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) rgba[4 * x + c] = row[3 * x + c];
      rgba[4 * x + 3] = Alpha(x, y, width, height);
    }
    png_write_row(png, rgba.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool alpha = argc == 5 && std::string(argv[4]) == "--alpha";
  if (argc != 4 && !alpha) {
    std::fprintf(stderr, "usage: make_big_picture WIDTH HEIGHT OUT.jpg|OUT.png [--alpha]\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const std::string out = argv[3];
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return 2;
  std::FILE* file = std::fopen(out.c_str(), "wb");
  if (file == nullptr) return 1;
  const bool png = out.size() > 4 && out.compare(out.size() - 4, 4, ".png") == 0;
  if (alpha && !png) return 2;
  const bool ok = png ? WritePng(file, width, height, alpha) : WriteJpeg(file, width, height);
  return std::fclose(file) == 0 && ok ? 0 : 1;
}
