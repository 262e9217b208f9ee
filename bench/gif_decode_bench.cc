// Decoding every frame of an animated GIF of 1000 x 175 pixels with 259 full
// frames, each with its own colour table: our reader and LZW decoder
// against giflib's DGifSlurp on the same bytes, both reading from memory.
//
// The file is made by bench/make_bench_gif.sh (ImageMagick); give its path
// in TILVEX_BENCH_GIF, or let the benchmark run the script.
//
// The two decoders take turns, round after round, and each keeps its best
// time: on a machine shared with other work, the best of several rounds is
// the time the code itself needs. Prints the ratio giflib / ours twice:
//   cold  with the allocator's defaults, which hand every round fresh pages
//         from the system; the first touch of a fresh page is part of the
//         time (on some virtual machines it costs more than decoding);
//   warm  with freed memory kept in the process (as in a program that has
//         been running a while), so that the times are the decoders' own.
// Both decoders allocate their rasters the same way; ours also keeps a copy
// of each frame's encoded data, as the model needs it for writing.
#include <gif_lib.h>
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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

// Decodes every frame; returns the pixel count.
std::size_t DecodeWithTilvex(const Bytes& gif) {
  GifImage image;
  image.LoadStream(gif);
  std::size_t pixels = 0;
  for (int i = 0; i < image.FrameCount(); ++i) {
    const Raster& raster = FrameBitmap(image.FrameAt(i));
    pixels += static_cast<std::size_t>(raster.Width()) * raster.Height();
  }
  return pixels;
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

std::size_t DecodeWithGiflib(const Bytes& gif) {
  MemoryReader reader{&gif, 0};
  int error = 0;
  GifFileType* file = DGifOpen(&reader, ReadFromMemory, &error);
  if (file == nullptr || DGifSlurp(file) != GIF_OK) {
    std::fprintf(stderr, "giflib could not read the benchmark GIF\n");
    std::exit(1);
  }
  std::size_t pixels = 0;
  for (int i = 0; i < file->ImageCount; ++i) {
    pixels += static_cast<std::size_t>(file->SavedImages[i].ImageDesc.Width) *
              file->SavedImages[i].ImageDesc.Height;
  }
  DGifCloseFile(file, &error);
  return pixels;
}

double Seconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Best {
  double wall = 1e30;
  double cpu = 1e30;
};

template <class Decode>
std::size_t TimeOnce(Decode decode, const Bytes& gif, Best& best) {
  const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const std::size_t pixels = decode(gif);
  best.wall = std::min(best.wall, Seconds(CLOCK_MONOTONIC) - wall);
  best.cpu = std::min(best.cpu, Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
  return pixels;
}

}  // namespace
}  // namespace tilvex::bench

int main(int argc, char** argv) {
  using namespace tilvex::bench;
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const tilvex::Bytes& gif = BenchFile();
  std::printf("GIF decoding, %zu bytes, best of %d rounds\n", gif.size(), rounds);
  for (const char* phase : {"cold", "warm"}) {
    if (std::strcmp(phase, "warm") == 0) {
      mallopt(M_MMAP_THRESHOLD, 256 << 20);
      mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    Best ours, giflib;
    std::size_t our_pixels = 0, their_pixels = 0;
    // Which decoder goes first alternates, as the second one may find the
    // memory the first one freed.
    for (int round = 0; round < rounds; ++round) {
      if (round % 2 == 0) our_pixels = TimeOnce(DecodeWithTilvex, gif, ours);
      their_pixels = TimeOnce(DecodeWithGiflib, gif, giflib);
      if (round % 2 == 1) our_pixels = TimeOnce(DecodeWithTilvex, gif, ours);
    }
    if (our_pixels != their_pixels) {
      std::fprintf(stderr, "the decoders disagree on the pixel count\n");
      return 1;
    }
    std::printf("%s, %.1f Mpixels\n", phase, our_pixels / 1e6);
    std::printf("  tilvex  %8.1f ms wall %8.1f ms cpu\n", ours.wall * 1e3, ours.cpu * 1e3);
    std::printf("  giflib  %8.1f ms wall %8.1f ms cpu\n", giflib.wall * 1e3, giflib.cpu * 1e3);
    std::printf("  tilvex vs giflib DGifSlurp (%s): %.2f x as fast (wall), %.2f x (cpu)\n", phase,
                giflib.wall / ours.wall, giflib.cpu / ours.cpu);
  }
  return 0;
}
