// Cutting band by band writes the very files the whole-picture run writes.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
// jpeglib.h needs stdio's types first.
#include <jpeglib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "picture/bmp/bmp_format.h"
#include "picture/error.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/limits.h"
#include "picture/messages.h"
#include "picture/picture_formats.h"
#include "tests/cut_support.h"
#include "tests/jpeg_fixture.h"
#include "tests/test_support.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

using testing::FirstColorDifference;
using testing::TempDir;

// Cuts `path` both ways into two folders and compares every file.
void ExpectSameFiles(const std::filesystem::path& path, int tile_height, int tile_width) {
  RegisterAllPictureFormats();
  TempDir whole_dir, band_dir;
  CutSettings settings;
  settings.tile_height = tile_height;
  settings.tile_width = tile_width;

  settings.output_folder = OutputFolderFor(whole_dir.path().string());
  std::unique_ptr<Picture> picture = LoadPictureFile(path.string());
  RunCut(*picture, settings, nullptr);

  settings.output_folder = OutputFolderFor(band_dir.path().string());
  std::unique_ptr<TileSource> source = StreamingFileSource(path.string());
  RunCutFrom(*source, settings, nullptr);

  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(whole_dir.path())) {
    auto other = band_dir.path() / entry.path().filename();
    ASSERT_TRUE(std::filesystem::exists(other)) << path << ": " << other;
    EXPECT_EQ(testing::ReadFileBytes(entry.path()), testing::ReadFileBytes(other))
        << path << ": " << entry.path().filename();
    ++files;
  }
  EXPECT_EQ(files,
            static_cast<int>(std::distance(std::filesystem::directory_iterator(band_dir.path()),
                                           std::filesystem::directory_iterator())));
}

TEST(StreamingSourceTest, BmpFilesOfEveryLayoutCutAlike) {
  for (const char* file :
       {"g/pal1.bmp", "g/pal4.bmp", "g/pal4rle.bmp", "g/pal8os2.bmp", "g/pal8topdown.bmp",
        "g/rgb16-565.bmp", "g/rgb24.bmp", "g/rgb32bf.bmp", "q/pal8offs.bmp"}) {
    ExpectSameFiles(testing::CorpusDir() / "bmpsuite" / file, 7, 9);
  }
}

// The picture a source gives, read five rows at a time.
Raster ReadInBands(TileSource& source) {
  Raster picture;
  picture.SetSize(source.Width(), source.Height());
  for (int top = 0; top < source.Height(); top += 5) {
    const int count = std::min(5, source.Height() - top);
    const RowBand band = source.Rows(top, count);
    CopyRectangle(picture, Rect{0, top, source.Width(), top + count}, *band.raster,
                  Rect{0, top - band.top, source.Width(), top - band.top + count});
  }
  return picture;
}

// A photo's stored pixels as the camera wrote them for each orientation,
// made by hand from the picture as it is to be seen: read as viewed, in
// bands or whole, it is that picture again; with the orientation kept, the
// stored one.
TEST(StreamingSourceTest, TurnedPhotosReadAsViewersShowThem) {
  RegisterAllPictureFormats();
  TempDir dir;
  // Flat 8 x 8 blocks, each of its own colour, stored as RGB at full quality:
  // the file decodes to its very samples, so every pixel can be compared.
  constexpr int kWidth = 24, kHeight = 16;
  Raster seen(24);
  seen.Allocate(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int block = y / 8 * 3 + x / 8;
      std::uint8_t* p = seen.MutableRow(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(40 * block);
      p[1] = static_cast<std::uint8_t>(250 - 35 * block);
      p[2] = static_cast<std::uint8_t>(block % 2 == 0 ? 30 : 220);
    }
  }
  // Where the stored row 0 and column 0 show, in the words of the EXIF
  // standard: the top, bottom, left or right side of the picture seen.
  struct Case {
    int orientation;
    char row0;
    char column0;
  } cases[] = {{1, 'T', 'L'}, {2, 'T', 'R'}, {3, 'B', 'R'}, {4, 'B', 'L'},
               {5, 'L', 'T'}, {6, 'R', 'T'}, {7, 'R', 'B'}, {8, 'L', 'B'}};
  for (const Case& c : cases) {
    const bool rows_are_columns = c.row0 == 'L' || c.row0 == 'R';
    const int stored_width = rows_are_columns ? kHeight : kWidth;
    const int stored_height = rows_are_columns ? kWidth : kHeight;
    Raster stored(24);
    stored.Allocate(stored_width, stored_height, 24);
    for (int sy = 0; sy < stored_height; ++sy) {
      for (int sx = 0; sx < stored_width; ++sx) {
        int x, y;
        if (rows_are_columns) {
          x = c.row0 == 'L' ? sy : kWidth - 1 - sy;
          y = c.column0 == 'T' ? sx : kHeight - 1 - sx;
        } else {
          y = c.row0 == 'T' ? sy : kHeight - 1 - sy;
          x = c.column0 == 'L' ? sx : kWidth - 1 - sx;
        }
        std::memcpy(stored.MutableRow(sy) + 3 * sx, seen.Row(y) + 3 * x, 3);
      }
    }
    testing::JpegFile file;
    file.width = stored_width;
    file.height = stored_height;
    file.samples = testing::RgbSamples(stored);
    file.space = testing::JpegSpace::kRgb;
    file.quality = 100;
    file.app1 = testing::ExifBlock(c.orientation, /*big_endian=*/c.orientation % 2 == 0);
    const std::string path = dir.File("turned-" + std::to_string(c.orientation) + ".jpg");
    testing::WriteFileBytes(path, testing::EncodeJpegFile(file));

    const std::string name = "orientation " + std::to_string(c.orientation);
    ViewOptions keep;
    keep.keep_orientation = true;
    for (const auto& [options, want] :
         {std::pair{ViewOptions{}, &seen}, std::pair{keep, &stored}}) {
      const std::string how = options.keep_orientation ? ", kept" : ", as seen";
      EXPECT_EQ(FirstColorDifference(ReadInBands(*StreamingFileSource(path, options)), *want), "")
          << name << how << ", in bands";
      std::unique_ptr<Picture> whole = LoadPictureAsViewed(path, options);
      EXPECT_EQ(FirstColorDifference(MakeFullSizeRaster(*whole), *want), "")
          << name << how << ", whole";
    }
  }
}

TEST(StreamingSourceTest, JpegFilesCutAlike) {
  TempDir dir;
  Raster photo = testing::PhotoLikeRaster(131, 67, 4);
  JpegPicture writer;
  writer.CopyFrom(&photo);
  writer.SaveFile(dir.File("photo.jpg"));
  ExpectSameFiles(dir.path() / "photo.jpg", 32, 40);
  ExpectSameFiles(dir.path() / "photo.jpg", 5, 3);
  if (testing::HaveProgram("cjpeg")) {
    testing::WritePpm(photo, dir.path() / "photo.ppm");
    ASSERT_EQ(testing::RunCommand("cjpeg -grayscale -outfile " + dir.File("grey.jpg") + " " +
                                  dir.File("photo.ppm")),
              0);
    ExpectSameFiles(dir.path() / "grey.jpg", 13, 11);
  }
}

// PNG rows are laid over white as they are read, as the picture drawn onto
// the white full-size raster shows them; an interlaced PNG is read whole.
TEST(StreamingSourceTest, PngFilesCutAlike) {
  TempDir dir;
  Raster photo = testing::PhotoLikeRaster(131, 67, 5);
  for (int y = 0; y < photo.Height(); ++y) {
    std::uint8_t* row = photo.MutableRow(y);
    for (int x = 0; x < photo.Width(); ++x) row[4 * x + 3] = static_cast<std::uint8_t>(x * 2 + y);
  }
  testing::WritePng(photo, dir.path() / "photo.png");
  ExpectSameFiles(dir.path() / "photo.png", 32, 40);
  ExpectSameFiles(dir.path() / "photo.png", 5, 3);
  ASSERT_EQ(testing::RunCommand("convert " + dir.File("photo.png") + " -interlace PNG " +
                                dir.File("interlaced.png")),
            0);
  ExpectSameFiles(dir.path() / "interlaced.png", 13, 11);
}

TEST(StreamingSourceTest, FailsLikeTheWholePictureReader) {
  RegisterAllPictureFormats();
  TempDir dir;
  testing::WriteFileBytes(dir.path() / "text.jpg", Bytes{'h', 'i', '\n'});
  try {
    StreamingFileSource(dir.File("text.jpg"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #53: not a JPEG file (no start-of-image marker)");
  }
  testing::WriteFileBytes(dir.path() / "empty.jpg", Bytes{});
  // An empty JPEG opens as 0 x 0 but cannot be drawn, and so cannot be cut.
  try {
    StreamingFileSource(dir.File("empty.jpg"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JPEG error #42: empty file");
  }
  EXPECT_THROW(StreamingFileSource(dir.File("missing.bmp")), Error);
  EXPECT_THROW(StreamingFileSource((testing::CorpusDir() / "bmpsuite/b/badplanes.bmp").string()),
               Error);
}

// A picture name may lead to a pipe, a device or a huge sparse file: none
// is read without end or waited on, whichever way the picture is read.
TEST(StreamingSourceTest, OnlyRegularFilesWithinTheLimitsAreRead) {
  RegisterAllPictureFormats();
  TempDir dir;
  auto sparse = [&](const char* name, Bytes head) {
    testing::WriteFileBytes(dir.path() / name, head);
    std::filesystem::resize_file(dir.path() / name, std::uint64_t{8} << 30);
  };
  ASSERT_EQ(::mkfifo(dir.File("pipe.jpg").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.bmp");
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.jpg");
  std::filesystem::create_directory(dir.path() / "folder.gif");
  sparse("huge.jpg", {0xFF, 0xD8, 0xFF, 0xE0});
  sparse("huge-text.bmp", {'h', 'e', 'l', 'l', 'o'});
  sparse("huge-text.jpg", {'h', 'e', 'l', 'l', 'o'});
  sparse("huge-text.png", {'h', 'e', 'l', 'l', 'o'});
  sparse("huge-text.webp", {'h', 'e', 'l', 'l', 'o'});
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.png");
  struct Case {
    const char* name;
    std::string want;
  } cases[] = {
      {"pipe.jpg", "Cannot open file \"" + dir.File("pipe.jpg") + "\". Invalid argument"},
      {"zero.bmp", "Cannot open file \"" + dir.File("zero.bmp") + "\". Invalid argument"},
      {"zero.jpg", "Cannot open file \"" + dir.File("zero.jpg") + "\". Invalid argument"},
      {"zero.png", "Cannot open file \"" + dir.File("zero.png") + "\". Invalid argument"},
      {"folder.gif", "Cannot open file \"" + dir.File("folder.gif") + "\". Is a directory"},
      // 8 GiB: beyond the limit, refused before it is read.
      {"huge.jpg", "file too large: 8 GiB (limit: 1.25 GiB)"},
      // The first bytes show the kind is wrong: that is the message.
      {"huge-text.bmp", EnglishMessage(Fault::kBitmapNotValid)},
      {"huge-text.jpg", "JPEG error #53: not a JPEG file (no start-of-image marker)"},
      {"huge-text.png", "PNG image is not valid: Not a PNG file"},
      {"huge-text.webp", "WebP image is not valid"},
  };
  for (const Case& c : cases) {
    for (bool streaming : {false, true}) {
      std::string have;
      try {
        if (streaming) {
          StreamingFileSource(dir.File(c.name));
        } else {
          LoadPictureFile(dir.File(c.name));
        }
      } catch (const Error& e) {
        have = e.what();
      }
      EXPECT_EQ(have, c.want) << c.name << (streaming ? ", read in bands" : ", read whole");
    }
  }
}

// Pictures larger than the whole-picture limit, written here row by row
// (never whole in memory) and read back in bands. Squares of 64 pixels,
// dark and light in turn: pixel (x, y) is light when x / 64 + y / 64 is odd.
bool Light(int x, int y) { return (x / 64 + y / 64) % 2 == 1; }

// A 1-bit grey PNG, light being white and dark black.
void WriteSquaresPng(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "libpng could not write " << path;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width; ++x) {
      if (Light(x, y)) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// A grey baseline JPEG, light being 224 and dark 32.
void WriteSquaresJpeg(const std::string& path, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 1;
  cinfo.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 75, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) row[x] = Light(x, y) ? 224 : 32;
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(file);
}

// The centre of each square a probe lies in shows that square's shade.
void ExpectSquaresAt(const Raster& raster, int top, int x, int y, const std::string& what) {
  const Color have = raster.PixelColor(x, y - top);
  const int grey = have & 0xFF;
  EXPECT_EQ(grey > 128, Light(x, y)) << what << " at " << x << ", " << y << ": " << grey;
}

// A picture of 30000 x 20000 pixels (600 million, beyond the whole-picture
// limit) is refused whole but read band by band; its rows come out as
// written, down to the last band. The full size takes about 9 s and runs
// with TILVEX_FULL_SIZE_BANDS set; by default (and under the sanitizers) a
// picture of 3000 x 2000 under a pixel limit of 2^20 takes the same ways.
TEST(StreamingSourceTest, PicturesBeyondTheWholeLimitAreReadInBands) {
  RegisterAllPictureFormats();
  const DecodeLimits saved = CurrentDecodeLimits();
  int width = 30000, height = 20000;
  if (testing::kSanitized || std::getenv("TILVEX_FULL_SIZE_BANDS") == nullptr) {
    SetDecodeLimits(DecodeLimits{std::int64_t{1} << 20});
    width = 3000, height = 2000;
  }
  TempDir dir;
  WriteSquaresPng(dir.File("big.png"), width, height);
  WriteSquaresJpeg(dir.File("big.jpg"), width, height);
  for (const char* name : {"big.png", "big.jpg"}) {
    EXPECT_EQ(
        testing::ErrorOf([&] { MakeFullSizeRaster(*LoadPictureFile(dir.File(name))); }),
        EnglishMessage(Fault::kPictureTooLarge,
                       {.width = width,
                        .height = height,
                        .limit = static_cast<std::uint64_t>(CurrentDecodeLimits().max_pixels)}))
        << name;
    std::unique_ptr<TileSource> source = StreamingFileSource(dir.File(name));
    ASSERT_EQ(source->Width(), width) << name;
    ASSERT_EQ(source->Height(), height) << name;
    constexpr int kBand = 256;
    for (int top = 0; top < height; top += kBand) {
      const int count = std::min(kBand, height - top);
      const RowBand band = source->Rows(top, count);
      ASSERT_EQ(band.raster->Width(), width);
      // A few squares of the first band, one in the middle, the last.
      if (top == 0 || top / kBand == height / kBand / 2 || top + count == height) {
        for (int x : {32, 96, width / 2 + 32, width - 32}) {
          ExpectSquaresAt(*band.raster, band.top, x, top + count / 2 / 64 * 64 + 32, name);
        }
      }
    }
  }
  SetDecodeLimits(saved);
}

// A picture beyond the whole-picture limit is cut for real, band by band:
// its tiles hold the rows that made them.
TEST(StreamingSourceTest, APictureBeyondTheWholeLimitCutsInBands) {
  RegisterAllPictureFormats();
  const DecodeLimits saved = CurrentDecodeLimits();
  SetDecodeLimits(DecodeLimits{std::int64_t{1} << 18});
  TempDir dir, out;
  WriteSquaresPng(dir.File("big.png"), 768, 512);
  CutSettings settings;
  settings.tile_height = 128;
  settings.tile_width = 256;
  settings.output_folder = OutputFolderFor(out.path().string());
  const CutSummary summary = CutJob(settings).RunFile(dir.File("big.png"), nullptr);
  SetDecodeLimits(saved);
  EXPECT_EQ(summary.tile_count, 12);
  int tiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) {
    if (entry.path().extension() != ".bmp") continue;
    ++tiles;
    std::unique_ptr<Picture> tile = LoadPictureFile(entry.path().string());
    const Raster pixels = MakeFullSizeRaster(*tile);
    ASSERT_EQ(pixels.Width(), 256);
    ASSERT_EQ(pixels.Height(), 128);
    // Every tile of this grid starts on a square's corner.
    for (auto [x, y] : {std::pair{32, 32}, std::pair{96, 32}, std::pair{32, 96}}) {
      EXPECT_EQ((pixels.PixelColor(x, y) & 0xFF) > 128, Light(x, y)) << entry.path();
    }
  }
  EXPECT_EQ(tiles, 12);
}

}  // namespace
}  // namespace tilvex
