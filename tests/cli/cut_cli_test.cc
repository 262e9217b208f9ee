// tilvex-cut as a user runs it: options, exit statuses and messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "picture/raster.h"
#include "tests/jpeg_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::TempDir;

struct Result {
  int status;
  std::string err;
  std::string out;
};

// Runs tilvex-cut with `arguments`, from the test's folder `dir` when
// `from_dir` is set (for relative names).
Result RunCut(const TempDir& dir, const std::string& arguments, bool from_dir = false) {
  const std::string err_file = dir.File("stderr.txt");
  const std::string out_file = dir.File("stdout.txt");
  std::string cd = from_dir ? "cd '" + dir.path().string() + "' && " : "";
  int status = testing::RunCommand(cd + std::string(TILVEX_CUT_PATH) + " " + arguments + " 2>" +
                                   err_file + " >" + out_file);
  Bytes err = testing::ReadFileBytes(err_file);
  Bytes out = testing::ReadFileBytes(out_file);
  std::filesystem::remove(err_file);
  std::filesystem::remove(out_file);
  return {status, std::string(err.begin(), err.end()), std::string(out.begin(), out.end())};
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST(CutCliTest, CutsIntoTheOutputFolderWithTheGivenSizes) {
  TempDir dir;
  testing::PhotoLikeRaster(50, 20, 1).SaveFile(dir.File("p.bmp"));
  Result r = RunCut(dir, "-q -H 10 -W 25 -o " + dir.File("out") + " " + dir.File("p.bmp"));
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names,
            (std::set<std::string>{"1-1.bmp", "1-1.jpg", "1-2.bmp", "1-2.jpg", "2-1.bmp", "2-1.jpg",
                                   "2-2.bmp", "2-2.jpg", "view_bmp.htm", "view_jpg.htm"}));
}

TEST(CutCliTest, DefaultsToThePicturesFolderAndHonoursNoBmpNoJpg) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  EXPECT_EQ(RunCut(dir, "-q --no-jpg " + dir.File("p.bmp")).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "1-1.bmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "view_bmp.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "1-1.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "view_jpg.htm"));
}

// With neither BMP nor JPEG tiles, only a GIF's animated tiles are left: a
// still picture among the pictures is a usage error, found before any
// picture is cut.
TEST(CutCliTest, NoBmpWithNoJpgIsForGifPicturesOnly) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  std::filesystem::copy_file(testing::CorpusDir() / "gif-test-suite/animated_loop.gif",
                             dir.path() / "a.gif");
  struct Case {
    std::string arguments;
    std::string want;
  } cases[] = {
      {"--no-bmp --no-jpg -o out a.gif p.bmp",
       "tilvex-cut: " + dir.File("p.bmp") +
           ": --no-bmp and --no-jpg leave nothing to write for a still picture\n"},
      {"--no-bmp --no-jpg --no-gif -o out a.gif",
       "tilvex-cut: --no-bmp, --no-jpg and --no-gif leave nothing to write\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, "-q " + c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err, c.want) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out")) << c.arguments;
  }
  Result r = RunCut(dir, "-q --no-bmp --no-jpg -o out a.gif", /*from_dir=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(NamesIn(dir.path() / "out").count("view_gif.htm"), 1u);
  EXPECT_EQ(NamesIn(dir.path() / "out").count("view_bmp.htm"), 0u);
}

TEST(CutCliTest, GifPicturesGetAnimatedTilesUnlessTurnedOff) {
  TempDir dir;
  std::filesystem::copy_file(testing::CorpusDir() / "gif-test-suite/animated_loop.gif",
                             dir.path() / "a.gif");
  ASSERT_EQ(RunCut(dir, "-q -H 32 -W 40 -o " + dir.File("on") + " " + dir.File("a.gif")).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "on/4-3.gif"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "on/view_gif.htm"));
  ASSERT_EQ(RunCut(dir, "-q --no-gif -o " + dir.File("off") + " " + dir.File("a.gif")).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "off/4-3.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "off/view_gif.htm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "off/4-3.jpg"));
  // --gif does not make animated tiles of a picture that is no GIF.
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  ASSERT_EQ(RunCut(dir, "-q --gif -o " + dir.File("bmp") + " " + dir.File("p.bmp")).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "bmp/1-1.gif"));
}

// Each picture cut is named by the full path of the page that shows its
// tiles, in order, so that a script can open it; -q leaves only errors.
TEST(CutCliTest, PrintsThePageOfEachPictureCutUnlessQuiet) {
  TempDir dir;
  std::filesystem::copy_file(testing::CorpusDir() / "gif-test-suite/animated_loop.gif",
                             dir.path() / "a.gif");
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  testing::WriteFileBytes(dir.path() / "broken.png", Bytes{'n', 'o', 'p', 'e'});
  const std::string full = std::filesystem::canonical(dir.path()).string() + "/";

  Result r = RunCut(dir, "-o out a.gif broken.png p.bmp", /*from_dir=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, full + "out/a/view_gif.htm\n" + full + "out/p/view_jpg.htm\n");
  r = RunCut(dir, "--no-gif --no-jpg -o bmp a.gif", /*from_dir=*/true);
  EXPECT_EQ(r.out, full + "bmp/view_bmp.htm\n") << r.err;
  r = RunCut(dir, "-q -o quiet a.gif p.bmp", /*from_dir=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "quiet/p/view_jpg.htm"));
}

TEST(CutCliTest, CyrillicNamesWithSpaces) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "папка с пробелом");
  std::string picture = (dir.path() / "папка с пробелом" / "снимок экрана.bmp").string();
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(picture);
  EXPECT_EQ(RunCut(dir, "-q '" + picture + "'").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "папка с пробелом" / "1-1.jpg"));
  // Appended piece by piece: GCC 12 takes "'" + a temporary string for an
  // overlapping copy (-Wrestrict).
  std::string quoted = "'";
  quoted += dir.File("нет такого.jpg");
  quoted += "'";
  Result missing = RunCut(dir, quoted);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Cannot open file \"" + dir.File("нет такого.jpg") +
                             "\". No such file or directory.\n");
}

// Only "/" separates folders: a folder named with a trailing "\\" is a folder
// like any other, and the files go inside it.
TEST(CutCliTest, AFolderNameEndingInABackslashHoldsTheTiles) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  Result r = RunCut(dir, "-q -o 'out\\' p.bmp", /*from_dir=*/true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out\\" / "1-1.bmp"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out\\" / "view_jpg.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out\\1-1.bmp"));
}

// Relative names are reported by their full path, and a picture that fails
// to open leaves no output folder behind.
TEST(CutCliTest, AFailedOpenNamesTheFullPathAndCreatesNoFolder) {
  TempDir dir;
  const std::string damaged = "BM" + std::string(10, '\x7f');
  testing::WriteFileBytes(dir.File("bad.bmp"), Bytes(damaged.begin(), damaged.end()));
  struct Case {
    const char* name;
    std::string arguments;
    std::string message;
  } cases[] = {
      {"missing picture", "-o out/a missing.jpg",
       "Cannot open file \"" + dir.File("missing.jpg") + "\". No such file or directory.\n"},
      {"damaged picture", "-o out/b ./bad.bmp",
       dir.File("bad.bmp") + ": BMP file cut short: it ends before the picture does.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

// Several pictures: each into a folder of its own named after it; one that
// fails is named and the others are still cut.
TEST(CutCliTest, SeveralPicturesGoEachIntoAFolderOfItsOwn) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "a");
  std::filesystem::create_directories(dir.path() / "b");
  testing::PhotoLikeRaster(50, 20, 1).SaveFile(dir.File("a/holiday.bmp"));
  testing::WritePng(testing::PhotoLikeRaster(30, 40, 2), dir.path() / "b/holiday.png");
  testing::WriteFileBytes(dir.path() / "broken.png", Bytes{'n', 'o', 'p', 'e'});

  Result r = RunCut(dir, "-q -o out a/holiday.bmp broken.png b/holiday.png", /*from_dir=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.File("broken.png") + ": PNG image is not valid: Not a PNG file.\n");
  EXPECT_EQ(NamesIn(dir.path() / "out"), (std::set<std::string>{"holiday", "holiday-2"}));
  EXPECT_EQ(NamesIn(dir.path() / "out/holiday"),
            (std::set<std::string>{"1-1.bmp", "1-1.jpg", "1-2.bmp", "1-2.jpg", "view_bmp.htm",
                                   "view_jpg.htm"}));
  EXPECT_EQ(NamesIn(dir.path() / "out/holiday-2"),
            (std::set<std::string>{"1-1.bmp", "1-1.jpg", "2-1.bmp", "2-1.jpg", "view_bmp.htm",
                                   "view_jpg.htm"}));

  // Without -o each picture's folder stands beside it.
  r = RunCut(dir, "-q --no-bmp a/holiday.bmp b/holiday.png", /*from_dir=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "a/holiday/view_jpg.htm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "b/holiday/2-1.jpg"));
}

// Whatever the pictures are called, each folder of a batch lies inside the
// output folder, and no two share a name, whatever the case of its letters.
TEST(CutCliTest, BatchFoldersLieInsideTheOutputFolderWhateverTheNames) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "src");
  const char* pictures[] = {".png", "..png", "...png", "A.png", "a.png", "x.y.png", "x.y.bmp"};
  std::string arguments = "-q -W 5 -H 5 -o out";
  for (const char* name : pictures) {
    if (std::string(name).ends_with(".bmp")) {
      testing::PhotoLikeRaster(10, 5, 1).SaveFile(dir.File(std::string("src/") + name));
    } else {
      testing::WritePng(testing::PhotoLikeRaster(10, 5, 1), dir.path() / "src" / name);
    }
    arguments += std::string(" 'src/") + name + "'";
  }
  Result r = RunCut(dir, arguments, /*from_dir=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"out", "src"}));
  EXPECT_EQ(NamesIn(dir.path() / "out"),
            (std::set<std::string>{".png", "..png", "...png", "A", "a-2", "x.y", "x.y-2"}));
  for (const std::string& folder : NamesIn(dir.path() / "out")) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / folder / "1-2.jpg")) << folder;
  }
  // Without -o, beside the pictures, and nowhere else.
  r = RunCut(dir, "-q --no-bmp src/..png src/...png", /*from_dir=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"out", "src"}));
  // The pictures' own names are taken there.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "src/..png-2/1-1.jpg"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "src/...png-2/1-1.jpg"));
}

// No picture of a batch is replaced by the tiles of another: that cut fails
// with the guard's message and the others go on.
TEST(CutCliTest, ABatchNeverWritesOverOneOfItsPictures) {
  TempDir dir;
  testing::WritePng(testing::PhotoLikeRaster(50, 20, 1), dir.path() / "a.png");
  std::filesystem::create_directories(dir.path() / "out/a");
  testing::PhotoLikeRaster(30, 20, 2).SaveFile(dir.File("out/a/1-1.bmp"));
  const Bytes picture = testing::ReadFileBytes(dir.path() / "out/a/1-1.bmp");

  Result r = RunCut(dir, "-q -o out a.png out/a/1-1.bmp", /*from_dir=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.File("a.png") +
                       ": File \"1-1.bmp\" is a picture being cut and would be replaced by a tile "
                       "of the same name. Choose another output folder.\n");
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "out/a/1-1.bmp"), picture);
  EXPECT_EQ(NamesIn(dir.path() / "out/a"), std::set<std::string>{"1-1.bmp"});
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/1-1/view_jpg.htm"));
}

// A picture's folder that leads out of the output folder by a link is
// refused, and nothing is written through it.
TEST(CutCliTest, ABatchFolderLinkedOutsideIsRefused) {
  TempDir dir;
  testing::WritePng(testing::PhotoLikeRaster(50, 20, 1), dir.path() / "a.png");
  testing::WritePng(testing::PhotoLikeRaster(50, 20, 1), dir.path() / "b.png");
  std::filesystem::create_directories(dir.path() / "out");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  std::filesystem::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out/a");
  Result r = RunCut(dir, "-q -o out a.png b.png", /*from_dir=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir.File("a.png") + ": Folder \"" + dir.File("out/a/") +
                       "\" lies outside the output folder \"" + dir.File("out") + "\"\n");
  EXPECT_TRUE(NamesIn(dir.path() / "elsewhere").empty());
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/b/view_jpg.htm"));
}

// SIGINT, SIGTERM and SIGHUP stop the cut: the folder is as it was, nothing of the
// cut is left, and the status tells the signal.
TEST(CutCliTest, ASignalStopsTheCutAndLeavesTheFolderAsItWas) {
  struct Case {
    int signal_number;
    int status;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Case& c : cases) {
    TempDir dir;
    testing::PhotoLikeRaster(300, 300, 1).SaveFile(dir.File("p.bmp"));
    std::filesystem::create_directories(dir.path() / "out");
    testing::WriteFileBytes(dir.path() / "out/1-1.jpg", Bytes{'o', 'l', 'd'});
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl(TILVEX_CUT_PATH, TILVEX_CUT_PATH, "-q", "-H", "1", "-W", "1", "-o",
              dir.File("out").c_str(), dir.File("p.bmp").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Once the cut has written a good part of its tiles.
    bool under_way = false;
    for (int i = 0; i < 2000 && !under_way; ++i) {
      for (const auto& e : std::filesystem::directory_iterator(dir.path() / "out")) {
        std::error_code error;
        if (e.path().filename().string().starts_with(".tilvex-cut-") &&
            std::distance(std::filesystem::directory_iterator(e.path(), error),
                          std::filesystem::directory_iterator()) > 1000) {
          under_way = true;
        }
      }
      ::usleep(5000);
    }
    EXPECT_TRUE(under_way);
    ::kill(child, c.signal_number);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.signal_number;
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(NamesIn(dir.path() / "out"), std::set<std::string>{"1-1.jpg"});
    EXPECT_EQ(testing::ReadFileBytes(dir.path() / "out/1-1.jpg"), (Bytes{'o', 'l', 'd'}));
  }
}

TEST(CutCliTest, ReportsErrorsWithTheirStatus) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  testing::WriteFileBytes(dir.path() / "p.tif", Bytes{'I', 'I', '*', 0});
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"-H 33 " + dir.File("p.bmp"), 2,
       "tilvex-cut: invalid tile height '33': give a whole number from 1 to 32\n"},
      {"-H 0 -W 41 " + dir.File("p.bmp"), 2,
       "tilvex-cut: invalid tile height '0': give a whole number from 1 to 32\n"},
      {"-W 41 " + dir.File("p.bmp"), 2,
       "tilvex-cut: invalid tile width '41': give a whole number from 1 to 40\n"},
      {"-W 99999999999 " + dir.File("p.bmp"), 2, "'99999999999' is not a valid integer value.\n"},
      {dir.File("p.tif"), 1, dir.File("p.tif") + ": Unknown picture file extension (.tif)\n"},
      {dir.File("none.bmp"), 1,
       "Cannot open file \"" + dir.File("none.bmp") + "\". No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_EQ(r.err, c.message) << c.arguments;
  }
  EXPECT_EQ(RunCut(dir, "").status, 2);
}

// A usage error names the option as it was typed, wherever getopt_long has
// moved the pictures by then; the usage follows on the next lines.
TEST(CutCliTest, UsageErrorsNameTheOffendingOption) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("a.bmp"));
  struct Case {
    const char* arguments;
    const char* want;
  } cases[] = {
      {"-q a.bmp -x.png", "unknown option: -x"},
      {"-qz a.bmp", "unknown option: -z"},
      {"a.bmp --bogus", "unknown option: --bogus"},
      {"--quiet=yes a.bmp", "option takes no value: --quiet"},
      {"a.bmp --keep-orientation=1", "option takes no value: --keep-orientation"},
      {"a.bmp -q -H", "option needs a value: -H"},
      {"a.bmp --tile-width", "option needs a value: --tile-width"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("tilvex-cut: ") + c.want)
        << c.arguments;
  }
}

// Every message about a picture or the output folder is one line that
// names the file.
TEST(CutCliTest, FileMessagesAreOneLineNamingTheFile) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  testing::WriteFileBytes(dir.path() / "FILE", Bytes{'x'});
  // A PNG header: valid but for its size.
  auto png_of_size = [&](const char* name, std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {width, height}) {
      for (int shift : {24, 16, 8, 0}) png.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    testing::WriteFileBytes(dir.path() / name, png);
  };
  png_of_size("wide.png", 0xFFFFFFFF, 1);
  png_of_size("huge.png", 0x7FFFFFFF, 0x7FFFFFFF);
  struct Case {
    std::string arguments;
    std::string want;
  } cases[] = {
      {"-o FILE p.bmp", "The output folder \"" + dir.File("FILE") + "\" is a file.\n"},
      {"-o FILE/tiles/ p.bmp", "The output folder \"" + dir.File("FILE/tiles") +
                                   "\" cannot be made: \"" + dir.File("FILE") + "\" is a file.\n"},
      {"wide.png",
       dir.File("wide.png") + ": PNG image is not valid: Invalid image width in IHDR.\n"},
      {"huge.png", dir.File("huge.png") + ": picture too large: 2147483647 x 2147483647 (limit: "
                                          "65535 pixels each way)\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, "-q " + c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, c.want) << c.arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "1-1.bmp"));
}

// A phone's portrait photo, stored 101 x 77 with orientation 6, is cut
// upright, 77 x 101: 4 rows of 2 tiles; kept as stored, 3 rows of 3.
TEST(CutCliTest, PhotosAreCutUprightUnlessTheOrientationIsKept) {
  TempDir dir;
  testing::JpegFile file;
  file.width = 101;
  file.height = 77;
  file.samples = testing::RgbSamples(testing::PhotoLikeRaster(101, 77, 2));
  file.app1 = testing::ExifBlock(6, /*big_endian=*/true);
  testing::WriteFileBytes(dir.path() / "phone.jpg", testing::EncodeJpegFile(file));
  ASSERT_EQ(RunCut(dir, "-q -o upright phone.jpg", true).status, 0);
  ASSERT_EQ(RunCut(dir, "-q --keep-orientation -o stored phone.jpg", true).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "upright/4-2.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "upright/3-3.bmp"));
  Raster corner;
  corner.LoadFile(dir.File("upright/4-2.bmp"));
  EXPECT_EQ(corner.Width(), 37);
  EXPECT_EQ(corner.Height(), 5);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "stored/3-3.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "stored/4-1.bmp"));
}

// A GIF under a JPEG's name is cut as the GIF it is, animated tiles too.
TEST(CutCliTest, AMisnamedGifGetsAnimatedTiles) {
  TempDir dir;
  std::filesystem::copy_file(testing::CorpusDir() / "gif-test-suite/animated_loop.gif",
                             dir.path() / "a.jpg");
  Result r = RunCut(dir, "-q -o out a.jpg", true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/view_gif.htm"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/4-3.gif"));
}

}  // namespace
}  // namespace tilvex
