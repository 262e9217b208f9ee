#include "picture/jpeg/jpeg_codec.h"

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes and ERREXIT.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/error.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the frame that set `jump`, which then throws.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

extern "C" void OnJpegError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::longjmp(manager->jump, 1);
}

// Warnings and trace output are not reported.
extern "C" void OnJpegMessage(j_common_ptr, int) {}
extern "C" void OnJpegOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = OnJpegError;
  manager.pub.emit_message = OnJpegMessage;
  manager.pub.output_message = OnJpegOutput;
}

[[noreturn]] void FailJpeg(int code) { Fail("JPEG error #" + std::to_string(code)); }

// Runs `body`, whose library calls may jump back here on an error, which
// then throws. The jump point is set in this frame alone, which holds
// nothing that changes after it, and `body` keeps everything that lives
// across a call into the library in the codec's state (outside both
// frames): no local can lose its value to the jump, and no destructor is
// jumped over.
template <class Body>
void Guarded(ErrorManager& errors, Body&& body) {
  if (setjmp(errors.jump)) FailJpeg(errors.pub.msg_code);
  body();
}

// Every scan of a file with several scans is a pass over all the picture's
// blocks, and a scan can take a few bytes, so their number bounds the cost
// of decoding at a multiple of the picture's area. Encoders write about
// ten; ten times as many are refused as a progression that makes no sense.
constexpr int kMaxScans = 100;

extern "C" void OnJpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    ERREXIT(cinfo, JERR_BAD_PROGRESSION);
  }
}

struct Decompressor {
  Decompressor() {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = OnJpegProgress;
    cinfo.progress = &progress;
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  jpeg_progress_mgr progress{};
};

struct Compressor {
  Compressor() {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    jpeg_create_compress(&cinfo);
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> converted;  // one row as blue, green, red, unused
};

void SetSource(jpeg_decompress_struct& cinfo, ByteSpan bytes) {
  // An empty buffer makes the library fail with its empty-input error.
  jpeg_mem_src(&cinfo, bytes.empty() ? nullptr : bytes.data(),
               static_cast<unsigned long>(bytes.size()));
}

}  // namespace

JpegHeader ReadJpegHeader(ByteSpan bytes) {
  Decompressor d;
  JpegHeader header;
  Guarded(d.errors, [&] {
    SetSource(d.cinfo, bytes);
    jpeg_read_header(&d.cinfo, TRUE);
    header.width = static_cast<int>(d.cinfo.image_width);
    header.height = static_cast<int>(d.cinfo.image_height);
    header.grayscale = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    header.progressive = jpeg_has_multiple_scans(&d.cinfo);
  });
  return header;
}

void CheckJpegStart(ByteSpan head) {
  // The header reader fails on the first two bytes when they are not the
  // marker, whatever follows them.
  if (head.size() >= 2 && (head[0] != 0xFF || head[1] != 0xD8)) ReadJpegHeader(head.first(2));
}

struct JpegRowReader::State {
  Decompressor d;
  int bits_per_pixel = 24;
  std::vector<Color> palette;
};

JpegRowReader::JpegRowReader(ByteSpan bytes, const JpegOptions& options)
    : state_(std::make_unique<State>()) {
  Guarded(state_->d.errors, [&] {
    SetSource(state_->d.cinfo, bytes);
    Start(options);
  });
}

JpegRowReader::JpegRowReader(std::FILE* file, const JpegOptions& options)
    : state_(std::make_unique<State>()) {
  Guarded(state_->d.errors, [&] {
    jpeg_stdio_src(&state_->d.cinfo, file);
    Start(options);
  });
}

JpegRowReader::~JpegRowReader() = default;

void JpegRowReader::Start(const JpegOptions& options) {
  // Runs inside a constructor's guard.
  jpeg_decompress_struct& cinfo = state_->d.cinfo;
  jpeg_read_header(&cinfo, TRUE);
  // Full size, best quality.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_block_smoothing = TRUE;
  cinfo.dct_method = JDCT_FLOAT;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.dither_mode = JDITHER_FS;
  cinfo.two_pass_quantize = TRUE;
  if (options.grayscale) cinfo.out_color_space = JCS_GRAYSCALE;

  const bool indexed = cinfo.out_color_space == JCS_GRAYSCALE;
  if (indexed) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  } else {
    // Samples go straight into the raster's blue, green, red order. Files of
    // four components cannot be converted and fail with the library's
    // conversion error.
    cinfo.out_color_space = JCS_EXT_BGR;
  }
  jpeg_calc_output_dimensions(&cinfo);
  // Checked before the library allocates its buffers for the picture.
  CheckedPixelAreaBytes(cinfo.output_width, cinfo.output_height, 32);
  jpeg_start_decompress(&cinfo);
  state_->bits_per_pixel = indexed ? 8 : 24;
  if (indexed) {
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
      if (cinfo.out_color_components == 1) {
        JSAMPLE grey = cinfo.colormap[0][i];
        state_->palette.push_back(MakeColor(grey, grey, grey));
      } else {
        state_->palette.push_back(
            MakeColor(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]));
      }
    }
  }
}

int JpegRowReader::Width() const { return static_cast<int>(state_->d.cinfo.output_width); }
int JpegRowReader::Height() const { return static_cast<int>(state_->d.cinfo.output_height); }
int JpegRowReader::BitsPerPixel() const { return state_->bits_per_pixel; }
const std::vector<Color>& JpegRowReader::Palette() const { return state_->palette; }

void JpegRowReader::ReadRows(std::uint8_t* const* rows, int count) {
  jpeg_decompress_struct& cinfo = state_->d.cinfo;
  Guarded(state_->d.errors, [&] {
    int done = 0;
    while (done < count && cinfo.output_scanline < cinfo.output_height) {
      JDIMENSION got = jpeg_read_scanlines(&cinfo, const_cast<JSAMPARRAY>(rows + done),
                                           static_cast<JDIMENSION>(count - done));
      done += static_cast<int>(got);
    }
  });
}

void JpegRowReader::Finish() {
  Guarded(state_->d.errors, [&] { jpeg_finish_decompress(&state_->d.cinfo); });
}

void DecodeJpeg(ByteSpan bytes, const JpegOptions& options, Raster& raster) {
  JpegRowReader reader(bytes, options);
  raster.Allocate(reader.Width(), reader.Height(), reader.BitsPerPixel());
  if (reader.BitsPerPixel() == 8) raster.SetPalette(reader.Palette());
  std::uint8_t* bits = raster.MutableBits();
  std::uint8_t* rows[16];
  for (int top = 0; top < reader.Height(); top += 16) {
    int count = std::min(16, reader.Height() - top);
    for (int i = 0; i < count; ++i) rows[i] = bits + raster.Stride() * (top + i);
    reader.ReadRows(rows, count);
  }
  reader.Finish();
}

namespace {

void Compress(const Raster& raster, const JpegOptions& options, Compressor& c) {
  jpeg_compress_struct& cinfo = c.cinfo;
  jpeg_mem_dest(&cinfo, &c.buffer, &c.size);

  const int bpp = raster.BitsPerPixel();
  const bool direct32 = bpp == 32 && raster.Masks() == DefaultMasks(32);
  const bool direct24 = bpp == 24;
  cinfo.image_width = static_cast<JDIMENSION>(raster.Width());
  cinfo.image_height = static_cast<JDIMENSION>(raster.Height());
  // The encoder receives red, green and blue samples; libjpeg-turbo reads
  // them in the raster's own blue, green, red order without a copy.
  cinfo.input_components = direct24 ? 3 : 4;
  cinfo.in_color_space = direct24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);
  cinfo.dct_method = JDCT_FLOAT;
  jpeg_set_quality(&cinfo, options.quality, TRUE);
  if (options.grayscale) jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  if (options.progressive_encoding) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  if (!direct32 && !direct24) c.converted.resize(static_cast<std::size_t>(raster.Width()) * 4);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = static_cast<int>(cinfo.next_scanline);
    JSAMPROW row;
    if (direct32 || direct24) {
      row = const_cast<JSAMPROW>(raster.Row(y));
    } else {
      raster.ConvertRowToBgrx(y, 0, raster.Width(), c.converted.data());
      row = c.converted.data();
    }
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
}

}  // namespace

void EncodeJpeg(const Raster& raster, const JpegOptions& options, Bytes& out) {
  if (raster.Width() == 0 || raster.Height() == 0 || !raster.HasPixels()) return;
  Compressor c;
  Guarded(c.errors, [&] { Compress(raster, options, c); });
  out.insert(out.end(), c.buffer, c.buffer + c.size);
}

}  // namespace tilvex
