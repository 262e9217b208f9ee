#include "picture/png/png_decoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture/byte_reader.h"
#include "picture/error.h"
#include "picture/limits.h"

namespace tilvex {

// libpng reports errors through a callback that must not return: it keeps
// the reason and jumps back to the one frame that set the jump (Guarded),
// which throws. Nothing with a destructor lives in the frames jumped over.
struct PngRowReader::State {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // libpng's text of the error, copied in its callback without allocating:
  // nothing may throw inside the library's frames.
  char reason[256] = {};
  // Memory input.
  ByteSpan bytes;
  std::size_t position = 0;
  // File input.
  std::FILE* file = nullptr;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  bool opacity = false;
  Holding holding = Holding::kWhole;
  // Set once the reader asks for bytes after the last row has been handed
  // out: the reading stops there (see StopAfterLastRow).
  bool rows_complete = false;
  // Set when the file ended before the reader was done with it.
  bool cut_short = false;
  // Where the reading is, and the chunk it is in (the signature counts as
  // one that ends at byte 8), followed from the chunk headers libpng reads.
  std::uint64_t offset = 0;
  std::uint64_t chunk_start = 0;
  std::uint64_t chunk_end = 8;
  long file_base = 0;

  ~State() { png_destroy_read_struct(&png, &info, nullptr); }
};

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

extern "C" void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngRowReader::State*>(png_get_error_ptr(png));
  std::snprintf(state->reason, sizeof state->reason, "%s", message != nullptr ? message : "");
  png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, which libpng drops) are not reported.
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

[[noreturn]] void EndsEarly(png_structp png, PngRowReader::State& state) {
  state.cut_short = true;
  png_error(png, "the file ends early");
}

// The CRC of the chunk the reading is in, which libpng checks only once the
// chunk is read to its end: read again (bytes, not inflated data), and
// compared here.
void CheckChunkCrc(png_structp png, PngRowReader::State& state) {
  if (state.chunk_start < 8 || state.offset >= state.chunk_end) return;
  const std::uint64_t from = state.chunk_start + 4;  // the name, then the data
  const std::uint64_t size = state.chunk_end - 4 - from;
  std::uint8_t name[4];
  std::uint8_t stored[4];
  uLong crc = crc32(0, nullptr, 0);
  if (state.file == nullptr) {
    if (state.chunk_end > state.bytes.size()) EndsEarly(png, state);
    const std::uint8_t* chunk = state.bytes.data() + from;
    std::memcpy(name, chunk, 4);
    for (std::uint64_t done = 0; done < size;) {
      const auto piece = static_cast<uInt>(std::min<std::uint64_t>(size - done, 1 << 30));
      crc = crc32(crc, chunk + done, piece);
      done += piece;
    }
    std::memcpy(stored, chunk + size, 4);
  } else {
    if (std::fseek(state.file, state.file_base + static_cast<long>(from), SEEK_SET) != 0) {
      EndsEarly(png, state);
    }
    std::uint8_t buffer[1 << 16];
    for (std::uint64_t done = 0; done < size;) {
      const auto piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - done, sizeof buffer));
      if (std::fread(buffer, 1, piece, state.file) != piece) EndsEarly(png, state);
      if (done == 0) std::memcpy(name, buffer, 4);
      crc = crc32(crc, buffer, static_cast<uInt>(piece));
      done += piece;
    }
    if (std::fread(stored, 1, 4, state.file) != 4) EndsEarly(png, state);
  }
  if (crc != LoadBigU32(stored)) {
    char message[32];
    std::snprintf(message, sizeof message, "%.4s: CRC error", reinterpret_cast<char*>(name));
    png_error(png, message);
  }
}

// Once every row is out, libpng goes on to inflate whatever compressed data
// follows to its end only to check it, and a small file can hold gigabytes
// of it. The rows are in the caller's hands by then, so any read past that
// point ends the decoding as a success instead (Guarded), once the chunk
// the rows ended in has been checked as libpng would.
void StopAfterLastRow(png_structp png, PngRowReader::State& state) {
  if (state.height == 0) return;  // the header is still being read
  const bool done = state.interlaced ? png_get_current_pass_number(png) >= 7
                                     : png_get_current_row_number(png) >= png_uint_32(state.height);
  if (!done) return;
  CheckChunkCrc(png, state);
  state.rows_complete = true;
  png_longjmp(png, 1);
}

// Follows the chunks as libpng reads them: a chunk's header is the 8 bytes
// read where the one before ends.
void Track(PngRowReader::State& state, const std::uint8_t* read, std::size_t length) {
  if (state.offset == state.chunk_end && length == 8) {
    state.chunk_start = state.offset;
    state.chunk_end = state.offset + 12 + LoadBigU32(read);
  }
  state.offset += length;
}

extern "C" void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngRowReader::State*>(png_get_io_ptr(png));
  StopAfterLastRow(png, *state);
  if (length > state->bytes.size() - state->position) EndsEarly(png, *state);
  std::memcpy(out, state->bytes.data() + state->position, length);
  state->position += length;
  Track(*state, out, length);
}

extern "C" void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngRowReader::State*>(png_get_io_ptr(png));
  StopAfterLastRow(png, *state);
  if (std::fread(out, 1, length, state->file) != length) EndsEarly(png, *state);
  Track(*state, out, length);
}

// Runs `step` (libpng calls only) so that a libpng error ends in a throw.
template <typename Step>
void Guarded(PngRowReader::State& state, Step step) {
  if (setjmp(png_jmpbuf(state.png))) {
    if (state.rows_complete) return;
    if (state.cut_short) Fail(Fault::kCutShort, {.text = "PNG"});
    Fail(Fault::kInvalidPng, {.text = state.reason});
  }
  step();
}

}  // namespace

bool HasPngSignature(ByteSpan bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

void CheckPngHead(ByteSpan head, Holding holding) {
  if (!HasPngSignature(head)) Fail(Fault::kInvalidPng, {.text = "Not a PNG file"});
  // The header chunk comes first: length, "IHDR", width, height.
  if (head.size() >= 24 && std::memcmp(head.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t width = LoadBigU32(head.data() + 16);
    const std::uint32_t height = LoadBigU32(head.data() + 20);
    // Sizes the PNG standard forbids make the file invalid, not too large
    // for memory: 1 to 2^31 - 1 each (libpng's own words).
    constexpr std::uint32_t kLargest = 0x7FFFFFFF;
    if (width == 0) Fail(Fault::kInvalidPng, {.text = "Image width is zero in IHDR"});
    if (width > kLargest) Fail(Fault::kInvalidPng, {.text = "Invalid image width in IHDR"});
    if (height == 0) Fail(Fault::kInvalidPng, {.text = "Image height is zero in IHDR"});
    if (height > kLargest) {
      Fail(Fault::kInvalidPng, {.text = "Invalid image height in IHDR"});
    }
    // Whether the picture is interlaced (and so held whole) is told by the
    // byte after the header's depths and methods.
    const bool interlaced = head.size() >= 29 && head[28] != 0;
    CheckPictureSize(width, height, interlaced ? Holding::kWhole : holding);
  }
}

PngRowReader::PngRowReader(ByteSpan bytes) : state_(std::make_unique<State>()) {
  state_->bytes = bytes;
  Start();
}

PngRowReader::PngRowReader(std::FILE* file, Holding holding) : state_(std::make_unique<State>()) {
  state_->file = file;
  state_->file_base = std::ftell(file);
  state_->holding = holding;
  Start();
}

PngRowReader::~PngRowReader() = default;

void PngRowReader::Start() {
  State& s = *state_;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnPngError, OnPngWarning);
  if (s.png == nullptr) throw std::bad_alloc();
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw std::bad_alloc();
  if (s.file != nullptr) {
    png_set_read_fn(s.png, &s, ReadFromFile);
  } else {
    png_set_read_fn(s.png, &s, ReadFromMemory);
  }
  // libpng's own limit on either side (a million pixels by default) is set
  // to the largest ours allow, which are checked below with their own
  // message.
  const DecodeLimits& limits = CurrentDecodeLimits();
  const std::int64_t side =
      std::min<std::int64_t>(std::max(limits.max_pixels, limits.max_band_side), PNG_UINT_31_MAX);
  png_set_user_limits(s.png, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side));
  Guarded(s, [&s] { png_read_info(s.png, s.info); });

  const png_uint_32 width = png_get_image_width(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
  // Interlaced rows come only with the whole picture.
  CheckPictureSize(width, height, s.interlaced ? Holding::kWhole : s.holding);
  s.width = static_cast<int>(width);
  s.height = static_cast<int>(height);

  Guarded(s, [&s] {
    const int color_type = png_get_color_type(s.png, s.info);
    const int bit_depth = png_get_bit_depth(s.png, s.info);
    if (bit_depth == 16) png_set_scale_16(s.png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    s.opacity = (color_type & PNG_COLOR_MASK_ALPHA) != 0;
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
      png_set_tRNS_to_alpha(s.png);
      s.opacity = true;
    }
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
      png_set_gray_to_rgb(s.png);
    }
    png_set_bgr(s.png);
    // Opaque pictures get an opacity byte of 255 (a tRNS chunk has already
    // made its own alpha channel).
    png_set_add_alpha(s.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
  });
  if (png_get_rowbytes(state_->png, state_->info) != 4 * static_cast<std::size_t>(s.width)) {
    Fail(Fault::kInvalidPng);
  }
}

int PngRowReader::Width() const { return state_->width; }
int PngRowReader::Height() const { return state_->height; }
bool PngRowReader::Interlaced() const { return state_->interlaced; }
bool PngRowReader::HasOpacity() const { return state_->opacity; }

void PngRowReader::ReadRows(std::uint8_t* const* rows, int count) {
  State& s = *state_;
  Guarded(s, [&s, rows, count] {
    png_read_rows(s.png, const_cast<png_bytepp>(rows), nullptr, static_cast<png_uint_32>(count));
  });
}

void PngRowReader::ReadImage(std::uint8_t* const* rows) {
  State& s = *state_;
  Guarded(s, [&s, rows] { png_read_image(s.png, const_cast<png_bytepp>(rows)); });
}

Raster DecodePng(ByteSpan bytes) {
  PngRowReader reader(bytes);
  Raster image;
  image.Allocate(reader.Width(), reader.Height(), 32);
  std::vector<std::uint8_t*> rows(static_cast<std::size_t>(reader.Height()));
  for (int y = 0; y < reader.Height(); ++y) rows[y] = image.MutableRow(y);
  reader.ReadImage(rows.data());
  return image;
}

}  // namespace tilvex
