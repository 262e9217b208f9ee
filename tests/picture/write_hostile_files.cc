// Writes the hostile files of the tests into a folder, one file each, named
// by their number and the fault they showed, for the benchmark that
// measures what each costs to open.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "picture/byte_writer.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tests/picture/hostile_files.h"

namespace {

bool WriteFile(const std::filesystem::path& path, const tilvex::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_hostile_files FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  int number = 0;
  bool ok = true;
  for (const auto& file : tilvex::testing::HostileMetafiles()) {
    std::string slug;
    for (char c : file.name) slug += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
    ok &= WriteFile(folder / (prefix + slug + "." + file.extension), file.bytes);
  }
  // A grey picture of 4096 x 4096 whose last scan comes 20,000 times: each
  // copy is another pass over all of its blocks.
  tilvex::Raster flat;
  flat.SetSize(4096, 4096);
  tilvex::JpegOptions options;
  options.grayscale = true;
  options.progressive_encoding = true;
  tilvex::Bytes jpeg;
  tilvex::EncodeJpeg(flat, options, jpeg);
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
  ok &= WriteFile(folder / (std::string(prefix) + "a-progressive-JPEG-of-20-000-scans.jpg"),
                  tilvex::testing::WithFirstScanRepeated(jpeg, 20000));
  // A BMP header of a picture 1 pixel wide and 2^25 high, without pixels:
  // a grid of a million rows of one tile each.
  tilvex::Bytes tall(54, 0);
  tall[0] = 'B', tall[1] = 'M';
  tilvex::StoreU32(&tall[10], 54);
  tilvex::StoreU32(&tall[14], 40), tilvex::StoreU32(&tall[18], 1);
  tilvex::StoreU32(&tall[22], std::uint32_t{1} << 25);
  tilvex::StoreU16(&tall[26], 1), tilvex::StoreU16(&tall[28], 24);
  std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
  ok &= WriteFile(folder / (std::string(prefix) + "a-BMP-header-of-1-x-2-25-pixels.bmp"), tall);
  // A PNG of 40 x 32 pixels whose compressed data runs on for 6 GiB of
  // zeros after its last row (a file of about 6 MB).
  std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
  ok &= WriteFile(folder / (std::string(prefix) + "a-PNG-whose-data-runs-on-for-6-GiB.png"),
                  tilvex::testing::PngWithTrailingData(6144));
  // An animation of one 2 x 2 frame on a canvas of 16384 x 16384 pixels.
  std::snprintf(prefix, sizeof prefix, "%02d-", ++number);
  ok &= WriteFile(
      folder / (std::string(prefix) + "a-WebP-frame-of-2-x-2-on-a-16384-x-16384-canvas.webp"),
      tilvex::testing::WebpAnimationOnCanvas(16384, 16384, 0, 0, 2, 2, tilvex::kBlack));
  if (!ok) std::fprintf(stderr, "cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
