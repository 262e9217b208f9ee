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
#include "picture/jpeg/exif_orientation.h"
#include "picture/limits.h"

namespace tilvex {

namespace {

// libjpeg reports errors through a callback that must not return; it jumps
// back to the frame that set `jump`, which then throws with what the
// callback kept.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  // While set, a warning that pixel data is missing or corrupt ends the
  // decoding as an error: the library would go on and fill the rest grey.
  bool damage_is_error = true;
  // The file has more scans than kMaxScans.
  bool too_many_scans = false;
  // The header's size and the library's text, when the error came.
  std::int64_t width = 0;
  std::int64_t height = 0;
  char text[JMSG_LENGTH_MAX] = {};
};

extern "C" void OnJpegError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (cinfo->is_decompressor) {
    const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    manager->width = d->image_width;
    manager->height = d->image_height;
  }
  cinfo->err->format_message(cinfo, manager->text);
  std::longjmp(manager->jump, 1);
}

// The warnings that say pixels are missing or wrong: the data ends early
// (the library then makes up an end marker and grey rows), or coded data
// that cannot be decoded. The others say nothing of the pixels (an unknown
// JFIF revision or Adobe transform, a damaged ICC profile, which is not
// used) or, as bytes found between the end of coded data and the next
// marker, that a writer padded its data: every pixel was decoded before
// them, and every viewer shows such files.
bool IsDamageWarning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    default:
      return false;
  }
}

// Trace output is not reported, nor warnings that leave the pixels whole.
extern "C" void OnJpegMessage(j_common_ptr cinfo, int level) {
  const auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (level < 0 && manager->damage_is_error && IsDamageWarning(cinfo->err->msg_code)) {
    OnJpegError(cinfo);
  }
}
extern "C" void OnJpegOutput(j_common_ptr) {}

void InstallErrorManager(ErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = OnJpegError;
  manager.pub.emit_message = OnJpegMessage;
  manager.pub.output_message = OnJpegOutput;
}

// Every scan of a file with several scans is a pass over all the picture's
// blocks, and a scan can take a few bytes, so their number bounds the cost
// of decoding at a multiple of the picture's area. Encoders write about
// ten; ten times as many are refused as a progression that makes no sense.
constexpr int kMaxScans = 100;

[[noreturn]] void FailJpeg(const ErrorManager& errors) {
  if (errors.too_many_scans) Fail(Fault::kTooManyScans, {.limit = kMaxScans});
  Fail(Fault::kJpegError, {.text = errors.text,
                           .code = errors.pub.msg_code,
                           .width = errors.width,
                           .height = errors.height});
}

// Runs `body`, whose library calls may jump back here on an error, which
// then throws. The jump point is set in this frame alone, which holds
// nothing that changes after it, and `body` keeps everything that lives
// across a call into the library in the codec's state (outside both
// frames): no local can lose its value to the jump, and no destructor is
// jumped over.
template <class Body>
void Guarded(ErrorManager& errors, Body&& body) {
  if (setjmp(errors.jump)) FailJpeg(errors);
  body();
}

extern "C" void OnJpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
    reinterpret_cast<ErrorManager*>(cinfo->err)->too_many_scans = true;
    ERREXIT(cinfo, JERR_BAD_PROGRESSION);
  }
}

extern "C" boolean OnApp1Marker(j_decompress_ptr cinfo);

struct Decompressor {
  Decompressor() {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    // Making the library's state can fail too (out of memory), and fails
    // as every later call does: back to a jump point, never past one.
    try {
      Guarded(errors, [this] { jpeg_create_decompress(&cinfo); });
    } catch (...) {
      jpeg_destroy_decompress(&cinfo);
      throw;
    }
    cinfo.client_data = this;
    progress.progress_monitor = OnJpegProgress;
    cinfo.progress = &progress;
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, OnApp1Marker);
  }
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Reads the header and the EXIF block before it.
  void ReadHeader() {
    jpeg_read_header(&cinfo, TRUE);
    orientation = ExifOrientation(ByteSpan(exif.data(), exif_size));
  }

  jpeg_decompress_struct cinfo{};
  ErrorManager errors;
  jpeg_progress_mgr progress{};
  // The first EXIF block of the file. A segment holds at most 65533 bytes;
  // the space is set aside here, so nothing is allocated inside the
  // library's callback, and a file of many APP1 segments holds one.
  std::vector<std::uint8_t> exif = std::vector<std::uint8_t>(65533);
  std::size_t exif_size = 0;
  bool exif_seen = false;
  int orientation = 1;
};

// The next byte of the source; libjpeg's file and memory sources never
// suspend (at the end of the data they give an end-of-image marker).
int NextSourceByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0 && !src->fill_input_buffer(cinfo)) return 0;
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

// Keeps the body of the first APP1 segment that is an EXIF block and skips
// every other one.
extern "C" boolean OnApp1Marker(j_decompress_ptr cinfo) {
  static constexpr std::uint8_t kExifId[6] = {'E', 'x', 'i', 'f', 0, 0};
  auto* d = static_cast<Decompressor*>(cinfo->client_data);
  const int high = NextSourceByte(cinfo);
  const std::size_t marked = static_cast<std::size_t>(high << 8 | NextSourceByte(cinfo));
  const std::size_t length = marked >= 2 ? marked - 2 : 0;
  std::size_t got = 0;
  if (!d->exif_seen) {
    // The identifier first; the rest only when it names the EXIF block.
    while (got < length && got < sizeof kExifId) {
      d->exif[got++] = static_cast<std::uint8_t>(NextSourceByte(cinfo));
    }
    if (got == sizeof kExifId && std::memcmp(d->exif.data(), kExifId, sizeof kExifId) == 0) {
      while (got < length) d->exif[got++] = static_cast<std::uint8_t>(NextSourceByte(cinfo));
      d->exif_seen = true;
      d->exif_size = got;
    }
  }
  if (got < length) cinfo->src->skip_input_data(cinfo, static_cast<long>(length - got));
  return TRUE;
}

struct Compressor {
  Compressor() {
    InstallErrorManager(errors);
    cinfo.err = &errors.pub;
    try {
      Guarded(errors, [this] { jpeg_create_compress(&cinfo); });
    } catch (...) {
      jpeg_destroy_compress(&cinfo);
      throw;
    }
  }
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  jpeg_compress_struct cinfo{};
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

// x / 255 rounded to the nearest, for x up to 255 * 255.
inline std::uint8_t DivideBy255(unsigned x) {
  x += 128;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

// Rows of a four-component file decoded per library call.
constexpr int kCmykBandRows = 16;

// The colour of ink amounts as common viewers show it, without a colour
// profile: each ink takes away its share of the light the black leaves.
// Samples come inverted, 255 for no ink (see Start).
void CmykRowToBgr(const std::uint8_t* in, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned k = in[3];
    out[0] = DivideBy255(in[2] * k);
    out[1] = DivideBy255(in[1] * k);
    out[2] = DivideBy255(in[0] * k);
  }
}

}  // namespace

JpegHeader ReadJpegHeader(ByteSpan bytes) {
  Decompressor d;
  JpegHeader header;
  Guarded(d.errors, [&] {
    SetSource(d.cinfo, bytes);
    d.ReadHeader();
    header.width = static_cast<int>(d.cinfo.image_width);
    header.height = static_cast<int>(d.cinfo.image_height);
    header.grayscale = d.cinfo.jpeg_color_space == JCS_GRAYSCALE;
    header.progressive = jpeg_has_multiple_scans(&d.cinfo);
    header.orientation = d.orientation;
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
  // Four-component files: the library's CMYK rows, converted to ours.
  bool cmyk = false;
  std::vector<std::uint8_t> cmyk_rows;
  std::vector<JSAMPROW> cmyk_row_pointers;
};

JpegRowReader::JpegRowReader(ByteSpan bytes, const JpegOptions& options)
    : state_(std::make_unique<State>()) {
  Guarded(state_->d.errors, [&] {
    SetSource(state_->d.cinfo, bytes);
    Start(options, Holding::kWhole);
  });
}

JpegRowReader::JpegRowReader(std::FILE* file, const JpegOptions& options, Holding holding)
    : state_(std::make_unique<State>()) {
  Guarded(state_->d.errors, [&] {
    jpeg_stdio_src(&state_->d.cinfo, file);
    Start(options, holding);
  });
}

JpegRowReader::~JpegRowReader() = default;

void JpegRowReader::Start(const JpegOptions& options, Holding holding) {
  // Runs inside a constructor's guard.
  jpeg_decompress_struct& cinfo = state_->d.cinfo;
  state_->d.ReadHeader();
  // Full size, best quality.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  cinfo.do_block_smoothing = TRUE;
  cinfo.dct_method = JDCT_FLOAT;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.dither_mode = JDITHER_FS;
  cinfo.two_pass_quantize = TRUE;
  // The library gives four-component files (print work) only as CMYK; they
  // are turned into colour here, and grey output is not offered for them.
  state_->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // The inks are taken as stored inverted (0 is full ink), as Adobe's
  // programs write them, whether the file carries Adobe's marker or not:
  // nearly every four-component JPEG comes from those programs or follows
  // them, and viewers read them all so. ImageMagick decodes a CMYK file
  // without the marker exactly as the same file with it, and browsers take
  // every CMYK JPEG as inverted; plain amounts would show it as a negative.
  if (options.grayscale && !state_->cmyk) cinfo.out_color_space = JCS_GRAYSCALE;

  const bool indexed = cinfo.out_color_space == JCS_GRAYSCALE;
  if (indexed) {
    cinfo.quantize_colors = TRUE;
    cinfo.desired_number_of_colors = 236;
  } else if (state_->cmyk) {
    cinfo.out_color_space = JCS_CMYK;
  } else {
    // Samples go straight into the raster's blue, green, red order.
    cinfo.out_color_space = JCS_EXT_BGR;
  }
  jpeg_calc_output_dimensions(&cinfo);
  // Checked before the library allocates its buffers for the picture. A
  // file of several scans has the library keep every coefficient until the
  // last scan: it is held whole, however it is read.
  CheckPictureSize(cinfo.output_width, cinfo.output_height,
                   jpeg_has_multiple_scans(&cinfo) ? Holding::kWhole : holding);
  jpeg_start_decompress(&cinfo);
  state_->bits_per_pixel = indexed ? 8 : 24;
  if (state_->cmyk) {
    const std::size_t row_bytes = std::size_t{4} * cinfo.output_width;
    state_->cmyk_rows.resize(row_bytes * kCmykBandRows);
    for (int i = 0; i < kCmykBandRows; ++i) {
      state_->cmyk_row_pointers.push_back(state_->cmyk_rows.data() + row_bytes * i);
    }
  }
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

int JpegRowReader::Orientation() const { return state_->d.orientation; }
int JpegRowReader::Width() const { return static_cast<int>(state_->d.cinfo.output_width); }
int JpegRowReader::Height() const { return static_cast<int>(state_->d.cinfo.output_height); }
int JpegRowReader::BitsPerPixel() const { return state_->bits_per_pixel; }
const std::vector<Color>& JpegRowReader::Palette() const { return state_->palette; }

void JpegRowReader::ReadRows(std::uint8_t* const* rows, int count) {
  jpeg_decompress_struct& cinfo = state_->d.cinfo;
  if (state_->cmyk) {
    ReadCmykRows(rows, count);
    return;
  }
  Guarded(state_->d.errors, [&] {
    int done = 0;
    while (done < count && cinfo.output_scanline < cinfo.output_height) {
      JDIMENSION got = jpeg_read_scanlines(&cinfo, const_cast<JSAMPARRAY>(rows + done),
                                           static_cast<JDIMENSION>(count - done));
      done += static_cast<int>(got);
    }
  });
}

void JpegRowReader::ReadCmykRows(std::uint8_t* const* rows, int count) {
  State& s = *state_;
  jpeg_decompress_struct& cinfo = s.d.cinfo;
  const int width = static_cast<int>(cinfo.output_width);
  int done = 0;
  while (done < count && cinfo.output_scanline < cinfo.output_height) {
    JDIMENSION got = 0;
    Guarded(s.d.errors, [&] {
      got = jpeg_read_scanlines(&cinfo, s.cmyk_row_pointers.data(),
                                static_cast<JDIMENSION>(std::min(count - done, kCmykBandRows)));
    });
    for (JDIMENSION i = 0; i < got; ++i) {
      CmykRowToBgr(s.cmyk_row_pointers[i], width, rows[done + static_cast<int>(i)]);
    }
    done += static_cast<int>(got);
  }
}

void JpegRowReader::Finish() {
  // Every row is out and whole: what the file holds after its last coded
  // data (the end marker, or its absence) changes no pixel.
  state_->d.errors.damage_is_error = false;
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

// Compresses `part` of the raster (all of it unless its rows are read as
// they are).
void Compress(const Raster& raster, const Rect& part, const JpegOptions& options, Compressor& c) {
  jpeg_compress_struct& cinfo = c.cinfo;
  jpeg_mem_dest(&cinfo, &c.buffer, &c.size);

  const int bpp = raster.BitsPerPixel();
  const bool direct32 = bpp == 32 && raster.Masks() == DefaultMasks(32);
  const bool direct24 = bpp == 24;
  const std::size_t skip = static_cast<std::size_t>(part.left) * (bpp / 8);
  cinfo.image_width = static_cast<JDIMENSION>(part.Width());
  cinfo.image_height = static_cast<JDIMENSION>(part.Height());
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
      row = const_cast<JSAMPROW>(raster.Row(part.top + y) + skip);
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
  const Rect whole{0, 0, raster.Width(), raster.Height()};
  Guarded(c.errors, [&] { Compress(raster, whole, options, c); });
  out.insert(out.end(), c.buffer, c.buffer + c.size);
}

bool EncodesRowsAsTheyAre(const Raster& raster) {
  return raster.BitsPerPixel() == 24 ||
         (raster.BitsPerPixel() == 32 && raster.Masks() == DefaultMasks(32));
}

void EncodeJpegPart(const Raster& raster, const Rect& part, const JpegOptions& options,
                    Bytes& out) {
  if (part.Width() <= 0 || part.Height() <= 0 || !raster.HasPixels()) return;
  Compressor c;
  Guarded(c.errors, [&] { Compress(raster, part, options, c); });
  out.insert(out.end(), c.buffer, c.buffer + c.size);
}

}  // namespace tilvex
