// The main window: its layout and states, opening pictures, the options,
// the cutting run with its warnings, progress panel and failures.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <map>
#include <optional>
#include <regex>

#include "app/window/end_signals.h"
#include "app/window/error_box.h"
#include "app/window/raster_image.h"
#include "app/window/widgets.h"
#include "gtest/gtest.h"
#include "picture/jpeg/jpeg_picture.h"
#include "picture/picture_formats.h"
#include "picture/raster.h"
#include "tests/app/gui_fixture.h"
#include "tests/jpeg_fixture.h"

namespace tilvex::testing {
namespace {

namespace fs = std::filesystem;

// Passes every report on, and holds the job after its first tile.
class HoldingObserver final : public CutObserver {
 public:
  HoldingObserver(CutObserver* next, Gate* gate) : next_(next), gate_(gate) {}
  void Started(int tile_count) override { next_->Started(tile_count); }
  void TileDone(int tiles_done) override {
    next_->TileDone(tiles_done);
    if (tiles_done == 1) gate_->Wait();
  }
  void SavingPages() override { next_->SavingPages(); }
  void Committing() override { next_->Committing(); }

 private:
  CutObserver* next_;
  Gate* gate_;
};

class MainWindowTest : public ProgramFixture {
 protected:
  MainWindowTest() { Start(); }

  QToolButton* Button(const char* name) const { return Find<QToolButton>(name); }
  QString Text(const char* label) const { return Find<QLabel>(label)->text(); }
  bool Shown(const char* name) const { return !Find<QWidget>(name)->isHidden(); }
  void SetSizes(const QString& height, const QString& width) {
    Find<QLineEdit>("tileHeightEdit")->setText(height);
    Find<QLineEdit>("tileWidthEdit")->setText(width);
  }
  fs::path Picture(const char* name, int width, int height) {
    const fs::path path = temp_.path() / name;
    WriteBmp(path, width, height, MakeColor(200, 100, 50));
    return path;
  }
  // Replaces the cutting run with one that records its settings and, with
  // a gate, waits until the test opens it.
  void FakeRun(Gate* gate = nullptr) {
    main_->setCutterForTesting([this, gate](CutJob& job, tilvex::Picture&, CutObserver* observer) {
      runs_.push_back(job.Settings());
      observer->Started(4);
      observer->TileDone(1);
      if (gate) gate->Wait();
      return CutSummary{};
    });
  }
  // Runs the real cut, held after its first tile until the gate opens.
  void HeldRun(Gate* gate) {
    main_->setCutterForTesting(
        [gate](CutJob& job, tilvex::Picture& picture, CutObserver* observer) {
          HoldingObserver held(observer, gate);
          return job.Run(picture, &held);
        });
  }
  void Cut() { Button("cutButton")->click(); }

  std::vector<CutSettings> runs_;
};

std::map<std::string, Bytes> FilesIn(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path());
  }
  return files;
}

TEST_F(MainWindowTest, StartsWithNoPicture) {
  EXPECT_EQ(main_->windowTitle(), "Обработка изображения");
  EXPECT_EQ(main_->size(), QSize(349, 182));
  EXPECT_FALSE(Button("gridButton")->isEnabled());
  EXPECT_FALSE(Button("cutButton")->isEnabled());
  EXPECT_TRUE(Button("openButton")->isEnabled());
  EXPECT_FALSE(Shown("pictureHeightLabel") || Shown("pictureWidthLabel") ||
               Shown("progressPanel") || Shown("saveOptionsBox"));
  EXPECT_TRUE(Shown("showOptionsArrow"));
  EXPECT_EQ(Find<QLineEdit>("tileHeightEdit")->text(), "32");
  EXPECT_EQ(Find<QLineEdit>("tileWidthEdit")->text(), "40");
  EXPECT_EQ(Button("openButton")->text(), "Открыть");
  EXPECT_EQ(Button("gridButton")->text(), "Сетка");
  EXPECT_EQ(Button("cutButton")->text(), "Разбить");
  EXPECT_EQ(Button("helpButton")->text(), "Справка");
  EXPECT_EQ(Button("exitButton")->text(), "Выход");
  EXPECT_EQ(Find<QWidget>("thumbnail")->geometry(), QRect(219, 56, 120, 96));
  EXPECT_EQ(Find<QWidget>("progressPanel")->geometry(), QRect(10, 73, 331, 66));
  EXPECT_EQ(Find<QWidget>("progressBar")->geometry(), QRect(7, 32, 319, 20));
}

// Tab reaches every control that can act: the tool buttons, the fields,
// the arrows and the save options.
TEST_F(MainWindowTest, TabGoesThroughButtonsFieldsArrowsAndBoxes) {
  Open(Picture("a.bmp", 50, 40));
  QApplication::setActiveWindow(main_.get());
  auto tab_order = [](int count) {
    std::vector<QString> order;
    for (int i = 0; i < count; ++i) {
      order.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "");
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return order;
  };
  Button("openButton")->setFocus();
  EXPECT_EQ(
      tab_order(9),
      (std::vector<QString>{"openButton", "gridButton", "cutButton", "helpButton", "exitButton",
                            "tileHeightEdit", "tileWidthEdit", "showOptionsArrow", "openButton"}));
  // Space on the arrow shows the options; their boxes follow in the chain
  // (the GIF box is off for a BMP picture).
  Find<QWidget>("showOptionsArrow")->setFocus();
  QTest::keyClick(Find<QWidget>("showOptionsArrow"), Qt::Key_Space);
  ASSERT_TRUE(Shown("saveOptionsBox"));
  Find<QLineEdit>("tileWidthEdit")->setFocus();
  EXPECT_EQ(tab_order(6),
            (std::vector<QString>{"tileWidthEdit", "saveJpgBox", "saveBmpBox",
                                  "saveBesidePictureBox", "hideOptionsArrow", "openButton"}));
}

TEST_F(MainWindowTest, KeysOpenHelpAndCut) {
  Open(Picture("a.bmp", 50, 40));
  FakeRun();
  QApplication::setActiveWindow(main_.get());
  const std::size_t opens = dialogs_.file_requests.size();
  QTest::keyClick(main_.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(dialogs_.file_requests.size(), opens + 1);
  QTest::keyClick(main_.get(), Qt::Key_F1);
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].caption, "Справка");
  // Enter in a size field cuts; after a warning the wrong text is selected.
  SetSizes("33", "40");
  QTest::keyClick(Find<QLineEdit>("tileHeightEdit"), Qt::Key_Return);
  ASSERT_EQ(dialogs_.warnings.size(), 1u);
  EXPECT_EQ(Find<QLineEdit>("tileHeightEdit")->selectedText(), "33");
  EXPECT_TRUE(runs_.empty());
  SetSizes("32", "40");
  QTest::keyClick(Find<QLineEdit>("tileWidthEdit"), Qt::Key_Enter);
  WaitForRun();
  EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(MainWindowTest, OpeningShowsTheSizeAndEnablesTheButtons) {
  const fs::path tall = Picture("tall.bmp", 200, 400);
  Open(tall);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  const OpenRequest& first = dialogs_.file_requests.at(0);
  EXPECT_EQ(first.title, "Выбор файла");
  EXPECT_EQ(first.name_filters,
            (QStringList{"Изображение GIF (*.gif)", "Изображение JPG (*.jpg *.jpeg *.jpe *.jfif)",
                         "Изображение BMP (*.bmp *.dib)", "Изображение PNG (*.png)",
                         "Изображение WebP (*.webp)",
                         "Все изображения (*.gif *.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.png "
                         "*.webp *.ico *.ani *.wmf *.emf)"}));
  // The last entry offers every extension a kind claims.
  const QString all = first.name_filters.back();
  const QStringList offered = all.mid(all.indexOf('(') + 1).chopped(1).split(' ');
  for (const PictureFormat& format : PictureFormats::Instance().Entries()) {
    EXPECT_TRUE(offered.contains(QString::fromStdString("*." + format.extension)))
        << format.extension;
  }
  EXPECT_EQ(first.initial_file, "");
  // The entry of every kind, so that a newcomer sees every picture.
  EXPECT_EQ(first.type_position, 6);
  EXPECT_EQ(Text("pictureHeightLabel"), "400");
  EXPECT_EQ(Text("pictureWidthLabel"), "200");
  EXPECT_TRUE(Shown("pictureHeightLabel") && Shown("pictureWidthLabel"));
  EXPECT_TRUE(Button("gridButton")->isEnabled() && Button("cutButton")->isEnabled());
  EXPECT_EQ(Find<QLabel>("thumbnail")->pixmap().size(), QSize(48, 96));

  // The dialog comes back with the last choice; a small picture keeps its size.
  Open(Picture("small.bmp", 50, 40));
  EXPECT_EQ(dialogs_.file_requests.at(1).initial_file, FromLocalPath(tall.string()));
  EXPECT_EQ(dialogs_.file_requests.at(1).type_position, 3);
  EXPECT_EQ(Text("pictureHeightLabel"), "40");
  EXPECT_EQ(Text("pictureWidthLabel"), "50");
  EXPECT_EQ(Find<QLabel>("thumbnail")->pixmap().size(), QSize(50, 40));
}

// A PNG opens at its own entry of the type list and shows over white.
TEST_F(MainWindowTest, APngPictureOpensAndCuts) {
  Raster clear;
  clear.Allocate(30, 20, 32);  // every pixel clear: opacity 0
  WritePng(clear, temp_.path() / "clear.png");
  Open(temp_.path() / "clear.png", 4);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(Text("pictureWidthLabel"), "30");
  Cut();
  WaitForRun();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  Raster tile;
  tile.LoadFile((temp_.path() / "1-1.bmp").string());
  EXPECT_EQ(tile.PixelColor(5, 5), kWhite);
}

// A phone's portrait photo (stored 101 x 77, orientation 6) shows and cuts
// upright, and a GIF under a JPEG's name opens as the GIF it is.
TEST_F(MainWindowTest, PicturesOpenAsViewersShowThem) {
  JpegFile file;
  file.width = 101;
  file.height = 77;
  file.samples = RgbSamples(PhotoLikeRaster(101, 77, 2));
  file.app1 = ExifBlock(6, /*big_endian=*/false);
  WriteFileBytes(temp_.path() / "phone.jpg", EncodeJpegFile(file));
  Open(temp_.path() / "phone.jpg", 2);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(Text("pictureHeightLabel"), "101");
  EXPECT_EQ(Text("pictureWidthLabel"), "77");
  const QSize thumbnail = Find<QLabel>("thumbnail")->pixmap().size();
  EXPECT_LT(thumbnail.width(), thumbnail.height());
  Cut();
  WaitForRun();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_TRUE(fs::exists(temp_.path() / "4-2.bmp"));
  EXPECT_FALSE(fs::exists(temp_.path() / "3-3.bmp"));

  fs::copy_file(CorpusDir() / "real" / "moon_impact.gif", temp_.path() / "moving.jpg");
  main_->openPicture(QString::fromStdString((temp_.path() / "moving.jpg").string()));
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_TRUE(main_->gifMode());
}

TEST_F(MainWindowTest, CancelChangesNothing) {
  const fs::path path = Picture("a.bmp", 30, 20);
  Open(path, 3);
  Button("openButton")->click();  // no answer queued: cancelled
  EXPECT_EQ(main_->lastChosenFile(), FromLocalPath(path.string()));
  EXPECT_EQ(main_->fileTypePosition(), 3);
  EXPECT_EQ(Text("pictureHeightLabel"), "20");
  EXPECT_TRUE(Button("cutButton")->isEnabled());
}

TEST_F(MainWindowTest, FailedOpenKeepsThePictureButTakesTheChoice) {
  Open(Picture("a.bmp", 30, 20), 3);
  const fs::path png = temp_.path() / "photo.tif";
  WriteFileBytes(png, Bytes{1, 2, 3});
  Open(png, 2);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].caption, ErrorCaption());
  EXPECT_EQ(dialogs_.errors[0].text, "Неизвестное расширение файла изображения (.tif)");
  EXPECT_EQ(Text("pictureHeightLabel"), "20");
  EXPECT_EQ(Text("pictureWidthLabel"), "30");
  EXPECT_TRUE(Button("cutButton")->isEnabled());
  EXPECT_EQ(main_->lastChosenFile(), FromLocalPath(png.string()));
  EXPECT_EQ(main_->fileTypePosition(), 2);
}

// A JPEG is decoded as it opens: an empty or cut-short one is refused, and
// the picture shown before stays.
TEST_F(MainWindowTest, EmptyOrCutShortJpegIsRefused) {
  Open(Picture("a.bmp", 20, 10));
  const fs::path empty = temp_.path() / "empty.jpg";
  WriteFileBytes(empty, Bytes{});
  const fs::path cut = temp_.path() / "cut.jpg";
  Raster photo = PhotoLikeRaster(64, 48, 3);
  JpegPicture writer;
  writer.CopyFrom(&photo);
  Bytes whole;
  writer.SaveStream(whole);
  WriteFileBytes(cut, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  struct Case {
    fs::path file;
    const char* want;
  } cases[] = {
      {empty, "Ошибка JPEG № 42: пустой файл."},
      {cut, "Ошибка JPEG № 120: файл обрезан (он кончается раньше изображения)"},
  };
  for (const Case& c : cases) {
    dialogs_.errors.clear();
    Open(c.file, 2);
    ASSERT_EQ(dialogs_.errors.size(), 1u) << c.file;
    EXPECT_EQ(dialogs_.errors[0].text, c.want) << c.file;
    EXPECT_EQ(Text("pictureHeightLabel"), "10") << c.file;
    EXPECT_EQ(Text("pictureWidthLabel"), "20") << c.file;
    EXPECT_TRUE(Button("cutButton")->isEnabled()) << c.file;
  }
}

// A picture named on the command line or dropped on the window opens as
// the open dialog's would; a GIF so opened makes animated tiles.
TEST_F(MainWindowTest, PicturesOpenFromTheCommandLineAndByDropping) {
  const fs::path gif = temp_.path() / "moving.gif";
  fs::copy_file(CorpusDir() / "real" / "moon_impact.gif", gif);
  const fs::path bmp = Picture("still.bmp", 30, 20);
  const QString old_current = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(temp_.path().string()));
  main_->openPicture("moving.gif");
  QDir::setCurrent(old_current);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(main_->windowTitle(), "moving.gif — Обработка изображения");
  EXPECT_EQ(main_->lastChosenFile(), FromLocalPath(gif.string()));
  EXPECT_TRUE(main_->gifMode());
  EXPECT_TRUE(Find<QCheckBox>("saveGifBox")->isEnabled());
  EXPECT_TRUE(Button("cutButton")->isEnabled());

  // A file manager offers copy, move and link and proposes a move; the
  // window takes a copy, so the user's original stays where it was.
  auto drop = [this](const QList<QUrl>& urls,
                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(main_.get(), &enter);
    if (!enter.isAccepted()) return std::optional<Qt::DropAction>();
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop_event(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
    drop_event.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(main_.get(), &drop_event);
    return drop_event.isAccepted() ? std::optional(drop_event.dropAction()) : std::nullopt;
  };
  const QUrl bmp_url = QUrl::fromLocalFile(QString::fromStdString(bmp.string()));
  const fs::path text = temp_.path() / "notes.txt";
  WriteFileBytes(text, Bytes{'h', 'i'});
  EXPECT_FALSE(drop({bmp_url, bmp_url}));  // one picture at a time
  EXPECT_FALSE(drop({QUrl("https://example.org/a.bmp")}));
  // Refused before it is dropped: what the window cannot open, a folder, a
  // source that only moves.
  EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(text.string()))}));
  EXPECT_FALSE(drop({QUrl::fromLocalFile(QString::fromStdString(temp_.path().string()))}));
  EXPECT_FALSE(drop({bmp_url}, Qt::MoveAction));
  EXPECT_EQ(drop({bmp_url}), Qt::CopyAction);
  EXPECT_EQ(Text("pictureWidthLabel"), "30");
  EXPECT_EQ(main_->windowTitle(), "still.bmp — Обработка изображения");
  EXPECT_FALSE(main_->gifMode());
  EXPECT_FALSE(Find<QCheckBox>("saveGifBox")->isEnabled());

  // A picture that fails to open is reported; the loaded one stays.
  main_->openPicture(QString::fromStdString((temp_.path() / "none.jpg").string()));
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.startsWith("Не удаётся открыть файл"));
  EXPECT_EQ(Text("pictureWidthLabel"), "30");
}

// The GIF check box shows and sets GIF mode: ticked for a GIF opened at
// "Изображение GIF", off for one opened at another type, greyed for other
// pictures.
TEST_F(MainWindowTest, TheGifBoxShowsAndSetsGifMode) {
  const fs::path gif = CorpusDir() / "real" / "moon_impact.gif";
  QCheckBox* box = Find<QCheckBox>("saveGifBox");
  EXPECT_EQ(box->text(), "анимированные GIF");
  EXPECT_FALSE(box->isEnabled());
  Open(gif, 1);
  EXPECT_TRUE(box->isEnabled() && box->isChecked());
  box->setChecked(false);
  EXPECT_FALSE(main_->gifMode());
  Open(gif, 2);
  EXPECT_TRUE(box->isEnabled() && !box->isChecked());
  box->setChecked(true);
  EXPECT_TRUE(main_->gifMode());
  Open(Picture("a.bmp", 8, 8), 1);
  EXPECT_FALSE(box->isEnabled() || box->isChecked());
}

TEST_F(MainWindowTest, GifModeNeedsTheGifTypeAndAGifPicture) {
  const fs::path gif = CorpusDir() / "real" / "moon_impact.gif";
  const fs::path jpeg = SourceDir() / "samples" / "sample.jpg";
  struct Case {
    fs::path file;
    int position;
    bool want;
  } cases[] = {
      {gif, 1, true},
      {gif, 2, false},
      {jpeg, 1, false},  // typed while the list stood at GIF: cut normally
      {Picture("photo.bmp", 8, 8), 1, false},
  };
  FakeRun();
  for (const Case& c : cases) {
    Open(c.file, c.position);
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    EXPECT_EQ(main_->gifMode(), c.want) << c.file << " at " << c.position;
    Cut();
    WaitForRun();
    ASSERT_FALSE(runs_.empty());
    EXPECT_EQ(runs_.back().animated_tiles, c.want) << c.file << " at " << c.position;
    EXPECT_EQ(runs_.back().source_path, c.file.string());
  }
}

// The window and tilvex-cut drive the same run and write the same files.
TEST_F(MainWindowTest, CutWritesWhatTheCommandLineCutterWrites) {
  struct Case {
    fs::path source;
    int position;
    const char* height;
    const char* width;
    bool save_bmp;
    const char* cli_options;
  } cases[] = {
      {SourceDir() / "samples" / "sample.jpg", 2, "20", "30", false, "-H 20 -W 30 --no-bmp"},
      {CorpusDir() / "real" / "moon_impact.gif", 2, "32", "40", true, "--no-gif"},
  };
  for (const Case& c : cases) {
    const fs::path window_dir = temp_.path() / ("window-" + c.source.stem().string());
    const fs::path cli_dir = temp_.path() / ("cli-" + c.source.stem().string());
    fs::create_directories(window_dir);
    fs::create_directories(cli_dir);
    const fs::path picture = window_dir / c.source.filename();
    fs::copy_file(c.source, picture);
    Open(picture, c.position);
    SetSizes(c.height, c.width);
    Find<QCheckBox>("saveBmpBox")->setChecked(c.save_bmp);
    Cut();
    WaitForRun();
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    EXPECT_FALSE(Shown("progressPanel"));
    EXPECT_TRUE(Button("gridButton")->isEnabled() && Button("cutButton")->isEnabled());
    const auto* gauge = Find<Gauge>("progressBar");
    EXPECT_GT(gauge->maxValue(), 1);
    EXPECT_EQ(gauge->progress(), gauge->maxValue());

    const std::string command = std::string(TILVEX_CUT_PATH) + " -q " + c.cli_options + " -o '" +
                                cli_dir.string() + "' '" + picture.string() + "'";
    ASSERT_EQ(RunCommand(command), 0) << command;
    std::map<std::string, Bytes> window = FilesIn(window_dir);
    window.erase(picture.filename().string());
    const std::map<std::string, Bytes> cli = FilesIn(cli_dir);
    const std::size_t per_tile = c.save_bmp ? 2 : 1;
    const std::size_t pages = c.save_bmp ? 2 : 1;
    EXPECT_EQ(window.size(), per_tile * gauge->maxValue() + pages) << c.source;
    EXPECT_TRUE(window == cli) << c.source << ": the window wrote " << window.size()
                               << " files, tilvex-cut " << cli.size();
  }
}

TEST_F(MainWindowTest, FolderBrowserChoosesTheOutputFolder) {
  Open(Picture("a.bmp", 50, 40));
  Find<QCheckBox>("saveBesidePictureBox")->setChecked(false);
  // A "\\" ending the folder's name is part of the name, not a separator.
  fs::create_directories(temp_.path() / "out\\");
  dialogs_.folder_answers.push_back(FromLocalPath((temp_.path() / "out\\").string()));
  Cut();
  WaitForRun();
  EXPECT_EQ(dialogs_.folder_prompts.at(0), "Укажите папку для сохранения фрагментов");
  EXPECT_TRUE(fs::exists(temp_.path() / "out\\" / "2-2.bmp"));
  EXPECT_TRUE(fs::exists(temp_.path() / "out\\" / "view_jpg.htm"));
  EXPECT_FALSE(fs::exists(temp_.path() / "out\\2-2.bmp"));

  // Sizes refused: no folder is asked for, and the last one stays.
  FakeRun();
  SetSizes("", "");
  Cut();
  EXPECT_EQ(dialogs_.warnings.size(), 1u);
  EXPECT_EQ(dialogs_.folder_prompts.size(), 1u);
  // Cancelled: the run ends silently.
  SetSizes("32", "40");
  Cut();
  EXPECT_EQ(dialogs_.folder_prompts.size(), 2u);
  EXPECT_EQ(dialogs_.folder_starts.back(), FromLocalPath((temp_.path() / "out\\").string()));
  EXPECT_TRUE(runs_.empty());
  EXPECT_TRUE(Button("cutButton")->isEnabled());
}

TEST_F(MainWindowTest, InvalidSizesWarnAndFocusTheField) {
  struct Case {
    const char* height;
    const char* width;
    const char* want_warning;  // null: the run starts
    const char* want_focus;
  } cases[] = {
      {"", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {" 5", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"5 ", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"+5", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"1.5", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"00", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"33", "40", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},
      {"x", "x", "Недопустимое значение высоты фрагмента!", "tileHeightEdit"},  // height only
      {"32", "41", "Недопустимое значение ширины фрагмента!", "tileWidthEdit"},
      {"32", "-5", "Недопустимое значение ширины фрагмента!", "tileWidthEdit"},
      {"032", "33", nullptr, nullptr},
      {"1", "40", nullptr, nullptr},
  };
  Open(Picture("a.bmp", 50, 40));
  FakeRun();
  QApplication::setActiveWindow(main_.get());
  for (const Case& c : cases) {
    dialogs_.warnings.clear();
    runs_.clear();
    Find<QCheckBox>("saveJpgBox")->setFocus();
    SetSizes(QString::fromUtf8(c.height), QString::fromUtf8(c.width));
    Cut();
    WaitForRun();
    const std::string name = std::string("height \"") + c.height + "\", width \"" + c.width + "\"";
    if (c.want_warning == nullptr) {
      EXPECT_TRUE(dialogs_.warnings.empty()) << name;
      ASSERT_EQ(runs_.size(), 1u) << name;
      EXPECT_EQ(runs_[0].tile_height, std::stoi(c.height)) << name;
      EXPECT_EQ(runs_[0].tile_width, std::stoi(c.width)) << name;
      continue;
    }
    ASSERT_EQ(dialogs_.warnings.size(), 1u) << name;
    EXPECT_EQ(dialogs_.warnings[0].caption, "Ошибка ввода") << name;
    EXPECT_EQ(dialogs_.warnings[0].text, QString::fromUtf8(c.want_warning)) << name;
    EXPECT_EQ(QApplication::focusWidget()->objectName(), c.want_focus) << name;
    EXPECT_TRUE(runs_.empty()) << name;
  }
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(MainWindowTest, ElevenNinesFailInTheConversion) {
  Open(Picture("a.bmp", 50, 40));
  FakeRun();
  SetSizes("99999999999", "40");
  Cut();
  EXPECT_TRUE(dialogs_.warnings.empty());
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "«99999999999» не является целым числом.");
  EXPECT_TRUE(runs_.empty());
}

TEST_F(MainWindowTest, FailedRunReturnsToTheLoadedStateAfterTheErrorBox) {
  Open(Picture("a.bmp", 50, 40));
  Find<QCheckBox>("saveBesidePictureBox")->setChecked(false);
  const fs::path missing = temp_.path() / "missing";
  dialogs_.folder_answers.push_back(FromLocalPath(missing.string()));
  bool running_during_box = false;
  // A folder that takes no file fails the cut before its first tile.
  dialogs_.during_error = [&] { running_during_box = !Button("cutButton")->isEnabled(); };
  Cut();
  WaitForRun();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.startsWith("Не удаётся создать файл \"" +
                                                 FromLocalPath(missing.string()) + "/1-1.bmp\". "))
      << dialogs_.errors[0].text.toStdString();
  EXPECT_TRUE(running_during_box);
  EXPECT_FALSE(Shown("progressPanel"));
  EXPECT_TRUE(Button("gridButton")->isEnabled() && Button("cutButton")->isEnabled());
}

TEST_F(MainWindowTest, ProgressPanelFollowsTheRun) {
  Open(Picture("a.bmp", 50, 40));
  Gate tiles;
  Gate pages;
  main_->setCutterForTesting([&](CutJob&, tilvex::Picture&, CutObserver* observer) {
    observer->Started(4);
    observer->TileDone(1);
    tiles.Wait();
    observer->SavingPages();
    pages.Wait();
    CutSummary summary;
    summary.tile_count = 4;
    summary.tile_files = 8;
    return summary;
  });
  Cut();
  ASSERT_TRUE(WaitUntil([&] { return Find<Gauge>("progressBar")->progress() == 1; }));
  EXPECT_TRUE(Shown("progressPanel"));
  EXPECT_EQ(Text("progressLabel"), "Идёт обработка изображения...");
  EXPECT_EQ(Find<Gauge>("progressBar")->maxValue(), 4);
  EXPECT_EQ(Find<Gauge>("progressBar")->percentDone(), 25);
  EXPECT_FALSE(Button("gridButton")->isEnabled() || Button("cutButton")->isEnabled());
  tiles.Open();
  ASSERT_TRUE(WaitUntil([&] { return Text("progressLabel") == "Идёт сохранение фрагментов..."; }));
  pages.Open();
  WaitForRun();
  EXPECT_FALSE(Shown("progressPanel"));
  EXPECT_TRUE(Shown("doneLine"));
  EXPECT_EQ(Text("doneLabel"), "a.bmp — фрагментов: 4");
}

// A finished cut says what it wrote and opens the folder and the mosaic;
// the folder browser starts beside the picture, then where the last cut
// went.
TEST_F(MainWindowTest, AFinishedCutSaysWhatItWroteAndOpensIt) {
  const fs::path picture = Picture("a.bmp", 50, 40);
  Open(picture);
  Find<QCheckBox>("saveBesidePictureBox")->setChecked(false);
  const fs::path out = temp_.path() / "out";
  fs::create_directories(out);
  const QString out_text = FromLocalPath(out.string());
  dialogs_.folder_answers.push_back(out_text);
  Cut();
  WaitForRun();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(dialogs_.folder_starts.at(0), FromLocalPath(temp_.path().string()));
  EXPECT_TRUE(Shown("doneLine"));
  EXPECT_EQ(Text("doneLabel"), "a.bmp — фрагментов: 4");
  Button("openMosaicButton")->click();
  Button("openFolderButton")->click();
  ASSERT_EQ(dialogs_.opened_pages.size(), 2u);
  EXPECT_EQ(dialogs_.opened_pages[0], QUrl::fromLocalFile(out_text + "/view_jpg.htm"));
  EXPECT_EQ(dialogs_.opened_pages[1], QUrl::fromLocalFile(out_text + "/"));
  EXPECT_TRUE(fs::exists(out / "view_jpg.htm"));

  // The line goes with the next picture; an empty picture says it wrote
  // nothing, and offers nothing to open.
  WriteFileBytes(temp_.path() / "empty.bmp", Bytes{});
  Open(temp_.path() / "empty.bmp");
  EXPECT_FALSE(Shown("doneLine"));
  dialogs_.folder_answers.push_back(out_text);
  Cut();
  WaitForRun();
  EXPECT_EQ(dialogs_.folder_starts.at(1), out_text);
  EXPECT_EQ(Text("doneLabel"), "empty.bmp — Изображение пустое: фрагменты не записаны");
  EXPECT_FALSE(Shown("openMosaicButton") || Shown("openFolderButton"));
}

TEST_F(MainWindowTest, OpeningDuringARunLeavesTheButtonsOffUntilItEnds) {
  Open(Picture("a.bmp", 50, 40));
  Gate gate;
  FakeRun(&gate);
  Cut();
  Open(Picture("b.bmp", 70, 60));
  EXPECT_EQ(Text("pictureWidthLabel"), "70");
  EXPECT_FALSE(Button("gridButton")->isEnabled() || Button("cutButton")->isEnabled());
  gate.Open();
  WaitForRun();
  EXPECT_TRUE(Button("gridButton")->isEnabled() && Button("cutButton")->isEnabled());
  EXPECT_EQ(runs_.size(), 1u);
}

// "Остановить" and Esc stop a cut: what it wrote goes, the folder is as it
// was, the panel goes and the line says so.
TEST_F(MainWindowTest, AStoppedCutLeavesTheFolderAsItWas) {
  for (const bool by_key : {false, true}) {
    const fs::path folder = temp_.path() / (by_key ? "key" : "button");
    fs::create_directories(folder);
    const fs::path picture = folder / "a.bmp";
    WriteBmp(picture, 400, 300, MakeColor(10, 200, 30));
    Open(picture);
    SetSizes("8", "8");
    const std::map<std::string, Bytes> before = FilesIn(folder);
    Gate gate;
    HeldRun(&gate);
    Cut();
    ASSERT_TRUE(WaitUntil([this] { return Shown("progressPanel"); }));
    auto* stop = Find<QPushButton>("stopButton");
    EXPECT_EQ(stop->text(), "Остановить");
    if (by_key) {
      QApplication::setActiveWindow(main_.get());
      QTest::keyClick(main_.get(), Qt::Key_Escape);
    } else {
      stop->click();
    }
    EXPECT_FALSE(stop->isEnabled()) << "asked once";
    gate.Open();
    WaitForRun();
    EXPECT_TRUE(dialogs_.errors.empty());
    EXPECT_FALSE(Shown("progressPanel"));
    EXPECT_EQ(Text("doneLabel"), "a.bmp — Остановлено. Фрагменты не записаны");
    EXPECT_FALSE(Shown("openMosaicButton") || Shown("openFolderButton"));
    EXPECT_TRUE(FilesIn(folder) == before) << (by_key ? "Esc" : "the button");
  }
}

// Closing during a cut asks first; "Нет" goes on cutting, "Да" stops the
// cut, and nothing is written once the window has gone.
TEST_F(MainWindowTest, ClosingDuringACutAsksThenStopsBeforeTheWindowGoes) {
  const fs::path folder = temp_.path() / "cut";
  fs::create_directories(folder);
  WriteBmp(folder / "a.bmp", 400, 300);
  Open(folder / "a.bmp");
  SetSizes("8", "8");
  const std::map<std::string, Bytes> before = FilesIn(folder);
  Gate gate;
  HeldRun(&gate);
  QSignalSpy program_end(main_.get(), &MainWindow::programEnd);
  Cut();
  ASSERT_TRUE(WaitUntil([this] { return Shown("progressPanel"); }));
  Find<QCheckBox>("saveJpgBox")->setChecked(false);
  dialogs_.ask_answers = {false};
  CloseMain();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].text, "Прервать разбиение?");
  EXPECT_TRUE(main_->isVisible());
  EXPECT_TRUE(main_->isCutRunning());
  EXPECT_EQ(program_end.count(), 0);

  // The job goes on while the question is answered.
  dialogs_.ask_answers = {true};
  dialogs_.during_ask = [&gate] { gate.Open(); };
  CloseMain();
  EXPECT_FALSE(main_->isVisible());
  EXPECT_FALSE(main_->isCutRunning());
  EXPECT_EQ(program_end.count(), 1);
  QSettings stored(QString::fromStdString(SettingsFile().string()), QSettings::IniFormat);
  EXPECT_EQ(stored.value("v1/SaveJPG_Checked").toString(), "False");
  EXPECT_TRUE(FilesIn(folder) == before);
  // Still so a while later: no thread of the cut writes on.
  QTest::qWait(300);
  EXPECT_TRUE(FilesIn(folder) == before);
}

// SIGTERM, SIGINT and SIGHUP end the program as closing it does, without the
// question: the cut stops, removes what it wrote, and the program ends.
TEST_F(MainWindowTest, ASignalStopsTheCutAndEndsTheProgram) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    Start();
    const fs::path folder = temp_.path() / ("signal-" + std::to_string(signal_number));
    fs::create_directories(folder);
    WriteBmp(folder / "a.bmp", 400, 300);
    Open(folder / "a.bmp");
    SetSizes("8", "8");
    const std::map<std::string, Bytes> before = FilesIn(folder);
    EndSignals end_signals;
    QObject::connect(&end_signals, &EndSignals::ending, main_.get(), &MainWindow::endOnSignal);
    QSignalSpy program_end(main_.get(), &MainWindow::programEnd);
    Gate gate;
    HeldRun(&gate);
    Cut();
    ASSERT_TRUE(WaitUntil([this] { return Shown("progressPanel"); }));
    ::raise(signal_number);
    ASSERT_TRUE(WaitUntil([this] { return !Find<QPushButton>("stopButton")->isEnabled(); }));
    EXPECT_EQ(Text("progressLabel"), "Остановка...");
    gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return program_end.count() == 1; })) << signal_number;
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_FALSE(main_->isVisible());
    EXPECT_EQ(end_signals.received(), signal_number);
    EXPECT_TRUE(FilesIn(folder) == before) << signal_number;
  }
}

// Once the files are being moved into place the cut no longer stops: the
// button greys and the panel says so.
TEST_F(MainWindowTest, TheStopIsRefusedVisiblyDuringTheCommit) {
  const fs::path folder = temp_.path() / "commit";
  fs::create_directories(folder);
  WriteBmp(folder / "a.bmp", 80, 64);
  Open(folder / "a.bmp");
  Gate gate;
  main_->setCutterForTesting([&gate](CutJob&, tilvex::Picture&, CutObserver* observer) {
    observer->Started(4);
    observer->Committing();
    gate.Wait();
    return CutSummary{};
  });
  Cut();
  ASSERT_TRUE(
      WaitUntil([this] { return Text("progressLabel").startsWith("Фрагменты переносятся"); }));
  EXPECT_EQ(Text("progressLabel"), "Фрагменты переносятся в папку, остановить уже нельзя...");
  EXPECT_FALSE(Find<QPushButton>("stopButton")->isEnabled());
  main_->stopCut();
  EXPECT_EQ(Text("progressLabel"), "Фрагменты переносятся в папку, остановить уже нельзя...");
  gate.Open();
  WaitForRun();
}

// The line after a cut tells of that cut, though another picture was opened
// meanwhile, and its buttons open that cut's folder and page.
TEST_F(MainWindowTest, TheFinishedLineBelongsToItsCut) {
  fs::create_directories(temp_.path() / "first");
  fs::create_directories(temp_.path() / "second");
  const fs::path first = temp_.path() / "first" / "a.bmp";
  WriteBmp(first, 80, 64);
  WriteBmp(temp_.path() / "second" / "b.bmp", 30, 20);
  Open(first);
  Gate gate;
  HeldRun(&gate);
  Cut();
  Open(temp_.path() / "second" / "b.bmp");
  gate.Open();
  WaitForRun();
  EXPECT_EQ(Text("doneLabel"), "a.bmp — фрагментов: 4");
  Button("openFolderButton")->click();
  Button("openMosaicButton")->click();
  const QString folder = FromLocalPath((temp_.path() / "first").string());
  EXPECT_EQ(dialogs_.opened_pages,
            (std::vector<QUrl>{QUrl::fromLocalFile(folder + "/"),
                               QUrl::fromLocalFile(folder + "/view_jpg.htm")}));
}

// "Мозаика" opens the page whose tiles were written, for every choice of
// formats; with none ticked for a still picture the cut does not start:
// a warning says why, and the boxes are shown.
TEST_F(MainWindowTest, TheMosaicIsThePageOfTheTilesWritten) {
  struct Case {
    const char* name;
    bool jpg, bmp;
    const char* want_page;  // nullptr: no mosaic
  } cases[] = {
      {"both", true, true, "view_jpg.htm"},  {"jpg", true, false, "view_jpg.htm"},
      {"bmp", false, true, "view_bmp.htm"},  {"none", false, false, nullptr},
      {"gif", false, false, "view_gif.htm"},
  };
  for (const Case& c : cases) {
    const fs::path folder = temp_.path() / c.name;
    fs::create_directories(folder);
    const bool gif = std::string(c.name) == "gif";
    const fs::path picture = folder / (gif ? "moon.gif" : "a.bmp");
    if (gif) {
      fs::copy_file(CorpusDir() / "real" / "moon_impact.gif", picture);
    } else {
      WriteBmp(picture, 90, 70);
    }
    Open(picture, gif ? 1 : 3);
    Find<QCheckBox>("saveJpgBox")->setChecked(c.jpg);
    Find<QCheckBox>("saveBmpBox")->setChecked(c.bmp);
    dialogs_.opened_pages.clear();
    Cut();
    WaitForRun();
    ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
    if (c.want_page == nullptr) {
      ASSERT_EQ(dialogs_.warnings.size(), 1u) << c.name;
      EXPECT_EQ(dialogs_.warnings[0].caption, "Ошибка ввода");
      EXPECT_EQ(dialogs_.warnings[0].text,
                QString::fromUtf8("Не выбран формат фрагментов. Отметьте «в JPG» или «в BMP»"));
      EXPECT_TRUE(Shown("saveJpgBox"));
      EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
          << "the cut wrote files";
      continue;
    }
    ASSERT_TRUE(Shown("openMosaicButton")) << c.name;
    Button("openMosaicButton")->click();
    ASSERT_EQ(dialogs_.opened_pages.size(), 1u);
    const fs::path page = LocalPath(dialogs_.opened_pages[0].toLocalFile());
    EXPECT_EQ(page, folder / c.want_page) << c.name;
    // Every tile the page shows is there.
    const Bytes bytes = ReadFileBytes(page);
    const std::string html(bytes.begin(), bytes.end());
    const std::regex source("src=\"([^\"]+)\"");
    int tiles = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), source);
         it != std::sregex_iterator(); ++it, ++tiles) {
      EXPECT_TRUE(fs::exists(folder / (*it)[1].str())) << c.name << ": " << (*it)[1].str();
    }
    EXPECT_GT(tiles, 1) << c.name;
  }
}

TEST_F(MainWindowTest, ClosingWithoutARunEndsTheProgram) {
  QSignalSpy program_end(main_.get(), &MainWindow::programEnd);
  Button("exitButton")->click();
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(program_end.count(), 1);
}

// The window grows as a desktop window does: the thumbnail takes the room,
// the groups keep theirs, the progress panel stays over the groups.
TEST_F(MainWindowTest, TheThumbnailGrowsWithTheWindow) {
  Open(Picture("wide.bmp", 800, 400));
  auto* thumbnail = Find<QLabel>("thumbnail");
  auto* groups = Find<QWidget>("tileSizeBox");
  EXPECT_EQ(thumbnail->pixmap().size(), QSize(120, 60));
  const QRect group = groups->geometry();
  for (const QSize& size : {QSize(1000, 700), QSize(349, 182)}) {
    main_->resize(size);
    QApplication::processEvents();
    const int room_width = size.width() - 219 - 10;
    EXPECT_EQ(thumbnail->width(), room_width) << size.width();
    EXPECT_EQ(thumbnail->pixmap().size(), QSize(room_width, room_width / 2)) << size.width();
    EXPECT_EQ(groups->geometry(), group);
    EXPECT_EQ(Find<QWidget>("rightToolBar")->geometry().right(), size.width() - 1);
    // The arrow keeps to the bottom edge.
    EXPECT_EQ(Find<QWidget>("showOptionsArrow")->geometry().bottom(), size.height() - 1 - 5);
  }
  // The window never becomes smaller than its controls.
  main_->resize(100, 50);
  EXPECT_EQ(main_->size(), QSize(349, 182));
}

// The folders and the recent pictures come back after a restart: the open
// dialog starts in the folder of the last picture, the recent list under
// the open button holds the last eight, newest first, the folder browser
// starts where the last cut went.
TEST_F(MainWindowTest, FoldersAndRecentPicturesComeBackAfterARestart) {
  FakeRun();
  std::vector<fs::path> pictures;
  for (int i = 0; i < 9; ++i) {
    pictures.push_back(Picture(("p" + std::to_string(i) + ".bmp").c_str(), 8, 8));
    Open(pictures.back());
  }
  Find<QCheckBox>("saveBesidePictureBox")->setChecked(false);
  const fs::path out = temp_.path() / "out";
  fs::create_directories(out);
  dialogs_.folder_answers.push_back(FromLocalPath(out.string()));
  Cut();
  WaitForRun();
  CloseMain();

  Start();
  dialogs_.file_answers.push_back(std::nullopt);
  Button("openButton")->click();
  EXPECT_EQ(dialogs_.file_requests.back().initial_folder, FromLocalPath(temp_.path().string()));
  EXPECT_EQ(dialogs_.file_requests.back().type_position, 6);
  QMenu* recent = Button("openButton")->menu();
  emit recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 8);
  EXPECT_EQ(recent->actions().front()->text(), "&1 p8.bmp");
  EXPECT_EQ(recent->actions().back()->text(), "&8 p1.bmp");
  recent->actions()[2]->trigger();
  EXPECT_EQ(Text("pictureWidthLabel"), "8");
  EXPECT_EQ(main_->lastChosenFile(), FromLocalPath(pictures[6].string()));
  // Opened again, it heads the list.
  emit recent->aboutToShow();
  EXPECT_EQ(recent->actions().front()->text(), "&1 p6.bmp");
  // A picture since removed is not offered.
  fs::remove(pictures[8]);
  emit recent->aboutToShow();
  EXPECT_EQ(recent->actions().size(), 7);

  Find<QCheckBox>("saveBesidePictureBox")->setChecked(false);
  dialogs_.folder_answers.push_back(std::nullopt);
  Cut();
  EXPECT_EQ(dialogs_.folder_starts.back(), FromLocalPath(out.string()));
}

TEST_F(MainWindowTest, OptionsExpandAndCollapse) {
  main_->showOptions();
  EXPECT_EQ(main_->height(), main_->baseHeight() + 72);
  EXPECT_TRUE(Shown("saveOptionsBox"));
  EXPECT_FALSE(Shown("showOptionsArrow"));
  EXPECT_EQ(Find<QGroupBox>("saveOptionsBox")->title(), "Сохранять фрагменты");
  main_->hideOptions();
  EXPECT_EQ(main_->height(), main_->baseHeight());
  EXPECT_FALSE(Shown("saveOptionsBox"));
  EXPECT_TRUE(Shown("showOptionsArrow"));
}

}  // namespace
}  // namespace tilvex::testing
