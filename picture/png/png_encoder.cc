#include "picture/png/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <new>

#include "picture/error.h"

namespace tilvex {

namespace {

// libpng reports errors through a callback that must not return: it keeps
// the reason, in place (nothing may allocate or throw in a C frame), and
// jumps back to Guarded; EncodePng then throws.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Bytes* out = nullptr;
  bool failed = false;
  bool out_of_memory = false;
  char reason[128] = {};

  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

extern "C" void OnPngWriteError(png_structp png, png_const_charp message) {
  auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
  std::snprintf(writer->reason, sizeof writer->reason, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

extern "C" void OnPngWriteWarning(png_structp, png_const_charp) {}

extern "C" void WritePngToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
  try {
    writer->out->insert(writer->out->end(), data, data + length);
  } catch (...) {
    writer->out_of_memory = true;
  }
  // Outside the handler: the jump must not leave a caught exception behind.
  if (writer->out_of_memory) png_error(png, "out of memory");
}

extern "C" void FlushPngNothing(png_structp) {}

// Runs `step` (libpng calls only, nothing with a destructor) so that a
// libpng error comes back here and is noted in `writer`; the writer lives
// outside this frame, so what the callbacks noted is read safely after the
// jump.
template <typename Step>
void Guarded(PngWriter& writer, Step step) {
  if (setjmp(png_jmpbuf(writer.png))) {
    writer.failed = true;
    return;
  }
  step();
}

// zlib's fastest level: tiles are many and small, and a higher level buys
// a few per cent of size for several times the time. Of the filters, Up
// costs least and, with this level, gives files as small as Sub on photos
// and half the size on drawings; Paeth gains a tenth more for a third more
// time, no filter doubles the size and the time deflate takes.
constexpr int kCompressionLevel = 1;
constexpr int kFilters = PNG_FILTER_UP;

}  // namespace

void EncodePng(const Raster& image, bool opacity, Bytes& out) {
  PngWriter writer;
  writer.out = &out;
  writer.png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, OnPngWriteError, OnPngWriteWarning);
  if (writer.png == nullptr) throw std::bad_alloc();
  writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) throw std::bad_alloc();
  const std::size_t start = out.size();
  Guarded(writer, [&] {
    png_set_write_fn(writer.png, &writer, WritePngToBytes, FlushPngNothing);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(image.Width()),
                 static_cast<png_uint_32>(image.Height()), 8,
                 opacity ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(writer.png, kCompressionLevel);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, kFilters);
    png_write_info(writer.png, writer.info);
    png_set_bgr(writer.png);
    if (!opacity) png_set_filler(writer.png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.Height(); ++y) png_write_row(writer.png, image.Row(y));
    png_write_end(writer.png, nullptr);
  });
  if (writer.failed) {
    out.resize(start);
    if (writer.out_of_memory) throw std::bad_alloc();
    Fail(Fault::kPngEncodingError, {.text = writer.reason});
  }
}

}  // namespace tilvex
