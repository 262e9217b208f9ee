// Encoding the frames of a 1000 x 175, 259-frame animation from their
// indexed rasters: our LZW encoder against giflib's EGifPutLine on the same
// rasters.
#include <gif_lib.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "picture/limits.h"
#include "picture/raster.h"

namespace tilvex::bench {
namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 175;
constexpr int kFrames = 259;

// An animated banner: smooth colour waves that drift from frame to frame,
// with a little noise, as 8-bit palette indices (top row first).
const std::vector<std::vector<GifPixelType>>& Frames() {
  // Built on the first call and kept. Each benchmark fetches its input before its timed loop, so
  // making the pictures is not measured. The fixed seed gives the same noise in each run, which
  // keeps the byte counters comparable.
  static const auto frames = [] {
    std::vector<std::vector<GifPixelType>> all(kFrames);
    std::mt19937 random(5);
    for (int t = 0; t < kFrames; ++t) {
      auto& frame = all[t];
      frame.resize(std::size_t(kWidth) * kHeight);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          // The three waves add up to at most 120 either way, so v stays within 8 to 248, and
          // within 6 to 250 with the noise.
          double v = 128 + 60 * std::sin(x / 23.0 + t / 7.0) + 45 * std::sin(y / 17.0 - t / 11.0) +
                     15 * std::sin((x + y) / 9.0);
          // One pixel in eight, on average, is given a noise of -2 to 2; the rest stay smooth.
          int noise = (random() % 8 == 0) ? int(random() % 5) - 2 : 0;
          frame[std::size_t(y) * kWidth + x] =
              static_cast<GifPixelType>(std::clamp(int(v) + noise, 0, 255));
        }
      }
    }
    return all;
  }();
  return frames;
}

// The same frames in BMP row layout (bottom-up, rows padded to 4 bytes).
const std::vector<Bytes>& BmpRows() {
  static const auto rows = [] {
    std::vector<Bytes> all;
    std::size_t stride = RowStride(kWidth, 8);
    for (const auto& frame : Frames()) {
      Bytes bmp(stride * kHeight, 0);
      for (int y = 0; y < kHeight; ++y) {
        // Turns the picture upside down: row 0 lands in the last row, at offset 174 * stride. A
        // row of 1000 one-byte pixels is already a multiple of 4, so this width needs no padding.
        std::copy_n(frame.data() + std::size_t(y) * kWidth, kWidth,
                    bmp.data() + stride * (kHeight - 1 - y));
      }
      all.push_back(std::move(bmp));
    }
    return all;
  }();
  return rows;
}

// Times the raster encoder alone, without building a GIF around its output. The counter starts
// from 0 in each pass, so it reports the size of one pass over the 259 frames, not a total that
// grows with the number of iterations.
void TilvexEncodeRasterData(benchmark::State& state) {
  const auto& frames = BmpRows();
  Bytes out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const Bytes& rows : frames) {
      out.clear();
      EncodeRasterData(out, kWidth, kHeight, 8, rows.data(), nullptr);
      bytes += out.size();
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(bytes);
}

// The same frames as 8-bit rasters with a grey palette.
const std::vector<Raster>& IndexedRasters() {
  static const auto rasters = [] {
    std::vector<Color> palette;
    // Index i is the grey of level i, the same colours the giflib benchmark puts in its map.
    for (int i = 0; i < 256; ++i) palette.push_back(MakeColor(i, i, i));
    std::vector<Raster> all;
    for (const auto& frame : Frames()) {
      Raster raster(8);
      raster.Allocate(kWidth, kHeight, 8);
      raster.SetPalette(palette);
      for (int y = 0; y < kHeight; ++y) {
        // Rows are copied in order here, without the flip that BmpRows() makes.
        std::copy_n(frame.data() + std::size_t(y) * kWidth, kWidth, raster.MutableRow(y));
      }
      all.push_back(std::move(raster));
    }
    return all;
  }();
  return rasters;
}

// The whole writer: frames appended from the indexed rasters, encoded and
// written as one animated GIF.
void TilvexSaveAnimation(benchmark::State& state) {
  const auto& rasters = IndexedRasters();
  Bytes out;
  for (auto _ : state) {
    GifImage image;
    // A fresh image is filled in each iteration, so both appending and saving are timed. The cast
    // is there because the shared rasters are const and AppendFrame() takes a non-const reference.
    for (const Raster& raster : rasters) image.AppendFrame(const_cast<Raster&>(raster));
    out.clear();
    image.SaveStream(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}

// The write callback giflib calls for its output. UserData is the pointer given to EGifOpen(), and
// returning count tells giflib that everything was written.
int AppendToBuffer(GifFileType* file, const GifByteType* data, int count) {
  auto* out = static_cast<Bytes*>(file->UserData);
  out->insert(out->end(), data, data + count);
  return count;
}

// Writes a complete GIF in each iteration, so the time includes the headers and the colour map as
// well as the LZW coding.
void GiflibEGifPutLine(benchmark::State& state) {
  const auto& frames = Frames();
  std::vector<GifColorType> colors(256);
  for (int i = 0; i < 256; ++i) colors[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
  Bytes out;
  for (auto _ : state) {
    out.clear();
    int error = 0;
    GifFileType* file = EGifOpen(&out, AppendToBuffer, &error);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    EGifPutScreenDesc(file, kWidth, kHeight, 8, 0, map);
    for (const auto& frame : frames) {
      // Frames cover the whole screen, are not interlaced and have no map of their own: the null
      // map makes them use the global one set above.
      EGifPutImageDesc(file, 0, 0, kWidth, kHeight, false, nullptr);
      for (int y = 0; y < kHeight; ++y) {
        EGifPutLine(file, const_cast<GifPixelType*>(frame.data()) + std::size_t(y) * kWidth,
                    kWidth);
      }
    }
    // Closing writes the GIF's end marker and frees the file object, so the buffer is complete
    // only after this call. giflib made its own copy of the map, which is why ours is freed
    // separately.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}

BENCHMARK(TilvexEncodeRasterData)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(TilvexSaveAnimation)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(GiflibEGifPutLine)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace tilvex::bench

int main(int argc, char** argv) {
  // Both of our benchmarks are paired with the same giflib one. The strings have to match the
  // function names, under which BENCHMARK registers them.
  return tilvex::bench::RunWithRatios(argc, argv,
                                      {{"TilvexEncodeRasterData", "GiflibEGifPutLine"},
                                       {"TilvexSaveAnimation", "GiflibEGifPutLine"}});
}
