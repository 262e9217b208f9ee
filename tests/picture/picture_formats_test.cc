#include "picture/picture_formats.h"

#include <gtest/gtest.h>

#include "picture/error.h"
#include "picture/raster.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

TEST(PictureExtensionTest, TakesTheTextAfterTheLastDotOfTheName) {
  struct Case {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/home/u/PHOTO.JPG", "JPG"}, {"photo.png", "png"},       {"/home/u/README", ""},
      {"a.b/README", ""},           {"dir.x\\name", "x\\name"}, {"c:name", ""},
      {"dir/x.tar.gz", "gz"},       {"trailing.", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureExtension(c.path), c.extension) << c.path;
}

TEST(CutsIntoAnimatedTilesTest, GifFilesOnlyWhateverTheCaseOfTheExtension) {
  RegisterAllPictureFormats();
  struct Case {
    const char* path;
    bool want;
  } cases[] = {
      {"/home/u/a.gif", true}, {"/home/u/A.GIF", true}, {"a.Gif", true},   {"a.gif.png", false},
      {"a.ani", false},        {"a.bmp", false},        {"README", false}, {"a.tif", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutsIntoAnimatedTiles(c.path), c.want) << c.path;
  }
}

std::string LoadError(PictureHolder& holder, const std::string& path) {
  return testing::ErrorOf([&] { LoadPicture(holder, path); });
}

TEST(LoadPictureTest, ChoosesTheKindByExtensionAndKeepsThePreviousPictureOnFailure) {
  RegisterAllPictureFormats();
  testing::TempDir dir;
  int changes = 0;
  PictureHolder holder;
  holder.owner_observer = [&] { ++changes; };
  EXPECT_EQ(holder.Width(), 0);

  Raster picture = testing::PhotoLikeRaster(30, 20, 1);
  picture.SaveFile(dir.File("PICTURE.BMP"));
  LoadPicture(holder, dir.File("PICTURE.BMP"));
  EXPECT_STREQ(holder.Held()->KindName(), "Raster");
  EXPECT_EQ(holder.Width(), 30);
  EXPECT_EQ(holder.Height(), 20);
  EXPECT_EQ(changes, 1);

  EXPECT_EQ(LoadError(holder, dir.File("photo.tif")), "Unknown picture file extension (.tif)");
  EXPECT_EQ(LoadError(holder, dir.File("README")), "Unknown picture file extension (.)");
  std::string missing = dir.File("missing.jpg");
  EXPECT_EQ(LoadError(holder, missing),
            "Cannot open file \"" + missing + "\". No such file or directory");
  // A JPEG named .bmp is read as BMP and fails as such.
  testing::WriteFileBytes(dir.path() / "x.bmp",
                          Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  EXPECT_EQ(LoadError(holder, dir.File("x.bmp")), "Bitmap image is not valid");
  EXPECT_EQ(holder.Width(), 30);
  EXPECT_EQ(changes, 1);
}

TEST(PictureFormatsTest, LaterRegistrationsWinAndLookupIgnoresCase) {
  RegisterAllPictureFormats();
  const PictureFormat* jpg = PictureFormats::Instance().Find("JpG");
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->description, "JPEG Image File");
  ASSERT_NE(PictureFormats::Instance().Find("bmp"), nullptr);
  ASSERT_NE(PictureFormats::Instance().Find("PNG"), nullptr);
  EXPECT_EQ(PictureFormats::Instance().Find("tif"), nullptr);
}

TEST(HeldRasterTest, ReplacesAnotherKindByAnEmptyRaster) {
  PictureHolder holder;
  int changes = 0;
  holder.owner_observer = [&] { ++changes; };
  Raster& raster = holder.HeldRaster();
  EXPECT_EQ(raster.Width(), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(&holder.HeldRaster(), &raster);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tilvex
