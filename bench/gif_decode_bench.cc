// Decoding every frame of an animated GIF of 1000 x 175 pixels with 259 full
// frames, each with its own colour table: our reader and LZW decoder
// against giflib's DGifSlurp on the same bytes, both reading from memory.
//
// The file is made by bench/make_bench_gif.sh (ImageMagick); give its path
// in TILVEX_BENCH_GIF, or let the benchmark run the script.
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/ratio_reporter.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"

namespace tilvex::bench {
namespace {

std::string BenchFilePath() {
  if (const char* path = std::getenv("TILVEX_BENCH_GIF")) return path;
  const std::string command =
      std::string(TILVEX_SOURCE_DIR) + "/bench/make_bench_gif.sh /tmp/tilvex-bench";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[4096] = {};
  if (std::fgets(line, sizeof line, pipe) == nullptr) line[0] = 0;
  pclose(pipe);
  std::string path = line;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  return path;
}

// ImageMagick writes the first frame's table as the global table; move it
// into the first image descriptor so that every frame carries its own.
void MoveGlobalTableToFirstFrame(Bytes& gif) {
  if (gif.size() < 13 || !(gif[10] & 0x80)) return;
  const std::size_t table_size = 3u << ((gif[10] & 7) + 1);
  const int table_bits = gif[10] & 7;
  const Bytes table(gif.begin() + 13, gif.begin() + 13 + table_size);
  gif.erase(gif.begin() + 13, gif.begin() + 13 + table_size);
  gif[10] &= 0x7F;
  std::size_t p = 13;
  while (p < gif.size() && gif[p] == 0x21) {  // skip extensions
    p += 2;
    while (p < gif.size() && gif[p] != 0) p += gif[p] + 1;
    ++p;
  }
  if (p + 10 > gif.size() || gif[p] != 0x2C || (gif[p + 9] & 0x80)) return;
  gif[p + 9] |= static_cast<std::uint8_t>(0x80 | table_bits);
  gif.insert(gif.begin() + p + 10, table.begin(), table.end());
}

const Bytes& BenchFile() {
  static const Bytes bytes = [] {
    const std::string path = BenchFilePath();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read the benchmark GIF \"%s\"\n", path.c_str());
      std::exit(1);
    }
    Bytes gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    MoveGlobalTableToFirstFrame(gif);
    return gif;
  }();
  return bytes;
}

void BM_TilvexDecode(benchmark::State& state) {
  const Bytes& gif = BenchFile();
  std::size_t pixels = 0;
  for (auto _ : state) {
    GifImage image;
    image.LoadStream(gif);
    pixels = 0;
    for (int i = 0; i < image.FrameCount(); ++i) {
      const Raster& raster = FrameBitmap(image.FrameAt(i));
      benchmark::DoNotOptimize(raster.Bits());
      pixels += static_cast<std::size_t>(raster.Width()) * raster.Height();
    }
  }
  state.counters["Mpixels"] = pixels / 1e6;
}

struct MemoryReader {
  const Bytes* bytes;
  std::size_t position;
};

int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(count, reader->bytes->size() - reader->position);
  std::memcpy(out, reader->bytes->data() + reader->position, n);
  reader->position += n;
  return static_cast<int>(n);
}

void BM_GiflibSlurp(benchmark::State& state) {
  const Bytes& gif = BenchFile();
  std::size_t pixels = 0;
  for (auto _ : state) {
    MemoryReader reader{&gif, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
    if (file == nullptr || DGifSlurp(file) != GIF_OK) {
      state.SkipWithError("giflib could not read the file");
      break;
    }
    pixels = 0;
    for (int i = 0; i < file->ImageCount; ++i) {
      benchmark::DoNotOptimize(file->SavedImages[i].RasterBits);
      pixels += static_cast<std::size_t>(file->SavedImages[i].ImageDesc.Width) *
                file->SavedImages[i].ImageDesc.Height;
    }
    DGifCloseFile(file, &error);
  }
  state.counters["Mpixels"] = pixels / 1e6;
}

BENCHMARK(BM_TilvexDecode)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GiflibSlurp)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
}  // namespace tilvex::bench

int main(int argc, char** argv) {
  return tilvex::bench::RunWithRatios(argc, argv, {{"BM_TilvexDecode", "BM_GiflibSlurp"}});
}
