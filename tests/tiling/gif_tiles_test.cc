// Animated GIF tiles of GIFs whose frames all cover the screen, with no
// transparent pixel after the first: the composed frames are then the
// frames' own rasters, and the run's files are byte for byte those of the
// plain per-tile procedure (reload the source, render every frame, append
// the tile of each frame, copy delays and transparent colours, remove the
// loaded frames, save), over the corpus and GIFs made to show the hard
// cases. How tiles of other GIFs show is gif_tiles_view_test's.
#include "tiling/gif_tiles.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "gif/frame_composition.h"
#include "gif/frame_rendering.h"
#include "gif/gif_image.h"
#include "gif/lzw_encoder.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/limits.h"
#include "picture/picture_formats.h"
#include "tests/cut_support.h"
#include "tests/gif/gif_fixture.h"
#include "tests/test_support.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::ImageData;
using testing::LiteralImageData;
using testing::PackCodes;
using testing::TempDir;

// Cuts tile (row, column) of `source` into `tile`: sized to the cropped
// tile, then a one-to-one copy of the tile's rectangle.
void CutTile(const TileGrid& grid, int row, int column, const Raster& source, Raster& tile) {
  tile.SetSize(grid.CroppedWidth(column), grid.CroppedHeight(row));
  CopyRectangle(tile, Rect{0, 0, grid.tile_width, grid.tile_height}, source,
                grid.TileRect(row, column));
}

// The three mosaic pages of a GIF-mode run, built line by line.
void WriteReferencePages(const std::string& folder, const TileGrid& grid, bool save_bmp) {
  for (const char* extension : {"gif", "bmp", "jpg"}) {
    if (!save_bmp && std::string(extension) == "bmp") continue;
    std::string text =
        "<!DOCTYPE html>\r\n"
        "<html><head><meta charset=\"utf-8\"><style>body{white-space:nowrap;line-height:0}"
        "img{vertical-align:top}</style></head><body>\r\n";
    for (int r = 0; r < grid.rows; ++r) {
      for (int c = 0; c < grid.columns; ++c) {
        text += "<img src=\"" + grid.Stem(r, c) + "." + extension + "\" width=\"" +
                std::to_string(grid.CroppedWidth(c)) + "\" height=\"" +
                std::to_string(grid.CroppedHeight(r)) + "\">";
      }
      text += "<br>\r\n";
    }
    text += "</body></html>\r\n";
    testing::WriteFileBytes(folder + "view_" + extension + ".htm", Bytes(text.begin(), text.end()));
  }
}

// The cutting run in GIF mode, one tile after another, as the plain
// procedure does it.
void ReferenceRun(const std::string& path, const CutSettings& settings) {
  std::unique_ptr<Picture> picture = LoadPictureAsViewed(path);
  GifImage first;
  first.LoadFile(path);
  GifImage second;
  second.LoadFile(path);
  Raster work = MakeFullSizeRaster(*picture);
  Raster tile;
  JpegPicture jpeg;
  TileGrid grid =
      MakeTileGrid(work.Height(), work.Width(), settings.tile_height, settings.tile_width);
  const std::string& folder = settings.output_folder;
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      CutTile(grid, r, c, work, tile);
      std::string stem = grid.Stem(r, c);
      if (settings.save_bmp) tile.SaveFile(folder + stem + ".bmp");
      if (settings.save_jpg) {
        jpeg.CopyFrom(&tile);
        jpeg.SaveFile(folder + stem + ".jpg");
      }
      second.LoadFile(path);
      second.RenderAllFrames();
      int count = first.FrameCount();
      for (int i = 0; i < count; ++i) {
        CopyRectangle(tile, Rect{0, 0, grid.tile_width, grid.tile_height},
                      FrameBitmap(first.FrameAt(i)), grid.TileRect(r, c));
        second.AppendFrame(tile);
        // The JPEG shows transparent pixels white.
        Raster shown;
        shown.SetSize(tile.Width(), tile.Height());
        const Rect whole{0, 0, tile.Width(), tile.Height()};
        CopyRectangleKeyed(shown, whole, tile, whole, first.FrameAt(i).transparent_key);
        jpeg.CopyFrom(&shown);
        jpeg.SaveFile(folder + stem + ".jpg");
        second.SetFrameTransparentColor(second.FrameAt(count + i),
                                        first.FrameAt(i).transparent_key);
        second.SetFrameDelay(second.FrameAt(count + i), first.FrameAt(i).delay_ms);
      }
      for (int i = 0; i < count; ++i) second.RemoveFrame(0);
      second.SaveFile(folder + stem + ".gif");
    }
  }
  WriteReferencePages(folder, grid, settings.save_bmp);
}

// Runs both and compares every file of the two folders.
void ExpectSameAsReference(const std::string& path, int tile_height, int tile_width,
                           bool save_bmp = true, bool save_jpg = true) {
  RegisterAllPictureFormats();
  TempDir want_dir, have_dir;
  CutSettings settings;
  settings.tile_height = tile_height;
  settings.tile_width = tile_width;
  settings.save_bmp = save_bmp;
  settings.save_jpg = save_jpg;
  settings.animated_tiles = true;
  settings.source_path = path;

  settings.output_folder = OutputFolderFor(want_dir.path().string());
  ReferenceRun(path, settings);
  settings.output_folder = OutputFolderFor(have_dir.path().string());
  std::unique_ptr<Picture> picture = LoadPictureAsViewed(path);
  RunCut(*picture, settings, nullptr);

  std::set<std::string> want, have;
  for (const auto& e : std::filesystem::directory_iterator(want_dir.path()))
    want.insert(e.path().filename());
  for (const auto& e : std::filesystem::directory_iterator(have_dir.path()))
    have.insert(e.path().filename());
  ASSERT_EQ(have, want) << path;
  for (const std::string& name : want) {
    ASSERT_EQ(testing::ReadFileBytes(have_dir.path() / name),
              testing::ReadFileBytes(want_dir.path() / name))
        << path << " " << tile_width << "x" << tile_height << ": " << name;
  }
}

// The composition sees the file as one of whole frames.
void ExpectWholeFrames(const std::string& path) {
  GifImage image;
  image.LoadFile(path);
  EXPECT_TRUE(GifComposition(image, image.FrameCount()).FramesAreWholeScreens()) << path;
}

TEST(GifTilesTest, CorpusGifsOfWholeFramesCutExactlyAsTheReference) {
  for (const char* name : {"gif-test-suite/static_nontransparent.gif",
                           "gif-test-suite/static_transparent.gif", "real/moon_impact.gif"}) {
    const std::string file = (testing::CorpusDir() / name).string();
    ExpectWholeFrames(file);
    for (auto [h, w] : {std::pair{32, 40}, std::pair{7, 13}}) ExpectSameAsReference(file, h, w);
  }
}

// A frame of `w` x `h` pixels in a few colours, in literal codes.
Bytes Pixels(int w, int h, int colors, int seed) {
  std::vector<int> pixels;
  for (int i = 0; i < w * h; ++i) pixels.push_back((i / 3 + seed) % colors);
  return LiteralImageData(2, pixels);
}

std::vector<std::uint32_t> Colors(int n, int shift) {
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < n; ++i) colors.push_back(MakeColor(i * 60 + shift, 200 - i * 40, i * 25));
  return colors;
}

TEST(GifTilesTest, MadeGifsCutExactlyAsTheReference) {
  TempDir dir;
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"local_tables_no_global", GifFile(23, 17)
                                     .GraphicControl(5, 3)
                                     .Image(0, 0, 23, 17, Pixels(23, 17, 4, 0), Colors(4, 3))
                                     .GraphicControl(700)
                                     .Image(0, 0, 23, 17, Pixels(23, 17, 4, 2), Colors(4, 9))
                                     .Trailer()
                                     .bytes()},
      {"comments_and_twin_transparent_colour",
       GifFile(19, 9, {MakeColor(1, 2, 3), MakeColor(1, 2, 3), MakeColor(9, 9, 9), kWhite})
           .Comment({"made for a test", "second line"})
           .GraphicControl(3, 0)
           .Comment({"frame comment"})
           .Image(0, 0, 19, 9, Pixels(19, 9, 4, 1))
           .Comment({"closing comment"})
           .Trailer()
           .bytes()},
      {"single_frame_87a", GifFile(33, 21, Colors(4, 5), "87a")
                               .Image(0, 0, 33, 21, Pixels(33, 21, 4, 3))
                               .Trailer()
                               .bytes()},
      // Every frame covers the screen; the first may have transparent
      // pixels, and later frames may name a transparent colour they never
      // show.
      {"full_frames_transparent_colour_unused", GifFile(12, 12, Colors(4, 7))
                                                    .GraphicControl(4, 2)
                                                    .Image(0, 0, 12, 12, Pixels(12, 12, 4, 0))
                                                    .GraphicControl(4, 3)
                                                    .Image(0, 0, 12, 12, Pixels(12, 12, 3, 1))
                                                    .Trailer()
                                                    .bytes()},
  };
  for (const Case& c : cases) {
    std::string path = dir.File(std::string(c.name) + ".gif");
    testing::WriteFileBytes(path, c.bytes);
    ExpectWholeFrames(path);
    for (auto [h, w] : {std::pair{32, 40}, std::pair{4, 6}, std::pair{9, 11}}) {
      ExpectSameAsReference(path, h, w);
    }
  }
  // Tiles of a single pixel, on the smallest pictures.
  ExpectSameAsReference(dir.File("full_frames_transparent_colour_unused.gif"), 1, 1);
  ExpectSameAsReference(dir.File("comments_and_twin_transparent_colour.gif"), 1, 1);
  // The JPEG of every tile holds the last frame even with JPEG tiles off.
  ExpectSameAsReference(dir.File("local_tables_no_global.gif"), 8, 8, false, false);
}

TEST(GifTilesTest, TilesCarryEachFramesTileDelayAndTransparency) {
  RegisterAllPictureFormats();
  TempDir dir;
  testing::WriteFileBytes(dir.path() / "a.gif", GifFile(20, 10, Colors(4, 0))
                                                    .GraphicControl(10, 2)
                                                    .Image(0, 0, 20, 10, Pixels(20, 10, 4, 0))
                                                    .GraphicControl(0)
                                                    .Image(0, 0, 20, 10, Pixels(20, 10, 4, 1))
                                                    .Trailer()
                                                    .bytes());
  std::unique_ptr<Picture> picture = LoadPictureAsViewed(dir.File("a.gif"));
  CutSettings settings;
  settings.tile_height = 10;
  settings.tile_width = 15;
  settings.save_jpg = false;
  settings.animated_tiles = true;
  settings.source_path = dir.File("a.gif");
  settings.output_folder = OutputFolderFor(dir.File("out"));
  std::filesystem::create_directory(dir.path() / "out");
  RunCut(*picture, settings, nullptr);

  GifImage source;
  source.LoadFile(dir.File("a.gif"));
  GifImage edge;
  edge.LoadFile(dir.File("out/1-2.gif"));
  ASSERT_EQ(edge.FrameCount(), 2);
  EXPECT_EQ(edge.format_version, GifVersion::kGif89a);
  EXPECT_EQ(edge.FrameAt(0).delay_ms, 100);
  EXPECT_EQ(edge.FrameAt(1).delay_ms, 0);
  EXPECT_NE(edge.FrameAt(0).transparent_key, kNoColor);
  EXPECT_EQ(edge.FrameAt(1).transparent_key, kNoColor);
  for (int i = 0; i < 2; ++i) {
    Raster& have = FrameBitmap(edge.FrameAt(i));
    Raster& want = FrameBitmap(source.FrameAt(i));
    ASSERT_EQ(have.Width(), 5);  // the cropped edge tile
    ASSERT_EQ(have.Height(), 10);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 5; ++x) ASSERT_EQ(have.PixelColor(x, y), want.PixelColor(15 + x, y));
    }
  }
  // The JPEG shows the last frame, the BMP the first.
  Raster bmp;
  bmp.LoadFile(dir.File("out/1-1.bmp"));
  EXPECT_EQ(bmp.PixelColor(0, 0), FrameBitmap(source.FrameAt(0)).PixelColor(0, 0));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/1-1.jpg"));
  std::set<std::string> pages;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
    if (e.path().extension() == ".htm") pages.insert(e.path().filename());
  }
  EXPECT_EQ(pages, (std::set<std::string>{"view_bmp.htm", "view_gif.htm", "view_jpg.htm"}));
}

// Writes `gif` as a.gif in `dir` and cuts it into animated tiles of
// `height` x `width` pixels in dir/out.
void CutGif(const TempDir& dir, const Bytes& gif, int height, int width) {
  testing::WriteFileBytes(dir.path() / "a.gif", gif);
  std::unique_ptr<Picture> picture = LoadPictureAsViewed(dir.File("a.gif"));
  CutSettings settings;
  settings.tile_height = height;
  settings.tile_width = width;
  settings.animated_tiles = true;
  settings.source_path = dir.File("a.gif");
  settings.output_folder = OutputFolderFor(dir.File("out"));
  std::filesystem::create_directory(dir.path() / "out");
  RunCut(*picture, settings, nullptr);
}

// Every delay a file can hold (16 bits of hundredths of a second) reaches
// every tile unchanged, whether the tiles are made of whole frames or of
// the parts that change. (No two of these delays could be summed: a frame
// in which a tile does not change is added to the one before only when
// both are of 2 hundredths or more and the sum fits.)
TEST(GifTilesTest, EveryDelayAFileCanHoldSurvivesACut) {
  RegisterAllPictureFormats();
  const int delays[] = {0, 1, 6553, 65535, 6554};
  struct Case {
    const char* name;
    bool whole_frames;
  };
  for (const Case& c : {Case{"whole frames", true}, Case{"parts of frames", false}}) {
    GifFile file(20, 10, Colors(4, 0));
    for (int i = 0; i < 5; ++i) {
      file.GraphicControl(delays[i]);
      if (c.whole_frames || i == 0) {
        file.Image(0, 0, 20, 10, Pixels(20, 10, 4, i));
      } else {
        file.Image(3 * i, 1, 4, 3, Pixels(4, 3, 4, i));
      }
    }
    TempDir dir;
    CutGif(dir, file.Trailer().bytes(), 7, 9);
    for (const char* stem : {"1-1", "1-3", "2-2"}) {
      GifImage tile;
      tile.LoadFile(dir.File(std::string("out/") + stem + ".gif"));
      ASSERT_EQ(tile.FrameCount(), 5) << c.name << ", " << stem;
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tile.FrameAt(i).delay_ms, 10u * delays[i])
            << c.name << ", " << stem << ", frame " << i;
      }
    }
  }
}

// Frames in which a tile does not change lengthen the frame before, where
// browsers keep that timing: both delays of 2 hundredths or more.
TEST(GifTilesTest, FramesInWhichATileDoesNotChangeLengthenTheOneBefore) {
  RegisterAllPictureFormats();
  struct Case {
    const char* name;
    std::vector<int> delays;  // hundredths, one per frame
    std::vector<int> want;    // the tile's frames' delays
  } cases[] = {
      {"long delays are summed", {10, 20, 30, 40}, {100}},
      {"short delays are kept", {10, 0, 1, 5}, {10, 0, 1, 5}},
      {"a long delay after a short one starts afresh", {1, 10, 10}, {1, 20}},
      {"a sum past 16 bits starts afresh", {60000, 5000, 1000}, {65000, 1000}},
  };
  for (const Case& c : cases) {
    // Frames after the first change only the top-left tile.
    GifFile file(20, 10, Colors(4, 0));
    for (std::size_t i = 0; i < c.delays.size(); ++i) {
      file.GraphicControl(c.delays[i]);
      if (i == 0) {
        file.Image(0, 0, 20, 10, Pixels(20, 10, 4, 0));
      } else {
        file.Image(0, 0, 2, 2, Pixels(2, 2, 4, static_cast<int>(i)));
      }
    }
    TempDir dir;
    CutGif(dir, file.Trailer().bytes(), 5, 10);
    GifImage tile;
    tile.LoadFile(dir.File("out/2-2.gif"));
    std::vector<int> have;
    for (int i = 0; i < tile.FrameCount(); ++i) {
      have.push_back(static_cast<int>(tile.FrameAt(i).delay_ms / 10));
    }
    EXPECT_EQ(have, c.want) << c.name;
    tile.LoadFile(dir.File("out/1-1.gif"));
    EXPECT_EQ(tile.FrameCount(), static_cast<int>(c.delays.size())) << c.name << ": 1-1 changes";
  }
}

// A few kilobytes of GIF that would make gigabytes of tile GIFs: 400
// one-pixel frames that browsers show one by one, on a screen cut into
// 160,000 tiles. The cut is refused before anything is written.
TEST(GifTilesTest, ACutOfGigabytesOfTilesIsRefusedBeforeItStarts) {
  RegisterAllPictureFormats();
  GifFile file(400, 400, Colors(4, 0));
  file.GraphicControl(0).Image(0, 0, 1, 1, Pixels(1, 1, 4, 0));
  for (int i = 1; i < 400; ++i) file.GraphicControl(0).Image(i, i, 1, 1, Pixels(1, 1, 4, i));
  TempDir dir;
  EXPECT_EQ(testing::ErrorOf([&] { CutGif(dir, file.Trailer().bytes(), 1, 1); }),
            "animated tiles would take at least 1.3 GiB: more than 1 GiB and over 1000 times the "
            "file itself. Choose larger tiles or no animated GIF tiles");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

// A comment is copied into every tile only up to 256 bytes.
TEST(GifTilesTest, ALongCommentIsCopiedIntoTilesOnlyInPart) {
  RegisterAllPictureFormats();
  GifFile file(20, 10, Colors(4, 0));
  file.GraphicControl(10).Image(0, 0, 20, 10, Pixels(20, 10, 4, 0));
  file.GraphicControl(10).Image(0, 0, 2, 2, Pixels(2, 2, 4, 1));
  // After the last image: the image's own comment.
  file.Comment({std::string(200, 'a'), std::string(200, 'b'), "c"});
  TempDir dir;
  CutGif(dir, file.Trailer().bytes(), 32, 40);
  GifImage tile;
  tile.LoadFile(dir.File("out/1-1.gif"));
  std::string comment;
  for (const std::string& line : tile.shared_data->comment_lines) comment += line;
  EXPECT_EQ(comment, std::string(200, 'a') + std::string(56, 'b'));
}

// The GIF shown was replaced on disk by something else before the cut.
TEST(GifTilesTest, ASourceThatIsNoGifEndsTheRunBeforeTheFirstTile) {
  RegisterAllPictureFormats();
  TempDir dir;
  testing::PhotoLikeRaster(10, 10, 1).SaveFile(dir.File("p.bmp"));
  GifImage picture;
  picture.LoadFile((testing::CorpusDir() / "gif-test-suite/animated_loop.gif").string());
  CutSettings settings;
  settings.animated_tiles = true;
  settings.source_path = dir.File("p.bmp");
  settings.output_folder = OutputFolderFor(dir.File("out"));
  std::filesystem::create_directory(dir.path() / "out");
  class Never : public CutObserver {
    void Started(int) override { ADD_FAILURE() << "the run started"; }
  } observer;
  try {
    RunCut(picture, settings, &observer);
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Unknown GIF version");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

// A later frame that cannot be decoded (no colour table at all) ends the
// run before the first tile, with the decoder's message; the frames are
// decoded on every core, and the failure is still the frame's.
TEST(GifTilesTest, AFrameThatCannotBeDecodedEndsTheRunBeforeTheFirstTile) {
  TempDir dir;
  GifFile file(8, 8);
  for (int i = 0; i < 6; ++i) {
    if (i == 4) {
      file.Image(0, 0, 8, 8, Pixels(8, 8, 4, i));
    } else {
      file.Image(0, 0, 8, 8, Pixels(8, 8, 4, i), Colors(4, i));
    }
  }
  testing::WriteFileBytes(dir.path() / "a.gif", file.Trailer().bytes());
  try {
    GifTileSource source(dir.File("a.gif"));
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Wrong number of colors; must be a power of 2");
  }
}

// The address space the process has mapped, in bytes.
std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Cuts 1100 whole frames of 512 x 512 pixels (288 MB held decoded) with no
// more than 160 MB of address space beyond what the process had, its
// threads already started; exits with 0 when the tiles are as they should
// be. The frames are one colour, a transparent pixel in each frame after
// the first, so that they cost the cut little time.
[[noreturn]] void CutManyWholeFramesUnderALimit() {
  bool cut = false;
  {
    RegisterAllPictureFormats();
    TempDir dir;
    const std::vector<std::uint8_t> solid(512 * 512, 0);
    std::vector<std::uint8_t> holed = solid;
    holed[300 * 512 + 200] = 3;
    Bytes solid_data, holed_data;
    EncodeIndices(solid_data, 512, 512, 8, solid.data(), 512);
    EncodeIndices(holed_data, 512, 512, 8, holed.data(), 512);
    // 256 colours, so that each frame decodes to a byte a pixel.
    std::vector<std::uint32_t> colors;
    for (int i = 0; i < 256; ++i) colors.push_back(MakeColor(i, 255 - i, i / 2));
    GifFile file(512, 512, colors);
    file.GraphicControl(4).Image(0, 0, 512, 512, solid_data);
    for (int i = 1; i < 1100; ++i) file.GraphicControl(4, 3).Image(0, 0, 512, 512, holed_data);
    testing::WriteFileBytes(dir.path() / "many.gif", file.Trailer().bytes());
    // A small cut first, so that the threads and their allocators are
    // there before the limit.
    testing::WriteFileBytes(dir.path() / "small.gif", GifFile(8, 8, Colors(4, 0))
                                                          .Image(0, 0, 8, 8, Pixels(8, 8, 4, 0))
                                                          .Image(0, 0, 8, 8, Pixels(8, 8, 4, 1))
                                                          .Trailer()
                                                          .bytes());
    CutSettings settings;
    settings.animated_tiles = true;
    settings.output_folder = OutputFolderFor(dir.File("out"));
    std::filesystem::create_directory(dir.path() / "out");
    CutJob(settings).RunFile(dir.File("small.gif"), nullptr);
    const rlimit limit{MappedBytes() + (std::uint64_t{160} << 20), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    const CutSummary summary = CutJob(settings).RunFile(dir.File("many.gif"), nullptr);
    GifImage tile;
    tile.LoadFile(dir.File("out/01-01.gif"));
    // The tile does not change after the first frame: one frame.
    cut = summary.tile_count == 16 * 13 && tile.FrameCount() == 1;
  }
  std::exit(cut ? 0 : 1);
}

// A cut holds a band of the screen and a chunk of frames at a time, however
// many frames there are.
TEST(GifTilesTest, ManyWholeFramesAreCutInBoundedMemory) {
  if (testing::kSanitized) GTEST_SKIP() << "a limit on address space cannot hold under ASan";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CutManyWholeFramesUnderALimit(), ::testing::ExitedWithCode(0), "");
}

// The estimate takes frames of 2 hundredths or more for frames that a tile
// in which nothing changes adds to the one before, but these change every
// tile: 40 one-colour frames on a 64 x 48 screen, the first a single pixel,
// cut into tiles of one pixel. The estimate (a frame a tile) passes; the
// tile GIFs (41 frames a tile) take more than a thousand times the file
// (with the bound on bytes that does not depend on the file lowered). The
// cut fails with the estimate's message as their bytes pass that, once it
// has started, and the folder is as it was.
TEST(GifTilesTest, TileGifsThatTakeMoreThanTheEstimateSaidEndTheCutWhenTheyDo) {
  RegisterAllPictureFormats();
  TempDir dir;
  GifFile file(64, 48, Colors(4, 0));
  file.GraphicControl(4).Image(0, 0, 1, 1, Pixels(1, 1, 4, 0));
  for (int i = 1; i <= 40; ++i) {
    // Data that ends at once: every pixel is entry 0, a colour of its own.
    file.GraphicControl(4).Image(0, 0, 64, 48, ImageData(2, PackCodes({{4, 3}})), Colors(4, i));
  }
  testing::WriteFileBytes(dir.path() / "a.gif", file.Trailer().bytes());
  std::filesystem::create_directory(dir.path() / "out");
  testing::WriteFileBytes(dir.path() / "out/01-01.gif", Bytes{'o', 'l', 'd'});
  CutSettings settings;
  settings.tile_height = 1;
  settings.tile_width = 1;
  settings.animated_tiles = true;
  settings.output_folder = OutputFolderFor(dir.File("out"));
  settings.animated_tile_bytes = 1;
  class Told : public CutObserver {
   public:
    void Started(int) override { started = true; }
    bool started = false;
  } observer;
  EXPECT_EQ(testing::ErrorOf([&] { CutJob(settings).RunFile(dir.File("a.gif"), &observer); }),
            "animated tiles would take at least 0.0 GiB: more than 1 GiB and over 1000 times the "
            "file itself. Choose larger tiles or no animated GIF tiles");
  EXPECT_TRUE(observer.started);
  std::vector<std::filesystem::path> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
    left.push_back(e.path().filename());
  }
  EXPECT_EQ(left, std::vector<std::filesystem::path>{"01-01.gif"});
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "out/01-01.gif"), (Bytes{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace tilvex
