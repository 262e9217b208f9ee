/*
 * Gives the tests a scratch folder, whole-file input and output, shell commands, image readers and
 * writers, generated pictures and pixel comparisons. The image readers and WritePpm go through
 * ReadFileBytes, WriteFileBytes or libpng, and pixels sit in 32-bit rasters in blue, green, red
 * order with a fourth byte that both readers set to zero. File trouble ends in FailTest, which
 * throws, so code after such a check can rely on it having passed.
 */
#include "tests/test_support.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "picture/error.h"

namespace tilvex::testing {

void FailTest(const std::string& message) { throw std::runtime_error(message); }

// Catches only Error. Another exception type passes through to the test, so a broken fixture is
// not mistaken for a reported message.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& error) {
    return error.what();
  }
  return kNoFailure;
}

std::filesystem::path CorpusDir() { return TILVEX_CORPUS_DIR; }
std::filesystem::path SourceDir() { return TILVEX_SOURCE_DIR; }

TempDir::TempDir() {
  std::random_device device;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tilvex-test-" + std::to_string(device()));
    // create_directory returns false when the folder already exists, so a clash with another run
    // draws a new number. Other errors, such as a missing parent, throw and end the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, which matters in a destructor that
  // may run while a failed test unwinds.
  std::filesystem::remove_all(path_, ignored);
}

Bytes ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) FailTest("test: cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, ByteSpan bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) FailTest("test: cannot write " + path.string());
}

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  // std::system returns -1 when no child could be started. That is no wait status, so it must not
  // reach WEXITSTATUS.
  if (status == -1) return -1;
  return WEXITSTATUS(status);
}

bool HaveProgram(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

void WritePpm(const Raster& raster, const std::filesystem::path& path) {
  std::string header =
      "P6\n" + std::to_string(raster.Width()) + " " + std::to_string(raster.Height()) + "\n255\n";
  Bytes bytes(header.begin(), header.end());
  // One row of four-byte pixels, reused for each row. PPM wants red first, so the bytes are taken
  // at offsets 2, 1, 0 and the fourth is dropped.
  std::vector<std::uint8_t> quads(static_cast<std::size_t>(raster.Width()) * 4);
  for (int y = 0; y < raster.Height(); ++y) {
    raster.ConvertRowToBgrx(y, 0, raster.Width(), quads.data());
    for (int x = 0; x < raster.Width(); ++x) {
      bytes.push_back(quads[4 * x + 2]);
      bytes.push_back(quads[4 * x + 1]);
      bytes.push_back(quads[4 * x]);
    }
  }
  WriteFileBytes(path, bytes);
}

Raster ReadPnm(const std::filesystem::path& path) {
  Bytes bytes = ReadFileBytes(path);
  std::size_t at = 0;
  // Returns the next header word, skipping white space and comments that run from '#' to the
  // line's end: "P6\n# note\n4 2\n255\n" gives P6, 4, 2, 255. It stops on the white space after
  // the word without consuming it. At the end of the data the word is empty, and std::stoi then
  // throws.
  auto token = [&] {
    while (at < bytes.size() && (std::isspace(bytes[at]) || bytes[at] == '#')) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    std::string word;
    while (at < bytes.size() && !std::isspace(bytes[at])) word += static_cast<char>(bytes[at++]);
    return word;
  };
  std::string magic = token();
  int width = std::stoi(token());
  int height = std::stoi(token());
  int max = std::stoi(token());
  // Exactly one white-space byte parts the header from the samples. Skipping more would eat
  // samples whose value happens to be a white-space code.
  ++at;
  if ((magic != "P6" && magic != "P5") || max != 255) FailTest("test: unsupported PNM " + magic);
  int channels = magic == "P6" ? 3 : 1;
  if (bytes.size() - at < static_cast<std::size_t>(width) * height * channels)
    FailTest("test: short PNM");
  Raster raster;
  raster.Allocate(width, height, 32);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p =
          bytes.data() + at + (static_cast<std::size_t>(y) * width + x) * channels;
      // A PGM has one sample per pixel, copied to all three colours: 90 becomes 90, 90, 90. A
      // PPM's red, green, blue is turned round.
      row[4 * x] = p[channels == 3 ? 2 : 0];
      row[4 * x + 1] = p[channels == 3 ? 1 : 0];
      row[4 * x + 2] = p[0];
      row[4 * x + 3] = 0;
    }
  }
  return raster;
}

Raster ReadPng(const std::filesystem::path& path, std::vector<std::uint8_t>* alpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    FailTest("test: cannot read " + path.string());
  // 16-bit files are read as they are stored (the simplified reader would
  // otherwise treat them as linear light) and rounded to 8 bits.
  const bool sixteen = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  image.format = sixteen ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_BGRA;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(image.width) * image.height * 4);
  // Stays empty for 8-bit files, so the narrowing loop below does nothing and libpng writes
  // straight into pixels.
  std::vector<std::uint16_t> wide(sixteen ? pixels.size() : 0);
  if (!png_image_finish_read(
          &image, nullptr, sixteen ? static_cast<void*>(wide.data()) : pixels.data(), 0, nullptr)) {
    FailTest("test: cannot decode " + path.string());
  }
  for (std::size_t i = 0; i < wide.size(); i += 4) {
    auto narrow = [](std::uint16_t v) {
      // Adding half the divisor rounds to nearest: 128 gives 65407 / 65535 = 0, 129 gives 65662 /
      // 65535 = 1, and 65535 gives 255. The largest sum, 16744192, fits in 32 bits.
      return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
    };
    // The 16-bit samples arrive red first, so red and blue swap places here to match the 8-bit
    // path.
    pixels[i] = narrow(wide[i + 2]);
    pixels[i + 1] = narrow(wide[i + 1]);
    pixels[i + 2] = narrow(wide[i]);
    pixels[i + 3] = narrow(wide[i + 3]);
  }
  Raster raster;
  raster.Allocate(static_cast<int>(image.width), static_cast<int>(image.height), 32);
  if (alpha) alpha->clear();
  for (int y = 0; y < raster.Height(); ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    std::memcpy(row, pixels.data() + static_cast<std::size_t>(y) * image.width * 4,
                image.width * 4);
    for (int x = 0; x < raster.Width(); ++x) {
      // Alpha must be saved before the next line clears it.
      if (alpha) alpha->push_back(row[4 * x + 3]);
      row[4 * x + 3] = 0;
    }
  }
  return raster;
}

void WritePng(const Raster& raster, const std::filesystem::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.Width());
  image.height = static_cast<png_uint_32>(raster.Height());
  // The fourth byte is written as alpha, so a raster from ReadPng or PhotoLikeRaster, where it is
  // zero, gives a fully transparent PNG that still stores its colours.
  image.format = PNG_FORMAT_BGRA;
  if (!png_image_write_to_file(&image, path.c_str(), 0, raster.Bits(),
                               static_cast<png_int_32>(raster.Stride()), nullptr)) {
    FailTest("test: cannot write " + path.string());
  }
}

Raster PhotoLikeRaster(int width, int height, unsigned seed) {
  Raster raster;
  raster.Allocate(width, height, 32);
  // The standard fixes this generator's sequence, so equal sizes and seeds give equal pixels on
  // each run.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.MutableRow(y);
    for (int x = 0; x < width; ++x) {
      int noise = static_cast<int>(random() % 24);
      // Blue rises from 0 to 255 across the width, and the mask wraps what noise pushes over: 255
      // + 5 becomes 4. The max keeps a picture one pixel wide from dividing by zero.
      row[4 * x] = static_cast<std::uint8_t>((x * 255 / std::max(1, width - 1) + noise) & 0xFF);
      row[4 * x + 1] =
          static_cast<std::uint8_t>((y * 255 / std::max(1, height - 1) + noise / 2) & 0xFF);
      row[4 * x + 2] = static_cast<std::uint8_t>(((x + y) * 3 + noise) & 0xFF);
      row[4 * x + 3] = 0;
    }
  }
  return raster;
}

std::string FirstColorDifference(const Raster& have, const Raster& want) {
  // Sizes are compared first because the loops use the bounds of `have` to read `want`.
  if (have.Width() != want.Width() || have.Height() != want.Height()) {
    return "size: have " + std::to_string(have.Width()) + "x" + std::to_string(have.Height()) +
           ", want " + std::to_string(want.Width()) + "x" + std::to_string(want.Height());
  }
  for (int y = 0; y < have.Height(); ++y) {
    for (int x = 0; x < have.Width(); ++x) {
      Color a = have.PixelColor(x, y);
      Color b = want.PixelColor(x, y);
      if (a != b) {
        char text[96];
        std::snprintf(text, sizeof text, "%d, %d: have #%02x%02x%02x, want #%02x%02x%02x", x, y,
                      RedOf(a), GreenOf(a), BlueOf(a), RedOf(b), GreenOf(b), BlueOf(b));
        return text;
      }
    }
  }
  return {};
}

double MeanColorDifference(const Raster& have, const Raster& want) {
  if (have.Width() != want.Width() || have.Height() != want.Height()) return 255;
  double sum = 0;
  for (int y = 0; y < have.Height(); ++y) {
    for (int x = 0; x < have.Width(); ++x) {
      const Color a = have.PixelColor(x, y);
      const Color b = want.PixelColor(x, y);
      sum += std::abs(RedOf(a) - RedOf(b)) + std::abs(GreenOf(a) - GreenOf(b)) +
             std::abs(BlueOf(a) - BlueOf(b));
    }
  }
  const double samples = 3.0 * have.Width() * have.Height();
  // A raster without pixels would divide zero by zero. Otherwise, a single red sample off by 30 in
  // a 2 x 5 raster gives 30 / 30 = 1.
  return samples == 0 ? 0 : sum / samples;
}

}  // namespace tilvex::testing
