/*
 * Runs cuts of small pictures into temporary folders and checks what they leave behind: tile
 * files, HTML pages, observer calls, the returned summary and the text of failures. A test makes a
 * picture, saves it first where the cut needs a source file, fills in a CutSettings and calls
 * RunCut, or CutJob::RunFile to have the picture opened from its path. The grid follows from the
 * default tile of 40 x 32 pixels unless a test sets another size, so picture sizes are chosen for
 * the tile names they give. The refusal tests also compare the folder with its state before the
 * run, since a refused cut must change nothing.
 */
#include "tiling/cut_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "picture/error.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/messages.h"
#include "picture/raster.h"
#include "tests/cut_support.h"
#include "tests/test_support.h"
#include "tiling/mosaic_pages.h"
#include "tiling/register_formats.h"

namespace tilvex {
namespace {

using testing::TempDir;

// A set, because a directory iterator gives entries in no fixed order. Subfolders count as entries
// but are not entered.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Goes through the raw bytes, so the \r\n line ends of the pages are compared as they stand on
// disk.
std::string FileText(const std::filesystem::path& path) {
  Bytes bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Joins the start and page events into one string, so a single comparison checks that they came,
// how often and in which order. Tile progress stays out of that string: only the latest count is
// kept, and it must end at the number of tiles.
class RecordingObserver : public CutObserver {
 public:
  void Started(int tile_count) override { events += "start " + std::to_string(tile_count) + ";"; }
  void TileDone(int tiles_done) override { last_done = tiles_done; }
  void SavingPages() override { events += "pages;"; }
  std::string events;
  int last_done = 0;
};

// The head of every mosaic page: a doctype, so that browsers lay it out by
// the same rules, and the style that keeps each row on one line with no gap
// below it.
const std::string kPageHead =
    "<!DOCTYPE html>\r\n"
    "<html><head><meta charset=\"utf-8\"><style>body{white-space:nowrap;line-height:0}"
    "img{vertical-align:top}</style></head><body>\r\n";

// Sets the output folder alone. Tests that use this rely on the defaults for the rest: BMP and
// JPEG tiles on, PNG and WebP off, tiles of 40 x 32 pixels.
CutSettings SettingsFor(const TempDir& dir) {
  CutSettings settings;
  settings.output_folder = OutputFolderFor(dir.path().string());
  return settings;
}

TEST(CutJobTest, WritesEveryTileAndThePages) {
  TempDir dir;
  // 65 pixels across give columns of 40 and 25, and 65 down give rows of 32, 32 and 1: a grid of 3
  // x 2, so 6 tiles, with a last row one pixel high.
  Raster picture = testing::PhotoLikeRaster(65, 65, 5);
  RecordingObserver observer;
  RunCut(picture, SettingsFor(dir), &observer);

  EXPECT_EQ(observer.events, "start 6;pages;");
  EXPECT_EQ(observer.last_done, 6);
  std::set<std::string> want = {"view_jpg.htm", "view_bmp.htm"};
  for (const char* stem : {"1-1", "1-2", "2-1", "2-2", "3-1", "3-2"}) {
    want.insert(std::string(stem) + ".bmp");
    want.insert(std::string(stem) + ".jpg");
  }
  EXPECT_EQ(FilesIn(dir.path()), want);

  Raster corner;
  corner.LoadFile(dir.File("3-2.bmp"));
  EXPECT_EQ(corner.Width(), 25);
  EXPECT_EQ(corner.Height(), 1);
  // Tile 3-2 starts at x = 40 and y = 64 of the picture. BMP keeps colours exactly, so pixels can
  // be compared; of the JPEG, which is lossy, only the size is.
  for (int x = 0; x < 25; ++x) EXPECT_EQ(corner.PixelColor(x, 0), picture.PixelColor(40 + x, 64));
  JpegPicture jpeg;
  jpeg.LoadFile(dir.File("3-2.jpg"));
  EXPECT_EQ(jpeg.ImageWidth(), 25);
  EXPECT_EQ(jpeg.ImageHeight(), 1);

  // A line of tags, each with its tile's size, per grid row.
  EXPECT_EQ(FileText(dir.path() / "view_jpg.htm"),
            kPageHead +
                "<img src=\"1-1.jpg\" width=\"40\" height=\"32\">"
                "<img src=\"1-2.jpg\" width=\"25\" height=\"32\"><br>\r\n"
                "<img src=\"2-1.jpg\" width=\"40\" height=\"32\">"
                "<img src=\"2-2.jpg\" width=\"25\" height=\"32\"><br>\r\n"
                "<img src=\"3-1.jpg\" width=\"40\" height=\"1\">"
                "<img src=\"3-2.jpg\" width=\"25\" height=\"1\"><br>\r\n"
                "</body></html>\r\n");
  EXPECT_EQ(FileText(dir.path() / "view_bmp.htm"),
            kPageHead +
                "<img src=\"1-1.bmp\" width=\"40\" height=\"32\">"
                "<img src=\"1-2.bmp\" width=\"25\" height=\"32\"><br>\r\n"
                "<img src=\"2-1.bmp\" width=\"40\" height=\"32\">"
                "<img src=\"2-2.bmp\" width=\"25\" height=\"32\"><br>\r\n"
                "<img src=\"3-1.bmp\" width=\"40\" height=\"1\">"
                "<img src=\"3-2.bmp\" width=\"25\" height=\"1\"><br>\r\n"
                "</body></html>\r\n");
}

// Each page shows tiles the cut writes: a page of none, or of an older
// cut's tiles, is never written; a cut that would write no tile is refused
// and leaves the folder as it was.
TEST(CutJobTest, WritesThePagesOfTheTilesItWrites) {
  struct Case {
    const char* name;
    bool save_bmp, save_jpg, save_png, save_webp;
    std::set<std::string> want_files;  // empty: refused
    // The page the summary names as the one to show. Where two are written, the cases expect
    // JPEG's before BMP's and WebP's before JPEG's.
    std::string want_result;
  } cases[] = {
      {"both",
       true,
       true,
       false,
       false,
       {"1-1.bmp", "1-1.jpg", "view_bmp.htm", "view_jpg.htm"},
       "view_jpg.htm"},
      {"JPEG", false, true, false, false, {"1-1.jpg", "view_jpg.htm"}, "view_jpg.htm"},
      {"BMP", true, false, false, false, {"1-1.bmp", "view_bmp.htm"}, "view_bmp.htm"},
      {"PNG", false, false, true, false, {"1-1.png", "view_png.htm"}, "view_png.htm"},
      {"WebP", false, false, false, true, {"1-1.webp", "view_webp.htm"}, "view_webp.htm"},
      {"JPEG and WebP",
       false,
       true,
       false,
       true,
       {"1-1.jpg", "1-1.webp", "view_jpg.htm", "view_webp.htm"},
       "view_webp.htm"},
      {"neither", false, false, false, false, {}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // An older cut's page, which this cut must leave alone unless it
    // writes that page itself.
    testing::WriteFileBytes(dir.path() / "view_jpg.htm", Bytes{'o', 'l', 'd'});
    // Smaller than one tile both ways, so the grid is the single tile 1-1 and the expected lists
    // stay short.
    Raster picture = testing::PhotoLikeRaster(7, 5, 1);
    CutSettings settings = SettingsFor(dir);
    settings.save_bmp = c.save_bmp;
    settings.save_jpg = c.save_jpg;
    settings.save_png = c.save_png;
    settings.save_webp = c.save_webp;
    CutSummary summary;
    // The failure is caught as text, so one loop handles refused and successful cases alike; a run
    // without failure gives kNoFailure.
    const std::string error =
        testing::ErrorOf([&] { summary = RunCut(picture, settings, nullptr); });
    if (c.want_files.empty()) {
      EXPECT_EQ(error, EnglishMessage(Fault::kNothingToWrite)) << c.name;
      EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{"view_jpg.htm"}) << c.name;
      EXPECT_EQ(FileText(dir.path() / "view_jpg.htm"), "old") << c.name;
      continue;
    }
    ASSERT_EQ(error, testing::kNoFailure) << c.name;
    std::set<std::string> want = c.want_files;
    // The old page is in the folder whether or not this cut replaces it. For the BMP case the
    // folder then holds 1-1.bmp, view_bmp.htm and the untouched view_jpg.htm.
    want.insert("view_jpg.htm");
    EXPECT_EQ(FilesIn(dir.path()), want) << c.name;
    // The page still reads "old" exactly when JPEG tiles are off, as only a cut with JPEG tiles
    // writes over it.
    EXPECT_EQ(FileText(dir.path() / "view_jpg.htm") == "old", !c.save_jpg) << c.name;
    EXPECT_EQ(summary.result_page, c.want_result) << c.name;
    // The summary must list the pages of this run alone: an old view_jpg.htm left in the folder is
    // not to appear in it. Sets are compared, so the order of the list is left open.
    std::set<std::string> want_pages;
    for (const std::string& name : c.want_files) {
      if (name.ends_with(".htm")) want_pages.insert(name);
    }
    EXPECT_EQ(std::set<std::string>(summary.pages.begin(), summary.pages.end()), want_pages)
        << c.name;
  }
}

// A tile's JPEG is the same file whatever else the cut writes: encoded
// straight from the rows read (JPEG tiles alone), from the tile written as
// BMP, or from a picture's pixels laid over white beside its PNG tiles.
TEST(CutJobTest, JpegTilesAreTheSameWhateverElseIsWritten) {
  // RunFile opens the pictures by path here, so the formats have to be registered first.
  RegisterAllPictureFormats();
  TempDir dir;
  Raster transparent = testing::PhotoLikeRaster(90, 70, 6);
  for (int y = 0; y < 70; ++y) {
    // The fourth byte of a pixel is its alpha. It climbs from 0 at x = 0 to 255 at x = 85, then
    // wraps (x = 86 gives 258, stored as 2), so the tiles hold clear, half-clear and opaque
    // pixels.
    for (int x = 0; x < 90; ++x)
      transparent.MutableRow(y)[4 * x + 3] = static_cast<std::uint8_t>(x * 3);
  }
  testing::WritePng(transparent, dir.path() / "t.png");
  JpegPicture photo;
  photo.CopyFrom(&transparent);
  photo.SaveFile(dir.File("p.jpg"));
  testing::PhotoLikeRaster(90, 70, 7).SaveFile(dir.File("p.bmp"));
  struct Case {
    const char* name;
    bool save_bmp, save_png;
  } cases[] = {{"alone", false, false}, {"with BMP", true, false}, {"with PNG", false, true}};
  for (const char* picture : {"p.jpg", "p.bmp", "t.png"}) {
    std::vector<std::set<std::pair<std::string, Bytes>>> cuts;
    for (const Case& c : cases) {
      // A folder for each picture and case, such as "p.jpg-with BMP", keeps the cuts apart. It
      // does not exist yet, which is why create_folder is set below.
      const std::filesystem::path out = dir.path() / (std::string(picture) + "-" + c.name);
      CutSettings settings;
      settings.output_folder = OutputFolderFor(out.string());
      settings.create_folder = true;
      // save_jpg is left at its default, on, in all three cases; only what is written beside the
      // JPEG tiles varies.
      settings.save_bmp = c.save_bmp;
      settings.save_png = c.save_png;
      CutJob(settings).RunFile(dir.File(picture), nullptr);
      std::set<std::pair<std::string, Bytes>> jpegs;
      for (const std::string& name : FilesIn(out)) {
        if (name.ends_with(".jpg")) jpegs.insert({name, testing::ReadFileBytes(out / name)});
      }
      // 90 x 70 pixels give columns of 40, 40 and 10 and rows of 32, 32 and 6, so 9 tiles. Without
      // this check, cuts that wrote no JPEG at all would compare equal.
      EXPECT_EQ(jpegs.size(), 9u) << picture << " " << c.name;
      cuts.push_back(jpegs);
    }
    // The indexes follow the order of the cases: 0 is JPEG alone, 1 with BMP, 2 with PNG.
    EXPECT_EQ(cuts[0], cuts[1]) << picture;
    EXPECT_EQ(cuts[0], cuts[2]) << picture;
  }
}

// No tiles because the picture is empty is not the same as no tile format chosen: this run
// succeeds, reports a start with 0 tiles and writes both pages with nothing between head and end.
TEST(CutJobTest, AnEmptyPictureGivesPagesWithoutRows) {
  TempDir dir;
  Raster empty;
  RecordingObserver observer;
  RunCut(empty, SettingsFor(dir), &observer);
  EXPECT_EQ(observer.events, "start 0;pages;");
  EXPECT_EQ(FileText(dir.path() / "view_bmp.htm"), kPageHead + "</body></html>\r\n");
  EXPECT_EQ(FileText(dir.path() / "view_jpg.htm"), kPageHead + "</body></html>\r\n");
}

TEST(CutJobTest, OverwritesOldTilesAndLeavesOtherPagesAlone) {
  TempDir dir;
  testing::WriteFileBytes(dir.path() / "1-1.bmp", Bytes{'o', 'l', 'd'});
  testing::WriteFileBytes(dir.path() / "view_gif.htm", Bytes{'o', 'l', 'd'});
  Raster picture = testing::PhotoLikeRaster(10, 10, 1);
  RunCut(picture, SettingsFor(dir), nullptr);
  // 54 bytes of BMP headers and 10 x 10 pixels of 4 bytes each. The exact size shows that the
  // three old bytes were replaced, not added to.
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "1-1.bmp").size(), 54u + 400u);
  EXPECT_EQ(FileText(dir.path() / "view_gif.htm"), "old");
}

TEST(CutJobTest, AnUnwritableFolderStopsAtTheFirstFileWithoutPages) {
  // Permission bits do not stop root, so the run would succeed and the test would fail for no
  // fault of the cut.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0555);
  Raster picture = testing::PhotoLikeRaster(10, 10, 1);
  try {
    RunCut(picture, SettingsFor(dir), nullptr);
    ADD_FAILURE() << "the run succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + dir.File("1-1.bmp") + "\". Permission denied");
  }
  ::chmod(dir.path().c_str(), 0755);
  // Neither a tile nor a page: the failure on the first tile ends the run before the pages.
  EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// Something a file cannot replace stands under a name the run writes: the
// run fails before writing anything, naming the first such file in the
// order the run writes them.
TEST(CutJobTest, AFolderInTheWayFailsBeforeAnythingIsWritten) {
  TempDir dir;
  // 60 tiles in two rows; tiles 1-05, 1-27 and 2-05 cannot be written.
  for (const char* name : {"2-05.jpg", "1-27.bmp", "1-05.jpg", "1-05.bmp"}) {
    // Made in an order unlike that of writing, so the expected name cannot come from the order of
    // creation.
    std::filesystem::create_directory(dir.path() / name);
  }
  // 120 x 2 pixels in tiles of 4 x 1 give 30 columns and 2 rows. With 30 columns the column number
  // takes two digits, hence 1-05 and not 1-5.
  Raster picture = testing::PhotoLikeRaster(30 * 4, 2, 1);
  CutSettings settings = SettingsFor(dir);
  settings.tile_width = 4;
  settings.tile_height = 1;
  RecordingObserver observer;
  try {
    RunCut(picture, settings, &observer);
    ADD_FAILURE() << "the run succeeded";
  } catch (const Error& e) {
    // Tiles are written row by row, and a tile's BMP before its JPEG, so 1-05.bmp comes ahead of
    // 1-05.jpg, 1-27.bmp and 2-05.jpg.
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + dir.File("1-05.bmp") + "\". Is a directory")
        << "wrong first failure";
  }
  // The obstacles are found before the observer is told of a start.
  EXPECT_EQ(observer.events, "");
  EXPECT_EQ(FilesIn(dir.path()),
            (std::set<std::string>{"2-05.jpg", "1-27.bmp", "1-05.jpg", "1-05.bmp"}));
}

TEST(CutJobTest, AMissingFolderFailsWithTheCreateMessage) {
  TempDir dir;
  Raster picture = testing::PhotoLikeRaster(10, 10, 1);
  CutSettings settings = SettingsFor(dir);
  // The folder already ends in a separator, and the added part must too, since file names are
  // appended to it directly.
  settings.output_folder += "missing/";
  try {
    RunCut(picture, settings, nullptr);
    ADD_FAILURE() << "the run succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + settings.output_folder +
                                         "1-1.bmp\". No such file or directory");
  }
}

TEST(CutJobTest, RefusesToStartWhenATileWouldReplaceThePicture) {
  // The 50 x 10 picture gives tiles 1-1 and 1-2. A source is refused only if its name is one this
  // run writes: 1-2.bmp is not written with BMP off, 1-02.bmp is not how a grid this small numbers
  // its tiles, and 1-3.bmp lies past the last column. A page name counts like a tile name.
  struct Case {
    const char* source;
    bool save_bmp, save_jpg;
    bool refused;
  } cases[] = {
      {"1-2.bmp", true, true, true},   {"1-2.bmp", false, true, false},
      {"1-2.jpg", true, false, false}, {"1-02.bmp", true, true, false},
      {"1-3.bmp", true, true, false},  {"view_bmp.htm", true, false, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Raster picture = testing::PhotoLikeRaster(50, 10, 1);  // a grid of 1 x 2 tiles
    picture.SaveFile(dir.File(c.source));
    CutSettings settings = SettingsFor(dir);
    settings.source_path = dir.File(c.source);
    settings.save_bmp = c.save_bmp;
    settings.save_jpg = c.save_jpg;
    Bytes original = testing::ReadFileBytes(dir.path() / c.source);
    try {
      RunCut(picture, settings, nullptr);
      // Reached only when the run went through, so a case that should have been refused fails
      // here.
      EXPECT_FALSE(c.refused) << c.source;
    } catch (const Error& e) {
      EXPECT_TRUE(c.refused) << c.source << ": " << e.what();
      EXPECT_EQ(std::string(e.what()),
                std::string("File \"") + c.source +
                    "\" is a picture being cut and would be replaced by a tile of the same name. "
                    "Choose another output folder");
      EXPECT_EQ(FilesIn(dir.path()), std::set<std::string>{c.source}) << "the run wrote files";
    }
    // Holds for both outcomes: a cut that is allowed must leave its source as it was too.
    EXPECT_EQ(testing::ReadFileBytes(dir.path() / c.source), original) << c.source;
  }
}

// The picture is found by its file, whatever path leads to it: a link to
// a tile name in the output folder is the picture all the same.
TEST(CutJobTest, RefusesToStartWhenATileIsThePictureThroughALink) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& picture, const std::filesystem::path& link)>
        make;
  } cases[] = {
      {"symbolic link to the tile name",
       [](const auto& picture, const auto& link) {
         std::filesystem::create_symlink(picture, link);
       }},
      {"hard link", [](const auto& picture,
                       const auto& link) { std::filesystem::create_hard_link(picture, link); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "out");
    std::filesystem::create_directories(dir.path() / "a");
    Raster picture = testing::PhotoLikeRaster(50, 10, 1);  // a grid of 1 x 2 tiles
    picture.SaveFile((dir.path() / "out/1-2.bmp").string());
    c.make(dir.path() / "out/1-2.bmp", dir.path() / "a/pic.bmp");
    CutSettings settings;
    settings.output_folder = OutputFolderFor((dir.path() / "out").string());
    // The source path shares neither folder nor name with the tile, so comparing paths as text
    // would miss the clash.
    settings.source_path = (dir.path() / "a/pic.bmp").string();
    Bytes original = testing::ReadFileBytes(dir.path() / "out/1-2.bmp");
    try {
      RunCut(picture, settings, nullptr);
      ADD_FAILURE() << c.name << ": the run started";
    } catch (const Error& e) {
      EXPECT_EQ(e.fault(), Fault::kSourceWouldBeReplaced) << c.name;
      // The message names the file that would be replaced, 1-2.bmp, not the pic.bmp the picture
      // was opened by.
      EXPECT_EQ(e.values().file, "1-2.bmp") << c.name;
    }
    EXPECT_EQ(testing::ReadFileBytes(dir.path() / "out/1-2.bmp"), original) << c.name;
    EXPECT_EQ(FilesIn(dir.path() / "out"), std::set<std::string>{"1-2.bmp"}) << c.name;
  }
}

TEST(CutJobTest, CyrillicAndSpacesInPathsWork) {
  TempDir dir;
  std::filesystem::path folder = dir.path() / "Мои фрагменты";
  std::filesystem::create_directory(folder);
  // 45 pixels across make a second column 5 wide, so 1-2.jpg must exist. The source lies in the
  // output folder itself, which is allowed because its name is not one the run writes.
  Raster picture = testing::PhotoLikeRaster(45, 10, 1);
  picture.SaveFile((folder / "фото 1.bmp").string());
  Raster loaded;
  loaded.LoadFile((folder / "фото 1.bmp").string());
  CutSettings settings;
  settings.output_folder = OutputFolderFor(folder.string());
  settings.source_path = (folder / "фото 1.bmp").string();
  RunCut(loaded, settings, nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder / "1-2.jpg"));
  EXPECT_TRUE(std::filesystem::exists(folder / "view_bmp.htm"));
}

// Callers append file names straight to these results, so each must end in a slash. A backslash is
// an ordinary character in a POSIX name and does not count as one, and a bare file name gives the
// current folder, "./".
TEST(OutputFolderTest, AddsOneSeparator) {
  EXPECT_EQ(OutputFolderFor("/tmp/out"), "/tmp/out/");
  EXPECT_EQ(OutputFolderFor("/"), "/");
  EXPECT_EQ(OutputFolderFor("/tmp/out\\"), "/tmp/out\\/");
  EXPECT_EQ(FolderOfFile("/a/b/c.jpg"), "/a/b/");
  EXPECT_EQ(FolderOfFile("c.jpg"), "./");
}

}  // namespace
}  // namespace tilvex
