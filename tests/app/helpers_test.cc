// The desktop program's helpers: the fit of a picture into a view, the
// preview's grid lines, the error box text, the raster bridge, the Internet
// shortcut file and the run's thread.
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <climits>
#include <filesystem>

#include "app/cut_thread.h"
#include "app/error_box.h"
#include "app/picture_view.h"
#include "app/placement.h"
#include "app/preview_grid.h"
#include "app/raster_image.h"
#include "app/tilvex_preview.h"
#include "app/web_help.h"
#include "gtest/gtest.h"
#include "picture/error.h"
#include "picture/raster.h"
#include "tests/app/gui_fixture.h"
#include "tests/test_support.h"
#include "tiling/tile_geometry.h"

namespace tilvex {
namespace {

using testing::TempDir;
using testing::WaitUntil;

TEST(FittedSizeTest, ThumbnailAndPreviewRule) {
  struct Case {
    int width, height, view_width, view_height;
    bool stretch;
    QSize want;
  } cases[] = {
      {120, 96, 120, 96, false, {120, 96}},  // exactly the view: unscaled
      {121, 10, 120, 96, true, {120, 9}},    // wide: width fills, height truncated
      {200, 400, 120, 96, true, {48, 96}},   // tall: height fills
      {50, 40, 120, 96, false, {50, 40}},    // smaller: own size
      {130, 40, 120, 96, false, {120, 36}},  // larger without the flag still fits
      {50, 40, 640, 480, true, {600, 480}},  // the preview enlarges: 640 x 512 would not fit
      {64, 64, 640, 480, true, {480, 480}},  // square goes by the height
      {0, 0, 120, 96, true, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FittedSize(c.width, c.height, c.view_width, c.view_height, c.stretch), c.want)
        << c.width << " x " << c.height << " into " << c.view_width << " x " << c.view_height;
  }
}

TEST(GridLinePositionsTest, LinesLieOnTheFirstPixelOfEachFollowingTile) {
  struct Case {
    int extent, size;
    std::vector<int> want;
  } cases[] = {
      {100, 32, {32, 64, 96}},                  // the last line, at 128, is past the edge
      {96, 32, {32, 64}},                       // the line at 96 lies on the edge and does not show
      {100, 100, {}},          {100, 200, {}},  // a tile larger than the picture
      {100, -10, {}},                           // negative sizes draw nothing
      {100, INT_MIN, {}},      {65, 40, {40}}, {0, 32, {}}, {5, 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GridLinePositions(c.extent, c.size), c.want) << c.extent << " by " << c.size;
  }
}

TEST(GridLinePositionsTest, SizeZeroIsDivisionByZero) {
  try {
    GridLinePositions(100, 0);
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Division by zero");
  }
}

TEST(GridLinePositionsTest, AgreesWithTheCutsGrid) {
  for (int extent : {1, 31, 32, 33, 100, 257}) {
    for (int size : {1, 7, 32, 40}) {
      const TileGrid grid = MakeTileGrid(extent, extent, size, size);
      std::vector<int> tops;
      for (int row = 1; row < grid.rows; ++row) tops.push_back(grid.TileRect(row, 0).top);
      EXPECT_EQ(GridLinePositions(extent, size), tops) << extent << " by " << size;
    }
  }
}

TEST(DrawGridLinesTest, PaintsWholeRowsAndColumnsInTheColour) {
  Raster raster;
  raster.SetSize(6, 5);  // white
  const Color red = MakeColor(255, 0, 0);
  DrawGridLines(raster, {2}, {3}, red);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Color want = (y == 2 || x == 3) ? red : kWhite;
      EXPECT_EQ(raster.PixelColor(x, y), want) << "pixel " << x << ", " << y;
    }
  }
}

TEST(ErrorBoxTest, FullStopAndCaption) {
  struct Case {
    const char* message;
    const char* want;
  } cases[] = {
      {"Division by zero", "Division by zero."},
      {"Unknown picture file extension (.png)", "Unknown picture file extension (.png)"},
      {"Ends with a stop.", "Ends with a stop."},
      {"Ends with a comma,", "Ends with a comma,"},  // "," comes before "."
      {"Недопустимое значение", "Недопустимое значение."},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.want)) << c.message;
  }
  EXPECT_EQ(ProgramTitle("/usr/local/bin/tilvex"), "Tilvex");
  EXPECT_EQ(ProgramTitle("TILVEX.EXE"), "Tilvex");
  EXPECT_EQ(ProgramTitle("/opt/my.tool.bin"), "My");
}

// Qt's own texts (message box buttons, the file dialogs) speak Russian too.
TEST(TranslationTest, QtsOwnButtonsSpeakRussian) {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QChar('&')), "Да");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QChar('&')), "Нет");
}

// The preview keeps its 640 x 480 view while the screen holds it, and
// shrinks it in proportion (never past a tenth) when it does not.
TEST(PreviewSizeTest, TheViewFitsTheScreen) {
  struct Case {
    const char* name;
    QSize available;
    QSize want;
  } cases[] = {
      {"full HD", {1920, 1040}, {640, 480}},
      {"exactly enough", {657 + 8, 557 + 32}, {640, 480}},
      {"full HD at scale 2", {960, 510}, {534, 401}},
      {"narrow", {400, 1000}, {375, 281}},
      {"tiny", {10, 10}, {64, 48}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TFormPreview::ViewSizeFor(c.available, QSize(8, 32)), c.want) << c.name;
  }
}

// A stored place that would leave the window out of reach comes back onto
// the screen that it overlaps most, whole and no larger than it.
TEST(PlacementTest, FitOnScreen) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const QSize minimum(150, 80);
  struct Case {
    const char* name;
    QRect stored;
    QRect want;
  } cases[] = {
      {"on the first screen", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"on the second screen", {2000, 50, 400, 300}, {2000, 50, 400, 300}},
      {"across both: the one it overlaps most", {1800, 10, 400, 300}, {1920, 10, 400, 300}},
      {"off to the left", {-5000, -5000, 1000, 1000}, {0, 0, 1000, 1000}},
      {"off to the right", {5000, 5000, 349, 182}, {1920 + 1280 - 349, 1024 - 182, 349, 182}},
      {"larger than any screen", {0, 0, 100000, 100000}, {0, 0, 1920, 1040}},
      {"negative height", {100, 100, 1, -5100}, {100, 100, 150, 80}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitOnScreen(c.stored, screens, minimum), c.want) << c.name;
  }
}

TEST(RasterImageTest, RoundTripKeepsColours) {
  Raster raster;
  raster.SetSize(3, 2);
  DrawGridLines(raster, {1}, {}, MakeColor(10, 20, 30));
  const QImage image = RasterToImage(raster);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(2, 1), qRgb(10, 20, 30));
  const Raster back = ImageToRaster(image);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.PixelColor(x, y), raster.PixelColor(x, y));
  }
  EXPECT_TRUE(RasterToImage(Raster()).isNull());
}

TEST(WebHelpTest, ShortcutFileHasFourCrLfLines) {
  TempDir dir;
  const std::string path = WriteInternetShortcut(dir.path().string(), "http://a.example/b");
  EXPECT_EQ(path, (dir.path() / "ostrand.url").string());
  const Bytes bytes = testing::ReadFileBytes(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "[InternetShortcut]\r\nURL=http://a.example/b\r\n"
            "IconFile=http://a.example/b/tilvex.ico\r\nIconIndex=1\r\n");
}

TEST(WebHelpTest, ReplacesALinkInsteadOfWritingThroughIt) {
  TempDir dir;
  const std::filesystem::path victim = dir.path() / "victim.txt";
  testing::WriteFileBytes(victim, Bytes{'k', 'e', 'e', 'p'});
  std::filesystem::create_symlink(victim, dir.path() / "ostrand.url");
  WriteInternetShortcut(dir.path().string(), kProductPageAddress);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "ostrand.url"));
  EXPECT_EQ(testing::ReadFileBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

TEST(WebHelpTest, MissingFolderCannotCreate) {
  TempDir dir;
  const std::string folder = (dir.path() / "missing").string();
  try {
    WriteInternetShortcut(folder, kProductPageAddress);
    FAIL() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + folder + "/ostrand.url\". ", 0),
              0u)
        << e.what();
  }
}

// The run's reports come to the window's thread in order, the end last.
TEST(CutThreadTest, ReportsInOrderThenEndsWithTheFailure) {
  std::vector<std::string> seen;
  auto* job = new CutThread(std::make_shared<Raster>(), CutSettings{},
                            [](CutJob&, Picture&, CutObserver* observer) -> CutSummary {
                              observer->Started(3);
                              observer->TileDone(1);
                              observer->TileDone(2);
                              observer->SavingPages();
                              Fail("Cannot create file \"x\". Disk full");
                            });
  QObject::connect(job, &CutThread::Started,
                   [&](int n) { seen.push_back("started " + std::to_string(n)); });
  QObject::connect(job, &CutThread::TileDone,
                   [&](int n) { seen.push_back("tile " + std::to_string(n)); });
  QObject::connect(job, &CutThread::SavingPages, [&] { seen.push_back("pages"); });
  bool ended = false;
  QObject::connect(job, &CutThread::Ended, [&](bool ok, const QString& error) {
    seen.push_back(ok ? "ok" : "failed: " + error.toStdString());
    ended = true;
  });
  job->Start();
  ASSERT_TRUE(WaitUntil([&] { return ended; }));
  delete job;
  EXPECT_EQ(seen, (std::vector<std::string>{"started 3", "tile 1", "tile 2", "pages",
                                            "failed: Cannot create file \"x\". Disk full"}));
}

}  // namespace
}  // namespace tilvex
