// Reducing a 2000 x 2000 full-colour, photo-like picture to 256 colours and
// saving it as a one-frame GIF: our histogram reduction and writer against
// ImageMagick's "convert photo.ppm +dither -colors 256 photo.gif", both from
// the same PPM file to a GIF file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "bench/ratio_reporter.h"
#include "gif/gif_image.h"
#include "picture/error.h"
#include "picture/raster.h"

namespace tilvex::bench {
namespace {

namespace fs = std::filesystem;

bool work_folder_made = false;

// A folder with the picture in it, made once per run: ImageMagick's plasma
// fractal, smooth colour clouds with fine noise, like a photograph with many
// distinct colours (over a million), so the histogram needs several
// coarsening passes.
const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    fs::path path = fs::temp_directory_path() / ("tilvex-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
    std::string command = "convert -seed 7 -size 2000x2000 plasma:fractal -depth 8 '" +
                          (path / "photo.ppm").string() + "'";
    work_folder_made = true;
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("bench: cannot make photo.ppm with convert");
    return path;
  }();
  return folder;
}

// Reads a binary PPM (P6, maxval 255) into a 32-bit raster.
Raster ReadPpm(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (magic != "P6" || maxval != 255) throw std::runtime_error("bench: not an 8-bit P6 file");
  std::vector<char> rgb(std::size_t(width) * height * 3);
  in.read(rgb.data(), static_cast<std::streamsize>(rgb.size()));
  Raster raster(32);
  raster.Allocate(width, height, 32);
  const auto* from = reinterpret_cast<const std::uint8_t*>(rgb.data());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* to = raster.MutableRow(y);
    for (int x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return raster;
}

void TilvexReduceAndSave(benchmark::State& state) {
  const fs::path folder = WorkFolder();
  for (auto _ : state) {
    Raster raster = ReadPpm(folder / "photo.ppm");
    GifImage image;
    image.AppendFrame(raster);
    image.SaveFile((folder / "tilvex.gif").string());
  }
  state.counters["bytes"] = double(fs::file_size(folder / "tilvex.gif"));
}

void ImageMagickConvert(benchmark::State& state) {
  const fs::path folder = WorkFolder();
  const std::string command =
      "cd '" + folder.string() + "' && convert photo.ppm +dither -colors 256 photo.gif";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  }
  state.counters["bytes"] = double(fs::file_size(folder / "photo.gif"));
}

BENCHMARK(TilvexReduceAndSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(ImageMagickConvert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace tilvex::bench

int main(int argc, char** argv) {
  int status =
      tilvex::bench::RunWithRatios(argc, argv, {{"TilvexReduceAndSave", "ImageMagickConvert"}});
  if (tilvex::bench::work_folder_made) {
    std::error_code ignored;
    std::filesystem::remove_all(tilvex::bench::WorkFolder(), ignored);
  }
  return status;
}
