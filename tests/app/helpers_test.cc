// The desktop program's helpers: the command line, the fit of a picture
// into a view, the preview's grid lines, the help page's place, the error box text, the raster
// bridge, the Internet shortcut file and the run's thread.
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <stdexcept>

#include "app/window/command_line.h"
#include "app/window/cut_thread.h"
#include "app/window/error_box.h"
#include "app/window/fault_texts.h"
#include "app/window/help_page.h"
#include "app/window/picture_view.h"
#include "app/window/placement.h"
#include "app/window/preview_grid.h"
#include "app/window/preview_window.h"
#include "app/window/raster_image.h"
#include "app/window/web_help.h"
#include "app/window/widgets.h"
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

TEST(ScaledBordersTest, EachBorderOnTheFirstDrawnPixelOfTheFollowingTile) {
  struct Case {
    const char* name;
    int tile_size, picture_extent, drawn_extent;
    std::vector<int> want;
  } cases[] = {
      {"unscaled: the borders themselves", 32, 100, 100, {32, 64, 96}},
      {"the edge is no border", 32, 96, 96, {32, 64}},
      {"one tile", 40, 30, 30, {}},
      {"enlarged four times", 3, 10, 40, {12, 24, 36}},
      // 8 picture pixels drawn 3.2 pixels apart: a shrink of a full-size
      // drawing keeps only some of the lines; every border stays here.
      {"shrunk to 0.4", 8, 40, 16, {4, 7, 10, 13}},
      {"closer than a pixel: one place each", 1, 10, 4, {1, 2, 3}},
      {"a picture of no size", 32, 0, 0, {}},
  };
  for (const Case& c : cases) {
    const TileGrid grid = MakeTileGrid(c.picture_extent, c.picture_extent, c.tile_size, 1);
    EXPECT_EQ(ScaledBorders(c.tile_size, grid.rows, c.picture_extent, c.drawn_extent), c.want)
        << c.name;
  }
}

// The borders drawn over a scaled picture are those of the cut's grid: each
// drawn pixel after a border shows the tile that begins there.
TEST(ScaledBordersTest, AgreesWithTheCutsGrid) {
  for (int extent : {1, 31, 33, 100, 257, 6000}) {
    for (int size : {1, 7, 32, 40}) {
      const TileGrid grid = MakeTileGrid(extent, extent, size, size);
      for (int drawn : {extent, 480, 960}) {
        std::vector<int> want;
        long long d = 0;
        for (int row = 1; row < grid.rows; ++row) {
          const long long top = grid.TileRect(row, 0).top;
          // The first drawn pixel d with d * extent / drawn >= top.
          while (d * extent / drawn < top) ++d;
          if (d < drawn && (want.empty() || want.back() != d)) want.push_back(static_cast<int>(d));
        }
        EXPECT_EQ(ScaledBorders(size, grid.rows, extent, drawn), want)
            << extent << " by " << size << " drawn " << drawn;
      }
    }
  }
}

// A picture far larger than the view: every tile border shows, one device
// pixel wide, on a screen of one and of two device pixels to one.
TEST(DrawPreviewTest, EveryBorderShowsAtAnyScale) {
  Raster white;
  white.SetSize(1600, 1200);
  const TileGrid grid = MakeTileGrid(1200, 1600, 8, 8);  // 150 x 200 tiles
  const Color red = MakeColor(255, 0, 0);
  for (double ratio : {1.0, 2.0}) {
    const QImage image = DrawPreview(white, grid, QSize(640, 480), ratio, red);
    ASSERT_EQ(image.size(), QSize(640, 480) * ratio);
    EXPECT_EQ(image.devicePixelRatio(), ratio);
    int rows = 0, widest = 0, run = 0;
    for (int y = 0; y < image.height(); ++y) {
      const bool line = image.pixel(0, y) == qRgb(255, 0, 0);
      rows += line;
      run = line ? run + 1 : 0;
      widest = std::max(widest, run);
    }
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) columns += image.pixel(x, 0) == qRgb(255, 0, 0);
    EXPECT_EQ(rows, 149) << "ratio " << ratio;
    EXPECT_EQ(columns, 199) << "ratio " << ratio;
    EXPECT_EQ(widest, 1) << "ratio " << ratio;
  }
  // A small picture enlarged twice over: lines equally thin, evenly spaced.
  Raster small;
  small.SetSize(64, 48);
  const QImage image = DrawPreview(small, MakeTileGrid(48, 64, 16, 16), QSize(640, 480), 2, red);
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(image.width() - 1, y) == qRgb(255, 0, 0)) rows.push_back(y);
  }
  EXPECT_EQ(rows, (std::vector<int>{320, 640}));
  Raster blank;
  EXPECT_TRUE(DrawPreview(blank, grid, QSize(640, 480), 1, red).isNull());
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

TEST(CommandLineTest, QtsOptionsPassOursAreRead) {
  using Action = CommandLine::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action want;
    std::string want_picture_or_error;
  } cases[] = {
      {{}, Action::kRun, ""},
      {{"a.jpg"}, Action::kRun, "a.jpg"},
      {{"-platform", "offscreen", "a.jpg"}, Action::kRun, "a.jpg"},
      {{"--style=fusion", "-reverse", "a.jpg"}, Action::kRun, "a.jpg"},
      {{"a.jpg", "--help"}, Action::kHelp, ""},
      {{"-h"}, Action::kHelp, ""},
      {{"--version"}, Action::kVersion, ""},
      {{"--bogus"}, Action::kUsageError, "unknown option: --bogus"},
      {{"a.jpg", "-x"}, Action::kUsageError, "unknown option: -x"},
      {{"a.jpg", "b.jpg"}, Action::kUsageError, "give at most one picture"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    const std::string have = line.action == Action::kUsageError ? line.error : line.picture;
    EXPECT_EQ(line.action, c.want) << c.want_picture_or_error;
    EXPECT_EQ(have, c.want_picture_or_error);
  }
}

TEST(HelpPageTest, LiesInTheDataFolderBesideTheProgram) {
  EXPECT_EQ(HelpPagePath("/usr/bin"), "/usr/share/tilvex/help.html");
  EXPECT_EQ(HelpPagePath("/opt/t/bin/"), "/opt/t/share/tilvex/help.html");
}

// The finished line keeps what it says whole; the picture's name gives way.
TEST(NamedLineLabelTest, TheNameGivesWayFirst) {
  const QFontMetrics metrics{QFont()};
  const QString rest = ": Готово. Записано фрагментов: 100";
  const QString name = "a-picture-with-a-rather-long-name.jpg";
  const int room = metrics.horizontalAdvance("a-pic" + rest);
  const QString fitted = NamedLineLabel::Fitted(name + rest, ": ", metrics, room);
  EXPECT_TRUE(fitted.endsWith(rest)) << fitted.toStdString();
  EXPECT_LE(metrics.horizontalAdvance(fitted), room);
  EXPECT_TRUE(fitted.startsWith("a")) << fitted.toStdString();
  EXPECT_EQ(NamedLineLabel::Fitted("a.jpg" + rest, ": ", metrics, 10000), "a.jpg" + rest);
  EXPECT_EQ(NamedLineLabel::Fitted("no separator at all", ": ", metrics, 5), "no separator at all");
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

// Values for every fault, so that each text is shown with what it tells.
FaultValues SampleValues() {
  return FaultValues{.file = "/home/ольга/снимки/01-01.bmp",
                     .other = "/home/ольга/out",
                     .text = "txt",
                     .system_error = EACCES,
                     .code = 53,
                     .width = 8000,
                     .height = 6000,
                     .columns = 3,
                     .rows = 2,
                     .amount = 1395864371,
                     .limit = 32};
}

bool HasCyrillic(const QString& text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Every fault of the core's catalogue has a Russian text in the window,
// naming the file where the fault is about one: a fault added without one
// fails here.
TEST(FaultTextsTest, EveryFaultSpeaksRussianAndNamesItsFile) {
  for (int i = 0; i < kFaultCount; ++i) {
    const Error error(static_cast<Fault>(i), SampleValues());
    const QString text = RussianMessage(error);
    EXPECT_TRUE(HasCyrillic(text)) << i << ": " << text.toStdString();
    EXPECT_NE(text, kUnknownErrorText) << i << ": " << error.what();
    // No English sentence slips through: the English text's words are not
    // the Russian one's.
    EXPECT_FALSE(text.contains(QStringLiteral("error"), Qt::CaseInsensitive) ||
                 text.contains(QStringLiteral("cannot"), Qt::CaseInsensitive) ||
                 text.contains(QStringLiteral("invalid"), Qt::CaseInsensitive))
        << i << ": " << text.toStdString();
    if (std::string(error.what()).find(SampleValues().file) != std::string::npos) {
      EXPECT_TRUE(text.contains(QString::fromStdString(SampleValues().file)))
          << i << ": " << text.toStdString();
    }
  }
}

// The texts users meet most, with their values; the faults whose words the
// window always spoke keep them.
TEST(FaultTextsTest, TheWindowSpeaksRussian) {
  struct Case {
    Error error;
    const char* want;
  } cases[] = {
      {Error(Fault::kTileHeightInvalid, {.text = "33", .limit = 32}),
       "Недопустимое значение высоты фрагмента!"},
      {Error(Fault::kTileWidthInvalid, {.text = "", .limit = 40}),
       "Недопустимое значение ширины фрагмента!"},
      {Error(Fault::kNothingToWrite), "Не выбран формат фрагментов. Отметьте «в JPG» или «в BMP»"},
      {Error(Fault::kSourceWouldBeReplaced, {.file = "01-02.bmp"}),
       "Файл \"01-02.bmp\" с исходным изображением был бы заменён фрагментом с тем же именем. "
       "Укажите другую папку для сохранения фрагментов"},
      {Error(Fault::kAnimatedTilesTooLarge, {.amount = 1395864371}),
       "Анимированные фрагменты заняли бы не меньше 1.3 ГБ: больше 1 ГБ и в 1000 с лишним раз "
       "больше самого файла. Увеличьте фрагменты или откажитесь от анимированных GIF"},
      {Error(Fault::kUnknownExtension, {.text = "txt"}),
       "Неизвестное расширение файла изображения (.txt)"},
      {Error(Fault::kCannotCreate, {.file = "/out/01-01.bmp", .system_error = EPERM}),
       "Не удаётся создать файл \"/out/01-01.bmp\". Доступ запрещён."},
      {Error(Fault::kCannotOpen, {.file = "a.jpg", .system_error = ENOENT}),
       "Не удаётся открыть файл \"a.jpg\". Нет такого файла или папки."},
      {Error(Fault::kJpegError, {.code = 53}),
       "Ошибка JPEG № 53: это не файл JPEG (нет метки начала изображения)"},
      {Error(Fault::kJpegError, {.text = "Some library sentence", .code = 1000}),
       "Ошибка JPEG № 1000: файл повреждён или не читается"},
      {Error(Fault::kFileTooLarge, {.amount = 3u << 29, .limit = 1u << 30}),
       "Файл слишком большой: 1,5 ГиБ (предел: 1 ГиБ)"},
      {Error(Fault::kCutShort, {.text = "icon"}),
       "Файл обрезан (значок): он кончается раньше изображения"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RussianMessage(c.error), QString::fromUtf8(c.want)) << c.error.what();
    try {
      throw c.error;
    } catch (...) {
      EXPECT_EQ(CurrentExceptionMessage(), QString::fromUtf8(c.want)) << c.error.what();
    }
  }
  // What is no fault of the catalogue is still told in Russian.
  try {
    throw std::logic_error("bad state");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionMessage(), "Внутренняя ошибка: bad state");
  }
}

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
    EXPECT_EQ(PreviewWindow::viewSizeFor(c.available, QSize(8, 32)), c.want) << c.name;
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
                              Fail(Fault::kCannotCreate, {.file = "x", .system_error = ENOSPC});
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
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "started 3", "tile 1", "tile 2", "pages",
                      "failed: Не удаётся создать файл \"x\". На диске не осталось места."}));
}

}  // namespace
}  // namespace tilvex
