#include "picture/png/png_decoder.h"

#include <png.h>

#include <csetjmp>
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
  std::string reason;
  // Memory input.
  ByteSpan bytes;
  std::size_t position = 0;
  // File input.
  std::FILE* file = nullptr;
  int width = 0;
  int height = 0;
  bool interlaced = false;

  ~State() { png_destroy_read_struct(&png, &info, nullptr); }
};

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

extern "C" void OnPngError(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngRowReader::State*>(png_get_error_ptr(png));
  state->reason = message != nullptr ? message : "";
  png_longjmp(png, 1);
}

// Warnings (a damaged ancillary chunk, which libpng drops) are not reported.
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

extern "C" void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngRowReader::State*>(png_get_io_ptr(png));
  if (length > state->bytes.size() - state->position) png_error(png, "the file ends early");
  std::memcpy(out, state->bytes.data() + state->position, length);
  state->position += length;
}

extern "C" void ReadFromFile(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngRowReader::State*>(png_get_io_ptr(png));
  if (std::fread(out, 1, length, state->file) != length) png_error(png, "the file ends early");
}

// Runs `step` (libpng calls only) so that a libpng error ends in a throw.
template <typename Step>
void Guarded(PngRowReader::State& state, Step step) {
  if (setjmp(png_jmpbuf(state.png))) {
    Fail(std::string(kInvalidPngMessage) + ": " + state.reason);
  }
  step();
}

}  // namespace

bool HasPngSignature(ByteSpan bytes) {
  return bytes.size() >= sizeof kSignature &&
         std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

void CheckPngHead(ByteSpan head) {
  if (!HasPngSignature(head)) Fail(std::string(kInvalidPngMessage) + ": Not a PNG file");
  // The header chunk comes first: length, "IHDR", width, height.
  if (head.size() >= 24 && std::memcmp(head.data() + 12, "IHDR", 4) == 0) {
    const std::uint32_t width = LoadBigU32(head.data() + 16);
    const std::uint32_t height = LoadBigU32(head.data() + 20);
    // Sizes the PNG standard forbids make the file invalid, not too large
    // for memory: 1 to 2^31 - 1 each (libpng's own words).
    constexpr std::uint32_t kLargest = 0x7FFFFFFF;
    if (width == 0) Fail(std::string(kInvalidPngMessage) + ": Image width is zero in IHDR");
    if (width > kLargest) Fail(std::string(kInvalidPngMessage) + ": Invalid image width in IHDR");
    if (height == 0) Fail(std::string(kInvalidPngMessage) + ": Image height is zero in IHDR");
    if (height > kLargest) {
      Fail(std::string(kInvalidPngMessage) + ": Invalid image height in IHDR");
    }
    CheckedPixelAreaBytes(width, height, 32);
  }
}

PngRowReader::PngRowReader(ByteSpan bytes) : state_(std::make_unique<State>()) {
  state_->bytes = bytes;
  Start();
}

PngRowReader::PngRowReader(std::FILE* file) : state_(std::make_unique<State>()) {
  state_->file = file;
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
  Guarded(s, [&s] { png_read_info(s.png, s.info); });

  const png_uint_32 width = png_get_image_width(s.png, s.info);
  const png_uint_32 height = png_get_image_height(s.png, s.info);
  CheckedPixelAreaBytes(width, height, 32);
  s.width = static_cast<int>(width);
  s.height = static_cast<int>(height);
  s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;

  Guarded(s, [&s] {
    const int color_type = png_get_color_type(s.png, s.info);
    const int bit_depth = png_get_bit_depth(s.png, s.info);
    if (bit_depth == 16) png_set_scale_16(s.png);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(s.png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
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
    Fail(kInvalidPngMessage);
  }
}

int PngRowReader::Width() const { return state_->width; }
int PngRowReader::Height() const { return state_->height; }
bool PngRowReader::Interlaced() const { return state_->interlaced; }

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
