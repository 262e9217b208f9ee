// tilvex-cut as a user runs it: options, exit statuses and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "picture/raster.h"
#include "tests/test_support.h"

namespace tilvex {
namespace {

using testing::TempDir;

struct Result {
  int status;
  std::string err;
};

// Runs tilvex-cut with `arguments`, from the test's folder `dir` when
// `from_dir` is set (for relative names).
Result RunCut(const TempDir& dir, const std::string& arguments, bool from_dir = false) {
  std::string err_file = dir.File("stderr.txt");
  std::string cd = from_dir ? "cd '" + dir.path().string() + "' && " : "";
  int status = testing::RunCommand(cd + std::string(TILVEX_CUT_PATH) + " " + arguments + " 2>" +
                                   err_file + " >/dev/null");
  Bytes err = testing::ReadFileBytes(err_file);
  std::filesystem::remove(err_file);
  return {status, std::string(err.begin(), err.end())};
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
  EXPECT_EQ(RunCut(dir, "--no-bmp --no-jpg " + dir.File("p.bmp")).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "view_jpg.htm"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "1-1.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "view_bmp.htm"));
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

TEST(CutCliTest, CyrillicNamesWithSpaces) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "папка с пробелом");
  std::string picture = (dir.path() / "папка с пробелом" / "снимок экрана.bmp").string();
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(picture);
  EXPECT_EQ(RunCut(dir, "-q '" + picture + "'").status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "папка с пробелом" / "1-1.jpg"));
  Result missing = RunCut(dir, "'" + dir.File("нет такого.jpg") + "'");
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
      {"damaged picture", "-o out/b ./bad.bmp", "Stream read error.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments, /*from_dir=*/true);
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, c.message) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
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

TEST(CutCliTest, ReportsErrorsWithTheirStatus) {
  TempDir dir;
  testing::PhotoLikeRaster(30, 20, 1).SaveFile(dir.File("p.bmp"));
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"-H 33 " + dir.File("p.bmp"), 2, "Недопустимое значение высоты фрагмента!\n"},
      {"-H 0 -W 41 " + dir.File("p.bmp"), 2, "Недопустимое значение высоты фрагмента!\n"},
      {"-W 41 " + dir.File("p.bmp"), 2, "Недопустимое значение ширины фрагмента!\n"},
      {"-W 99999999999 " + dir.File("p.bmp"), 2, "'99999999999' is not a valid integer value.\n"},
      {dir.File("p.tif"), 1, "Unknown picture file extension (.tif)\n"},
      {dir.File("none.bmp"), 1,
       "Cannot open file \"" + dir.File("none.bmp") + "\". No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCut(dir, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.arguments;
    EXPECT_EQ(r.err, c.message) << c.arguments;
  }
  EXPECT_EQ(RunCut(dir, "").status, 2);
  EXPECT_EQ(RunCut(dir, "--bogus " + dir.File("p.bmp")).status, 2);
}

}  // namespace
}  // namespace tilvex
