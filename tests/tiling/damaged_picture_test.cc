// A picture file cut short or damaged is refused with a message that says
// so, read whole (as the window opens it) or in bands (as tilvex-cut reads
// it), and a cut of it writes nothing: its missing rows are never passed
// off as grey or black tiles.
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "picture/error.h"
#include "picture/jpeg/jpeg_codec.h"
#include "picture/messages.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/test_support.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

using testing::TempDir;

Bytes JpegOf(const Raster& picture, bool progressive) {
  JpegOptions options;
  options.progressive_encoding = progressive;
  Bytes bytes;
  EncodeJpeg(picture, options, bytes);
  return bytes;
}

Bytes WebpOf(const Raster& picture) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeBGRA(picture.Bits(), picture.Width(), picture.Height(),
                                          static_cast<int>(picture.Stride()), 90, &out);
  Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// Where each scan of a JPEG file starts (its start-of-scan marker).
std::vector<std::size_t> ScanStarts(const Bytes& jpeg) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) starts.push_back(i);
  }
  return starts;
}

Bytes FirstBytes(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class CountingObserver : public CutObserver {
 public:
  void Started(int) override { started = true; }
  void TileDone(int done) override { tiles_done = done; }
  bool started = false;
  int tiles_done = 0;
};

class DamagedPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAllPictureFormats();
    std::filesystem::create_directory(dir_.path() / "out");
    testing::WriteFileBytes(dir_.path() / "out" / "view_jpg.htm", Bytes{'o', 'l', 'd'});
  }

  // The message of cutting `name` holding `bytes` into the output folder,
  // which must be as it was afterwards.
  std::string CutError(const std::string& name, const Bytes& bytes,
                       CountingObserver* observer = nullptr) {
    testing::WriteFileBytes(dir_.path() / name, bytes);
    CutSettings settings;
    settings.output_folder = OutputFolderFor(dir_.File("out"));
    const std::string error =
        testing::ErrorOf([&] { CutJob(settings).RunFile(dir_.File(name), observer); });
    EXPECT_EQ(NamesIn(dir_.path() / "out"), std::set<std::string>{"view_jpg.htm"}) << name;
    return error;
  }

  std::string OpenError(const std::string& name) {
    return testing::ErrorOf([&] { LoadPictureAsViewed(dir_.File(name)); });
  }

  TempDir dir_;
};

TEST_F(DamagedPictureTest, APictureCutShortIsRefusedWholeAndInBands) {
  Raster photo = testing::PhotoLikeRaster(96, 64, 7);
  const Bytes baseline = JpegOf(photo, false);
  const Bytes progressive = JpegOf(photo, true);
  const std::vector<std::size_t> scans = ScanStarts(progressive);
  ASSERT_GT(scans.size(), 2u);
  const std::size_t baseline_scan = ScanStarts(baseline).front();
  Bytes bmp;
  photo.SaveStream(bmp);
  testing::WritePng(photo, dir_.path() / "whole.png");
  const Bytes png = testing::ReadFileBytes(dir_.path() / "whole.png");
  const Bytes gif =
      testing::ReadFileBytes(testing::CorpusDir() / "gif-test-suite/animated_loop.gif");
  const Bytes webp = WebpOf(photo);
  // A cut-off file that a broken copy ended with an end-of-image marker:
  // the coded data stops early.
  Bytes ended_early = FirstBytes(baseline, baseline_scan + 200);
  ended_early.insert(ended_early.end(), {0xFF, 0xD9});

  const std::string jpeg_cut_short =
      "JPEG error #120: file cut short (it ends before the picture does)";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string want;
  } cases[] = {
      {"in-header.jpg", FirstBytes(baseline, baseline_scan - 40), jpeg_cut_short},
      {"in-scan.jpg", FirstBytes(baseline, baseline_scan + 200), jpeg_cut_short},
      {"before-end-marker.jpg", FirstBytes(baseline, baseline.size() - 2), jpeg_cut_short},
      {"in-first-scan-progressive.jpg", FirstBytes(progressive, scans.front() + 100),
       jpeg_cut_short},
      {"in-last-scan-progressive.jpg", FirstBytes(progressive, scans.back() + 30), jpeg_cut_short},
      {"ended-early.jpg", ended_early, "JPEG error #117: damaged (a data segment ends early)"},
      {"half.bmp", FirstBytes(bmp, bmp.size() / 2),
       EnglishMessage(Fault::kCutShortOfDeclared,
                      {.text = "BMP", .amount = bmp.size() / 2, .limit = bmp.size()})},
      {"header.bmp", FirstBytes(bmp, 30), "BMP file cut short: it ends before the picture does"},
      {"half.png", FirstBytes(png, png.size() / 2),
       "PNG file cut short: it ends before the picture does"},
      {"half.gif", FirstBytes(gif, gif.size() / 2),
       "GIF file cut short: it ends before the picture does"},
      {"half.webp", FirstBytes(webp, webp.size() / 2),
       EnglishMessage(Fault::kCutShortOfDeclared,
                      {.text = "WebP", .amount = webp.size() / 2, .limit = webp.size()})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutError(c.name, c.bytes), c.want) << c.name << ", read in bands";
    EXPECT_EQ(OpenError(c.name), c.want) << c.name << ", read whole";
  }
}

// Corrupt coded data is damage too, wherever the library finds it.
TEST_F(DamagedPictureTest, CorruptJpegDataIsRefused) {
  Bytes jpeg = JpegOf(testing::PhotoLikeRaster(96, 64, 3), false);
  const std::size_t scan = ScanStarts(jpeg).front();
  for (std::size_t i = scan + 40; i < jpeg.size() - 40; i += 3) jpeg[i] = 0xFF;
  const std::string error = CutError("corrupt.jpg", jpeg);
  EXPECT_TRUE(error.starts_with("JPEG error #") && error.find("damaged") != std::string::npos)
      << error;
  EXPECT_EQ(OpenError("corrupt.jpg"), error);
}

// A few kilobytes that declare a huge picture are refused as soon as the
// data runs out: a JPEG on its first band of rows, before any tile is
// done; a BMP from its sizes alone, before a row is read.
TEST_F(DamagedPictureTest, AHugeDeclaredSizeOnFewBytesFailsAtOnce) {
  Bytes jpeg = JpegOf(testing::PhotoLikeRaster(120, 80, 5), false);
  // The frame header: marker, length (2), precision, height (2), width (2).
  std::size_t frame = 0;
  while (!(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0)) ++frame;
  for (std::size_t at : {frame + 5, frame + 7}) {
    jpeg[at] = 65500 >> 8;
    jpeg[at + 1] = 65500 & 0xFF;
  }
  CountingObserver observer;
  // The file's end-of-image marker comes where the picture has hardly
  // begun.
  EXPECT_EQ(CutError("huge.jpg", jpeg, &observer),
            "JPEG error #117: damaged (a data segment ends early)");
  EXPECT_EQ(observer.tiles_done, 0);

  // 1054 bytes of a 32-bit BMP declaring 40000 x 12000 pixels.
  Bytes bmp(1054, 0x7F);
  std::fill(bmp.begin(), bmp.begin() + 54, 0);
  std::memcpy(bmp.data(), "BM", 2);
  auto put32 = [&](int at, std::uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
  put32(10, 54), put32(14, 40), put32(18, 40000), put32(22, 12000), put32(30, 0);
  bmp[26] = 1, bmp[27] = 0, bmp[28] = 32, bmp[29] = 0;
  CountingObserver bmp_observer;
  EXPECT_EQ(CutError("huge.bmp", bmp, &bmp_observer),
            "BMP file cut short: it holds 1054 of the 1920000054 bytes its header declares");
  EXPECT_FALSE(bmp_observer.started);
  EXPECT_EQ(OpenError("huge.bmp"),
            "BMP file cut short: it holds 1054 of the 1920000054 bytes its header declares");
}

}  // namespace
}  // namespace tilvex
