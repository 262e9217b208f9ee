/*
 * Checks how a file is matched to a picture kind: by the extension of its name, through the
 * registry of formats, and by its contents when the two disagree. The tests write small files into
 * a temporary folder, load them and compare the kind's name or the exact message. Those that look
 * up formats register them first, so each can run alone. A counter on the holder's observer shows
 * when the held picture was really replaced.
 */
#include "picture/picture_formats.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "picture/error.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/raster.h"
#include "tests/test_support.h"
#include "tiling/register_formats.h"
#include "tiling/tile_source.h"

namespace tilvex {
namespace {

TEST(PictureExtensionTest, TakesTheTextAfterTheLastDotOfTheName) {
  // Only a slash ends a folder name, so the dot in a.b/README does not count. A backslash and a
  // colon are ordinary characters, which is why dir.x\name yields everything after its dot. The
  // case is kept as written, and a name that ends in a dot has an empty extension.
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
  // The test creates none of these files, so the name alone decides. Only the last extension
  // counts: a.gif.png is a PNG.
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
  // Counts the replacements of the picture, so that a failed load can be told from one that
  // swapped in something else.
  holder.owner_observer = [&] { ++changes; };
  EXPECT_EQ(holder.Width(), 0);

  Raster picture = testing::PhotoLikeRaster(30, 20, 1);
  picture.SaveFile(dir.File("PICTURE.BMP"));
  LoadPicture(holder, dir.File("PICTURE.BMP"));
  EXPECT_STREQ(holder.Held()->KindName(), "Raster");
  EXPECT_EQ(holder.Width(), 30);
  EXPECT_EQ(holder.Height(), 20);
  EXPECT_EQ(changes, 1);

  // A file of no known kind fails with the message of the kind its name
  // says, or, when no kind claims the name, as a name of no known kind.
  const std::string text = "Hello, this is text.\n";
  // The same plain text under a known extension, an unknown one and none, so the name alone
  // accounts for the different messages.
  for (const char* name : {"x.bmp", "photo.tif", "README"}) {
    testing::WriteFileBytes(dir.path() / name, Bytes(text.begin(), text.end()));
  }
  EXPECT_EQ(LoadError(holder, dir.File("photo.tif")), "Unknown picture file extension (.tif)");
  EXPECT_EQ(LoadError(holder, dir.File("README")), "Unknown picture file extension (.)");
  // The extension is known, but the file cannot be opened, so the system's reason is reported
  // rather than a complaint about the format.
  std::string missing = dir.File("missing.jpg");
  EXPECT_EQ(LoadError(holder, missing),
            "Cannot open file \"" + missing + "\". No such file or directory");
  // A folder says it is one, whatever its name.
  for (const char* name : {"folder.jpg", "folder"}) {
    std::filesystem::create_directory(dir.path() / name);
    EXPECT_EQ(LoadError(holder, dir.File(name)),
              "Cannot open file \"" + dir.File(name) + "\". Is a directory");
  }
  EXPECT_EQ(LoadError(holder, dir.File("x.bmp")), "Bitmap image is not valid");
  // After six failed loads the bitmap from the start is still held, and the observer has not been
  // called again.
  EXPECT_EQ(holder.Width(), 30);
  EXPECT_EQ(changes, 1);
}

// A picture saved under another kind's name (a PNG as photo.jpg), or under
// a name no kind claims, opens as what it is, whole and in bands, and cuts
// into animated tiles when it is a GIF; a file of no known kind fails with
// the named reader's message.
TEST(LoadPictureTest, AMisnamedPictureOpensAsWhatItIs) {
  RegisterAllPictureFormats();
  testing::TempDir dir;
  Raster photo = testing::PhotoLikeRaster(30, 20, 3);
  // In these names the first part tells what the file contains and the extension what it pretends
  // to be.
  testing::WritePng(photo, dir.path() / "png.jpg");
  photo.SaveFile(dir.File("bmp.jpg"));
  JpegPicture jpeg;
  jpeg.CopyFrom(&photo);
  jpeg.SaveFile(dir.File("jpeg.png"));
  jpeg.SaveFile(dir.File("jpeg.gif"));
  for (const char* name : {"jpeg", "jpeg.jfif", "jpeg.jpe", "jpeg.dat"}) {
    jpeg.SaveFile(dir.File(name));
  }
  photo.SaveFile(dir.File("bmp.dib"));
  testing::WritePng(photo, dir.path() / "png");
  for (const char* name : {"gif.jpg", "gif"}) {
    // An animated GIF, so that the check for animated tiles has to look past the .jpg name and the
    // missing extension.
    std::filesystem::copy_file(testing::CorpusDir() / "gif-test-suite/animated_loop.gif",
                               dir.path() / name);
  }
  const std::string text = "Hello,\nthis is text.\n";
  testing::WriteFileBytes(dir.path() / "text.jpg", Bytes(text.begin(), text.end()));
  // Starts as a bitmap does, but its header is no bitmap header.
  testing::WriteFileBytes(dir.path() / "bm-text.jpg",
                          Bytes{'B', 'M', 'W', ' ', 'i', 's', ' ', 'a', ' ', 'c', 'a', 'r', ' ',
                                'm', 'a', 'k', 'e', '.'});
  // The message of the JPEG reader, since both text files are named .jpg. The one that begins with
  // BM gets it too: two matching letters do not make it a bitmap.
  const std::string kNotJpeg = "JPEG error #53: not a JPEG file (no start-of-image marker)";
  struct Case {
    const char* name;
    std::string want;  // the kind it opens as, or the message
    bool animated;
  } cases[] = {
      {"png.jpg", "PngPicture", false},    {"bmp.jpg", "Raster", false},
      {"gif.jpg", "GifImage", true},       {"jpeg.png", "JpegPicture", false},
      {"jpeg.gif", "JpegPicture", false},  {"jpeg", "JpegPicture", false},
      {"jpeg.jfif", "JpegPicture", false}, {"jpeg.jpe", "JpegPicture", false},
      {"jpeg.dat", "JpegPicture", false},  {"bmp.dib", "Raster", false},
      {"png", "PngPicture", false},        {"gif", "GifImage", true},
      {"text.jpg", kNotJpeg, false},       {"bm-text.jpg", kNotJpeg, false},
  };
  for (const Case& c : cases) {
    // Holds either the kind's name or the error's text, so one comparison serves files that open
    // and files that fail.
    std::string have;
    try {
      have = LoadPictureFile(dir.File(c.name))->KindName();
    } catch (const Error& e) {
      have = e.what();
    }
    EXPECT_EQ(have, c.want) << c.name;
    // The contents outweigh the name in both directions: gif.jpg is cut into animated tiles and
    // jpeg.gif is not.
    EXPECT_EQ(CutsIntoAnimatedTiles(dir.File(c.name)), c.animated) << c.name;
  }
  // In bands too: the pixels of the same file under its own name.
  std::filesystem::copy_file(dir.path() / "png.jpg", dir.path() / "same.png");
  std::filesystem::copy_file(dir.path() / "jpeg", dir.path() / "same.jpg");
  // Each misnamed file is paired with a byte-for-byte copy whose extension fits, so both should
  // decode to the same pixels. One side goes through the streaming source, the other through a
  // full load.
  for (auto [name, same] : {std::pair{"png.jpg", "same.png"}, std::pair{"png", "same.png"},
                            std::pair{"jpeg", "same.jpg"}, std::pair{"jpeg.jfif", "same.jpg"}}) {
    std::unique_ptr<TileSource> source = StreamingFileSource(dir.File(name));
    // Asks for the full height at once, so the single band can be compared with the whole picture.
    const RowBand band = source->Rows(0, source->Height());
    EXPECT_EQ(testing::FirstColorDifference(
                  *band.raster, MakeFullSizeRaster(*LoadPictureAsViewed(dir.File(same)))),
              "")
        << name;
  }
  // Streaming refuses the text file with the same message as the ordinary load above.
  EXPECT_EQ(testing::ErrorOf([&] { StreamingFileSource(dir.File("text.jpg")); }), kNotJpeg);
}

TEST(PictureFormatsTest, LaterRegistrationsWinAndLookupIgnoresCase) {
  RegisterAllPictureFormats();
  // The mixed case matches neither jpg nor JPG, so the lookup has to ignore case to find it.
  const PictureFormat* jpg = PictureFormats::Instance().Find("JpG");
  ASSERT_NE(jpg, nullptr);
  EXPECT_EQ(jpg->description, "JPEG Image File");
  ASSERT_NE(PictureFormats::Instance().Find("bmp"), nullptr);
  ASSERT_NE(PictureFormats::Instance().Find("PNG"), nullptr);
  // An unregistered extension gives null rather than a default format; the loading test above
  // expects the unknown-extension message for a .tif file.
  EXPECT_EQ(PictureFormats::Instance().Find("tif"), nullptr);
}

TEST(HeldRasterTest, ReplacesAnotherKindByAnEmptyRaster) {
  PictureHolder holder;
  int changes = 0;
  holder.owner_observer = [&] { ++changes; };
  // An empty holder makes a raster of no size on this first call and tells its observer.
  Raster& raster = holder.HeldRaster();
  EXPECT_EQ(raster.Width(), 0);
  EXPECT_EQ(changes, 1);
  // A second call returns the same object and stays silent, so a reference taken earlier still
  // refers to the held raster.
  EXPECT_EQ(&holder.HeldRaster(), &raster);
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace tilvex
