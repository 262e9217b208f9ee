// tilvex-cut as a user runs it: options, exit statuses and messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/decode.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "picture/raster.h"
#include "tests/jpeg_fixture.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::TempDir;

constexpr char kTryHelp[] = "Try 'tilvex-cut --help'.\n";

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
           ": --no-bmp and --no-jpg leave nothing to write for a still picture\n" + kTryHelp},
      {"--no-bmp --no-jpg --no-gif -o out a.gif",
       std::string("tilvex-cut: --no-bmp, --no-jpg and --no-gif leave nothing to write\n") +
           kTryHelp},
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
  EXPECT_EQ(missing.err, "tilvex-cut: Cannot open file \"" + dir.File("нет такого.jpg") +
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
       "tilvex-cut: Cannot open file \"" + dir.File("missing.jpg") +
           "\". No such file or directory.\n"},
      {"damaged picture", "-o out/b ./bad.bmp",
       "tilvex-cut: " + dir.File("bad.bmp") +
           ": BMP file cut short: it ends before the picture does.\n"},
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
  EXPECT_EQ(r.err, "tilvex-cut: " + dir.File("broken.png") +
                       ": PNG image is not valid: Not a PNG file.\n");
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
  EXPECT_EQ(r.err, "tilvex-cut: " + dir.File("a.png") +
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
  EXPECT_EQ(r.err, "tilvex-cut: " + dir.File("a.png") + ": Folder \"" + dir.File("out/a/") +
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
      {dir.File("p.tif"), 1,
       "tilvex-cut: " + dir.File("p.tif") + ": Unknown picture file extension (.tif)\n"},
      {dir.File("none.bmp"), 1,
       "tilvex-cut: Cannot open file \"" + dir.File("none.bmp") +
           "\". No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_EQ(r.err, c.message) << c.arguments;
  }
}

// A usage error is one line that says what is wrong (an option as it was
// typed, wherever getopt_long has moved the pictures by then), then where
// help is, as GNU tools do; nothing is cut.
TEST(CutCliTest, UsageErrorsAreOneLineAndWhereHelpIs) {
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
      {"a.bmp --png=1", "option takes no value: --png"},
      {"a.bmp -q -H", "option needs a value: -H"},
      {"a.bmp --tile-width", "option needs a value: --tile-width"},
      {"a.bmp --quality", "option needs a value: --quality"},
      {"", "give a picture file"},
      {"''", "a picture file name is empty"},
      {"-H 0 -W 41 a.bmp", "invalid tile height '0': give a whole number from 1 to 65535"},
      {"-H 65536 a.bmp", "invalid tile height '65536': give a whole number from 1 to 65535"},
      {"-W +5 a.bmp", "invalid tile width '+5': give a whole number from 1 to 65535"},
      {"-W 99999999999 a.bmp",
       "invalid tile width '99999999999': give a whole number from 1 to 65535"},
      {"--grid 3 a.bmp",
       "invalid grid '3': give COLUMNSxROWS, each a whole number from 1 to 65535"},
      {"--grid 0x3 a.bmp",
       "invalid grid '0x3': give COLUMNSxROWS, each a whole number from 1 to 65535"},
      {"--grid 3x3x3 a.bmp",
       "invalid grid '3x3x3': give COLUMNSxROWS, each a whole number from 1 to 65535"},
      {"--grid 3x3 -W 10 a.bmp", "--grid goes with no tile size (-H, -W)"},
      {"--quality 0 a.bmp", "invalid quality '0': give a whole number from 1 to 100"},
      {"--quality 101 a.bmp", "invalid quality '101': give a whole number from 1 to 100"},
      {"-", "standard input (-) needs an output folder (-o)"},
      {"-o out - a.bmp", "standard input (-) is cut alone, without other pictures"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.err, std::string("tilvex-cut: ") + c.want + "\n" + kTryHelp) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
  }
  EXPECT_EQ(NamesIn(dir.path()), std::set<std::string>{"a.bmp"});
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
  testing::PhotoLikeRaster(16400, 1, 1).SaveFile(dir.File("long.bmp"));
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
      {"--webp -W 20000 long.bmp",
       dir.File("long.bmp") +
           ": tiles too large for WebP: 16400 x 1 (limit: 16383 pixels each way)\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, "-q " + c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_EQ(r.err, "tilvex-cut: " + c.want) << c.arguments;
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

// The pixels of `rect` of a 32-bit raster with opacity, all four bytes.
Bytes PixelsOf(const Raster& raster, const Rect& rect) {
  Bytes pixels;
  for (int y = rect.top; y < rect.bottom; ++y) {
    const std::uint8_t* row = raster.Row(y);
    pixels.insert(pixels.end(), row + 4 * rect.left, row + 4 * rect.right);
  }
  return pixels;
}

// A picture with every kind of opacity: clear pixels whose colours are not
// white, pixels part way, opaque ones.
Raster TransparentPicture(int width, int height) {
  Raster picture = testing::PhotoLikeRaster(width, height, 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.MutableRow(y)[4 * x + 3] = static_cast<std::uint8_t>(x < 10 ? 0 : (x * 7 + y * 13));
    }
  }
  return picture;
}

// Tiles of any size up to 65535 each way (a tile larger than the picture is
// the picture), and grids by count, as equal as whole pixels allow, the
// larger first; put back together the tiles are the picture.
TEST(CutCliTest, TilesOfAnySizeAndGridsByCount) {
  TempDir dir;
  Raster picture = testing::PhotoLikeRaster(100, 70, 4);
  picture.SaveFile(dir.File("p.bmp"));
  struct Case {
    const char* arguments;
    std::vector<int> widths;   // of the columns, left to right
    std::vector<int> heights;  // of the rows, top to bottom
  } cases[] = {
      {"-H 65535 -W 65535", {100}, {70}},
      {"-H 70 -W 25", {25, 25, 25, 25}, {70}},
      {"-H 1000 -W 30", {30, 30, 30, 10}, {70}},
      {"--grid 3x3", {34, 33, 33}, {24, 23, 23}},
      {"--grid 4X5", {25, 25, 25, 25}, {14, 14, 14, 14, 14}},
      {"--grid 1x1", {100}, {70}},
  };
  for (const Case& c : cases) {
    TempDir out;
    Result r =
        RunCut(dir, std::string("-q --no-jpg ") + c.arguments + " -o " + out.File("") + " p.bmp",
               /*from_dir=*/true);
    ASSERT_EQ(r.status, 0) << c.arguments << ": " << r.err;
    std::set<std::string> want = {"view_bmp.htm"};
    int top = 0;
    for (std::size_t row = 0; row < c.heights.size(); ++row) {
      int left = 0;
      for (std::size_t column = 0; column < c.widths.size(); ++column) {
        const std::string name =
            std::to_string(row + 1) + "-" + std::to_string(column + 1) + ".bmp";
        want.insert(name);
        Raster tile;
        tile.LoadFile(out.File(name));
        const Rect rect{left, top, left + c.widths[column], top + c.heights[row]};
        Raster part;
        part.SetSize(rect.Width(), rect.Height());
        CopyRectangle(part, Rect{0, 0, rect.Width(), rect.Height()}, picture, rect);
        EXPECT_EQ(testing::FirstColorDifference(tile, part), "") << c.arguments << " " << name;
        left += c.widths[column];
      }
      top += c.heights[row];
    }
    EXPECT_EQ(NamesIn(out.path()), want) << c.arguments;
  }
  // A grid finer than the picture is refused for that picture.
  Result r = RunCut(dir, "-q --grid 101x1 -o fine p.bmp", /*from_dir=*/true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tilvex-cut: " + dir.File("p.bmp") +
                       ": a grid of 101 x 1 tiles is finer than the picture of 100 x 70 pixels.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "fine"));
}

// PNG and WebP tiles keep the picture's opacity, every sample as it is (the
// colour under a clear pixel too); its BMP and JPEG tiles stay those of a
// cut without them, byte for byte.
TEST(CutCliTest, PngAndWebpTilesKeepThePicturesOpacity) {
  TempDir dir;
  const Raster picture = TransparentPicture(70, 50);
  testing::WritePng(picture, dir.path() / "t.png");
  ASSERT_EQ(RunCut(dir, "-q --png --webp -o both t.png", true).status, 0);
  ASSERT_EQ(RunCut(dir, "-q -o plain t.png", true).status, 0);
  EXPECT_EQ(NamesIn(dir.path() / "both").count("view_png.htm"), 1u);
  EXPECT_EQ(NamesIn(dir.path() / "both").count("view_webp.htm"), 1u);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 2; ++column) {
      const std::string stem = std::to_string(row + 1) + "-" + std::to_string(column + 1);
      for (const char* extension : {".bmp", ".jpg"}) {
        EXPECT_EQ(testing::ReadFileBytes(dir.path() / "both" / (stem + extension)),
                  testing::ReadFileBytes(dir.path() / "plain" / (stem + extension)))
            << stem << extension;
      }
      const Rect rect{40 * column, 32 * row, std::min(40 * column + 40, 70),
                      std::min(32 * row + 32, 50)};
      std::vector<std::uint8_t> alpha;
      const Raster png = testing::ReadPng(dir.path() / "both" / (stem + ".png"), &alpha);
      Bytes png_pixels;
      for (int y = 0; y < png.Height(); ++y) {
        for (int x = 0; x < png.Width(); ++x) {
          const std::uint8_t* p = png.Row(y) + 4 * x;
          png_pixels.insert(png_pixels.end(), {p[0], p[1], p[2], alpha[y * png.Width() + x]});
        }
      }
      EXPECT_EQ(png_pixels, PixelsOf(picture, rect)) << stem;

      const Bytes webp = testing::ReadFileBytes(dir.path() / "both" / (stem + ".webp"));
      int width = 0, height = 0;
      std::uint8_t* decoded = WebPDecodeBGRA(webp.data(), webp.size(), &width, &height);
      ASSERT_NE(decoded, nullptr) << stem;
      EXPECT_EQ(Bytes(decoded, decoded + 4 * width * height), PixelsOf(picture, rect)) << stem;
      WebPFree(decoded);
    }
  }
}

// --quality sets the JPEG tiles' quality and makes WebP tiles lossy.
TEST(CutCliTest, QualityForJpegAndLossyWebpTiles) {
  TempDir dir;
  testing::PhotoLikeRaster(40, 32, 5).SaveFile(dir.File("p.bmp"));
  // The first entry of the luminance table: 3 at quality 90, 16 at 50.
  auto first_quantizer = [](const Bytes& jpeg) {
    for (std::size_t i = 2; i + 5 < jpeg.size(); ++i) {
      if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return static_cast<int>(jpeg[i + 5]);
    }
    return -1;
  };
  auto holds = [](const Bytes& file, const std::string& text) {
    return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
  };
  ASSERT_EQ(RunCut(dir, "-q --no-bmp --webp -o default p.bmp", true).status, 0);
  ASSERT_EQ(RunCut(dir, "-q --no-bmp --webp --quality 50 -o half p.bmp", true).status, 0);
  EXPECT_EQ(first_quantizer(testing::ReadFileBytes(dir.path() / "default/1-1.jpg")), 3);
  EXPECT_EQ(first_quantizer(testing::ReadFileBytes(dir.path() / "half/1-1.jpg")), 16);
  EXPECT_TRUE(holds(testing::ReadFileBytes(dir.path() / "default/1-1.webp"), "VP8L"));
  const Bytes lossy = testing::ReadFileBytes(dir.path() / "half/1-1.webp");
  EXPECT_TRUE(holds(lossy, "VP8 "));
  EXPECT_FALSE(holds(lossy, "VP8L"));
}

// "-" is a picture read from standard input, its kind told by its bytes; a
// file behind the redirection is never replaced.
TEST(CutCliTest, StandardInputIsAPicture) {
  TempDir dir;
  testing::WritePng(TransparentPicture(70, 50), dir.path() / "t.png");
  const std::string full = std::filesystem::canonical(dir.path()).string() + "/";
  Result r = RunCut(dir, "--png -o in - < t.png", true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, full + "in/view_png.htm\n");
  ASSERT_EQ(RunCut(dir, "-q --png -o file t.png", true).status, 0);
  EXPECT_EQ(NamesIn(dir.path() / "in"), NamesIn(dir.path() / "file"));
  for (const std::string& name : NamesIn(dir.path() / "file")) {
    EXPECT_EQ(testing::ReadFileBytes(dir.path() / "in" / name),
              testing::ReadFileBytes(dir.path() / "file" / name))
        << name;
  }
  // Through a pipe.
  EXPECT_EQ(testing::RunCommand("cd '" + dir.path().string() + "' && cat t.png | " +
                                TILVEX_CUT_PATH + " -q -o piped -"),
            0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "piped/2-2.jpg"));

  struct Case {
    const char* name;
    std::string arguments;
    std::string want;
  } cases[] = {
      {"no picture", "-o text - < /dev/null",
       "tilvex-cut: standard input: not a picture: its bytes are of no kind Tilvex reads.\n"},
      {"a picture cut short", "-o short - < half.png",
       "tilvex-cut: standard input: PNG file cut short: it ends before the picture does.\n"},
      {"the file a tile would replace", "--png -H 50 -W 70 -o file - < file/1-1.png",
       "tilvex-cut: standard input: File \"1-1.png\" is a picture being cut and would be "
       "replaced by a tile of the same name. Choose another output folder.\n"},
  };
  const Bytes png = testing::ReadFileBytes(dir.path() / "t.png");
  testing::WriteFileBytes(dir.path() / "half.png", ByteSpan(png).first(png.size() / 2));
  const Bytes tile = testing::ReadFileBytes(dir.path() / "file/1-1.png");
  for (const Case& c : cases) {
    r = RunCut(dir, c.arguments, true);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.want) << c.name;
  }
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "file/1-1.png"), tile);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "text"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "short"));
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
