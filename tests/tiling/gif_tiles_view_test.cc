// Animated GIF tiles put back together show the animation as a viewer shows
// the source: every frame of the source as ImageMagick composes it (or, where
// it reads a file unlike the browsers, as giflib's frames composed by the
// browsers' rules), against the tiles' frames as giflib reads and composes
// them, pixel for pixel, transparency included; each tile frame with the
// delays of the source frames it spans. The BMP tiles show the first frame and the JPEG
// tiles the last, white where transparent.
#include <gtest/gtest.h>

#include <filesystem>

#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/cut_support.h"
#include "tests/gif/gif_fixture.h"
#include "tests/gif/giflib_oracle.h"
#include "tests/gif/view_oracle.h"
#include "tests/test_support.h"
#include "tiling/cut_job.h"
#include "tiling/register_formats.h"
#include "tiling/tile_geometry.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

using testing::GifFile;
using testing::LiteralImageData;
using testing::ShownAnimation;
using testing::TempDir;
using testing::ViewOf;
using testing::ViewPixel;

enum class Judge { kImageMagick, kBrowserRules };

struct TileSize {
  int height, width;
};

std::string Name(const std::filesystem::path& path, TileSize size) {
  return path.filename().string() + " in " + std::to_string(size.height) + " x " +
         std::to_string(size.width) + " tiles";
}

// The tiles of a cut, each read by giflib and composed, put back together.
// Also checks every tile's delays and loop count against the source's.
ShownAnimation TilesPutTogether(const std::string& folder, const TileGrid& grid,
                                const testing::OracleGif& source, const std::string& name) {
  ShownAnimation shown;
  shown.width = grid.picture_width;
  shown.height = grid.picture_height;
  shown.frames.assign(source.frames.size(),
                      std::vector<ViewPixel>(static_cast<std::size_t>(shown.width) * shown.height));
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      const std::string stem = grid.Stem(r, c);
      const testing::OracleGif tile =
          testing::DecodeWithGiflib(testing::ReadFileBytes(folder + stem + ".gif"));
      const ShownAnimation tile_shown = testing::ComposeGiflibFrames(tile);
      EXPECT_EQ(tile.width, grid.CroppedWidth(c)) << name << ", " << stem;
      EXPECT_EQ(tile.height, grid.CroppedHeight(r)) << name << ", " << stem;
      EXPECT_EQ(tile.loop_count, source.loop_count) << name << ", " << stem;
      // A tile frame stands for the source frames it spans in time: frames
      // in which the tile does not change lengthen the one before.
      std::size_t j = 0;
      std::uint64_t tile_end = tile.frames.empty() ? 0 : tile.frames[0].delay_cs;
      std::uint64_t source_end = 0;
      for (std::size_t k = 0; k < source.frames.size(); ++k) {
        if (j >= tile.frames.size()) {
          ADD_FAILURE() << name << ", " << stem << ": the tile's frames end at source frame " << k;
          return shown;
        }
        source_end += source.frames[k].delay_cs;
        for (int y = 0; y < tile.height; ++y) {
          for (int x = 0; x < tile.width; ++x) {
            shown.frames[k][static_cast<std::size_t>(r * grid.tile_height + y) * shown.width +
                            c * grid.tile_width + x] =
                tile_shown.frames[j][static_cast<std::size_t>(y) * tile.width + x];
          }
        }
        if (source_end > tile_end) {
          ADD_FAILURE() << name << ", " << stem << ": tile frame " << j << " ends at " << tile_end
                        << " cs, source frame " << k << " at " << source_end;
          return shown;
        }
        // Only frames of 2 hundredths or more are ever added to one of 2 or
        // more, so a tile frame whose time is used up ends here.
        if (source_end == tile_end && ++j < tile.frames.size()) {
          tile_end += tile.frames[j].delay_cs;
        }
      }
      EXPECT_EQ(j, tile.frames.size()) << name << ", " << stem << ": frames left over";
    }
  }
  return shown;
}

// The tile of a shown frame, white where it is transparent.
Raster TileOverWhite(const ShownAnimation& shown, std::size_t frame, const TileGrid& grid, int row,
                     int column) {
  Raster tile;
  tile.SetSize(grid.CroppedWidth(column), grid.CroppedHeight(row));
  for (int y = 0; y < tile.Height(); ++y) {
    std::uint8_t* to = tile.MutableRow(y);
    for (int x = 0; x < tile.Width(); ++x, to += 4) {
      const ViewPixel pixel =
          shown.frames[frame][static_cast<std::size_t>(row * grid.tile_height + y) * shown.width +
                              column * grid.tile_width + x];
      if (pixel == 0) continue;
      to[0] = BlueOf(pixel), to[1] = GreenOf(pixel), to[2] = RedOf(pixel);
    }
  }
  return tile;
}

// Every BMP tile shows the first frame, and every JPEG tile holds the last
// (the bytes JPEG tiles of it have).
void ExpectPicturesOfFirstAndLastFrame(const std::string& folder, const TileGrid& grid,
                                       const ShownAnimation& want, const std::string& name) {
  for (int r = 0; r < grid.rows; ++r) {
    for (int c = 0; c < grid.columns; ++c) {
      const std::string stem = grid.Stem(r, c);
      Raster bmp;
      bmp.LoadFile(folder + stem + ".bmp");
      EXPECT_EQ(testing::FirstColorDifference(bmp, TileOverWhite(want, 0, grid, r, c)), "")
          << name << ", " << stem << ".bmp";
      Raster last = TileOverWhite(want, want.frames.size() - 1, grid, r, c);
      JpegPicture jpeg;
      jpeg.CopyFrom(&last);
      Bytes want_jpeg;
      jpeg.SaveStream(want_jpeg);
      EXPECT_TRUE(testing::ReadFileBytes(folder + stem + ".jpg") == want_jpeg)
          << name << ", " << stem << ".jpg is not the last frame";
    }
  }
}

void ExpectTilesShowTheAnimation(const std::filesystem::path& gif, TileSize size, Judge judge) {
  RegisterAllPictureFormats();
  const std::string name = Name(gif, size);
  TempDir dir;
  const testing::OracleGif source = testing::DecodeWithGiflib(testing::ReadFileBytes(gif));
  const ShownAnimation by_rules = testing::ComposeGiflibFrames(source);
  const ShownAnimation want = judge == Judge::kImageMagick
                                  ? testing::CoalesceWithImageMagick(gif, dir.path() / "want")
                                  : by_rules;
  if (judge == Judge::kImageMagick) {
    // The judge of the tiles' side agrees with ImageMagick on the source.
    ASSERT_EQ(testing::FirstShownDifference(by_rules, want), "") << name << ", the source";
  }

  CutSettings settings;
  settings.tile_height = size.height;
  settings.tile_width = size.width;
  settings.animated_tiles = true;
  // Single-pixel tiles check the animation only.
  settings.save_bmp = size.height * size.width > 1;
  settings.source_path = gif.string();
  settings.output_folder = OutputFolderFor((dir.path() / "out").string());
  std::filesystem::create_directory(dir.path() / "out");
  std::unique_ptr<Picture> picture = LoadPictureAsViewed(gif.string());
  RunCut(*picture, settings, nullptr);

  const TileGrid grid = MakeTileGrid(want.height, want.width, size.height, size.width);
  const ShownAnimation have = TilesPutTogether(settings.output_folder, grid, source, name);
  EXPECT_EQ(testing::FirstShownDifference(have, want), "") << name;

  if (size.height * size.width > 1) {
    ExpectPicturesOfFirstAndLastFrame(settings.output_folder, grid, want, name);
  }
}

// A frame of `w` x `h` pixels in a few colours, in literal codes.
Bytes Pixels(int w, int h, int colors, int seed) {
  std::vector<int> pixels;
  for (int i = 0; i < w * h; ++i) pixels.push_back((i / 3 + seed) % colors);
  return LiteralImageData(2, pixels);
}

// A frame of one colour index.
Bytes Solid(int w, int h, int index) { return LiteralImageData(2, std::vector<int>(w * h, index)); }

std::vector<std::uint32_t> Colors(int n, int shift) {
  std::vector<std::uint32_t> colors;
  for (int i = 0; i < n; ++i) colors.push_back(MakeColor(i * 60 + shift, 200 - i * 40, i * 25));
  return colors;
}

// GIFs made to show the cases that matter, each as the browsers compose it.
struct MadeGif {
  const char* name;
  Bytes bytes;
  Judge judge;
};

std::vector<MadeGif> MadeGifs() {
  return {
      {"offsets_and_smaller_frames",
       GifFile(50, 30, Colors(4, 0))
           .Application("NETSCAPE2.0", {1, 0, 0})
           .GraphicControl(10)
           .Image(0, 0, 50, 30, Pixels(50, 30, 4, 0))
           .GraphicControl(20, 2)
           .Image(7, 5, 20, 11, Pixels(20, 11, 4, 1))
           .GraphicControl(0, 1, 2)
           .Image(30, 20, 20, 10, Pixels(20, 10, 4, 2))
           .Trailer()
           .bytes(),
       Judge::kImageMagick},
      // The first frame covers a corner only; the rest stays transparent
      // until later frames draw there.
      {"first_frame_smaller_than_the_screen",
       GifFile(45, 35, Colors(4, 9))
           .GraphicControl(5)
           .Image(3, 4, 20, 15, Pixels(20, 15, 4, 0))
           .GraphicControl(7)
           .Image(20, 10, 25, 25, Pixels(25, 25, 4, 2))
           .GraphicControl(9)
           .Image(0, 30, 45, 5, Solid(45, 5, 3))
           .Trailer()
           .bytes(),
       Judge::kImageMagick},
      // Frames 1 and 2 both restore what they covered, one after the other;
      // frame 2 overlaps frame 1, so it restores a part frame 1 had already
      // put back.
      {"restore_to_previous_on_consecutive_frames",
       GifFile(40, 30, Colors(4, 3))
           .GraphicControl(10)
           .Image(0, 0, 40, 30, Pixels(40, 30, 4, 0))
           .GraphicControl(10, -1, 3)
           .Image(5, 5, 20, 10, Solid(20, 10, 3))
           .GraphicControl(10, 0, 3)
           .Image(15, 8, 20, 15, Pixels(20, 15, 4, 1))
           .GraphicControl(10)
           .Image(10, 20, 8, 8, Solid(8, 8, 2))
           .Trailer()
           .bytes(),
       Judge::kImageMagick},
      // Pixels turn transparent one frame after they were drawn: the first
      // frame is cleared to transparent after it is shown, then the second
      // is a transparent hole in the middle of new colours.
      {"pixels_turn_transparent",
       GifFile(30, 20, Colors(4, 5))
           .GraphicControl(10, -1, 2)
           .Image(0, 0, 30, 20, Pixels(30, 20, 4, 0))
           .GraphicControl(10, 1, 2)
           .Image(4, 3, 22, 14, Pixels(22, 14, 4, 2))
           .GraphicControl(10, 1)
           .Image(10, 8, 5, 5, Solid(5, 5, 1))
           .Trailer()
           .bytes(),
       Judge::kImageMagick},
      // Disposal 4 restores, as the browsers read it; ImageMagick keeps.
      {"disposal_4_restores",
       GifFile(20, 12, Colors(4, 7))
           .GraphicControl(10)
           .Image(0, 0, 20, 12, Solid(20, 12, 0))
           .GraphicControl(10, -1, 4)
           .Image(2, 2, 10, 6, Solid(10, 6, 1))
           .GraphicControl(10)
           .Image(12, 6, 4, 4, Solid(4, 4, 2))
           .Trailer()
           .bytes(),
       Judge::kBrowserRules},
  };
}

TEST(GifTilesViewTest, TestSuiteAnimationsShowAsTheSourceDoes) {
  std::vector<std::filesystem::path> files;
  for (const auto& e :
       std::filesystem::directory_iterator(testing::CorpusDir() / "gif-test-suite")) {
    if (e.path().extension() == ".gif") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 13u);
  for (const auto& file : files) {
    for (TileSize size : {TileSize{32, 40}, TileSize{7, 13}, TileSize{1, 1}}) {
      ExpectTilesShowTheAnimation(file, size, Judge::kImageMagick);
    }
  }
}

TEST(GifTilesViewTest, OptimisedGifsShowAsTheSourceDoes) {
  const std::filesystem::path folder = testing::SourceDir() / "tests/tiling/fixtures";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() == ".gif") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << folder;
  files.push_back(testing::CorpusDir() / "real/moon_impact.gif");
  for (const auto& file : files) {
    for (TileSize size : {TileSize{32, 40}, TileSize{7, 13}, TileSize{1, 1}}) {
      ExpectTilesShowTheAnimation(file, size, Judge::kImageMagick);
    }
  }
}

TEST(GifTilesViewTest, MadeGifsShowAsTheSourceDoes) {
  TempDir dir;
  for (const MadeGif& gif : MadeGifs()) {
    const std::filesystem::path path = dir.path() / (std::string(gif.name) + ".gif");
    testing::WriteFileBytes(path, gif.bytes);
    for (TileSize size : {TileSize{32, 40}, TileSize{7, 13}, TileSize{1, 1}, TileSize{4, 6}}) {
      ExpectTilesShowTheAnimation(path, size, gif.judge);
    }
  }
}

}  // namespace
}  // namespace tilvex
