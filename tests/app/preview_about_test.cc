// The grid preview, the About window and the web help.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include "app/window/web_help.h"
#include "app/window/widgets.h"
#include "gtest/gtest.h"
#include "tests/app/gui_fixture.h"

namespace tilvex::testing {
namespace {

namespace fs = std::filesystem;

class PreviewTest : public ProgramFixture {
 protected:
  PreviewTest() {
    Start();
    // 640 x 480 fills the view exactly, so its pixels are the raster's.
    WriteBmp(temp_.path() / "white.bmp", 640, 480);
    Open(temp_.path() / "white.bmp");
  }
  QImage Shown() const {
    return preview_->findChild<QLabel*>("previewView")
        ->pixmap()
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  void ShowPreview(const QString& height, const QString& width) {
    Find<QLineEdit>("tileHeightEdit")->setText(height);
    Find<QLineEdit>("tileWidthEdit")->setText(width);
    preview_->hide();
    main_->findChild<QToolButton*>("gridButton")->click();
  }
  // The rows (or columns) of the picture that hold a grid line.
  std::vector<int> LineRows(const QImage& image) const {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(image.width() - 1, y) != qRgb(255, 255, 255)) rows.push_back(y);
    }
    return rows;
  }
  std::vector<int> LineColumns(const QImage& image) const {
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, image.height() - 1) != qRgb(255, 255, 255)) columns.push_back(x);
    }
    return columns;
  }
};

TEST_F(PreviewTest, DrawsTheGridInTheChosenColour) {
  ShowPreview("32", "40");
  EXPECT_EQ(dialogs_.modal_windows, std::vector<QString>{"previewWindow"});
  EXPECT_EQ(preview_->windowTitle(), "Предосмотр");
  EXPECT_EQ(preview_->size(), QSize(657, 557));
  QImage image = Shown();
  ASSERT_EQ(image.size(), QSize(640, 480));
  std::vector<int> want_rows;
  for (int y = 32; y < 480; y += 32) want_rows.push_back(y);
  std::vector<int> want_columns;
  for (int x = 40; x < 640; x += 40) want_columns.push_back(x);
  EXPECT_EQ(LineRows(image), want_rows);
  EXPECT_EQ(LineColumns(image), want_columns);
  EXPECT_EQ(image.pixel(5, 32), qRgb(0, 0, 0));

  auto* colours = preview_->findChild<QComboBox*>("gridColorCombo");
  ASSERT_EQ(colours->count(), 20);
  colours->setCurrentIndex(17);  // sky blue: the change redraws
  EXPECT_EQ(Shown().pixel(5, 32), qRgb(166, 202, 240));
  // The window is kept, and the colour with it.
  ShowPreview("32", "40");
  EXPECT_EQ(colours->currentIndex(), 17);
  EXPECT_EQ(Shown().pixel(5, 32), qRgb(166, 202, 240));
}

// The preview grows with its window and zooms: fitted, at the picture's
// own size, by the wheel; the size it was given comes back the next time,
// after a restart too.
TEST_F(PreviewTest, GrowsZoomsAndKeepsItsSize) {
  ShowPreview("32", "40");
  auto* view = preview_->findChild<QLabel*>("previewView");
  preview_->resize(700, 560);
  QApplication::processEvents();
  EXPECT_EQ(view->pixmap().size(), QSize(644, 483));  // 683 x 483 of room, 4:3
  EXPECT_EQ(LineRows(Shown()).size(), 480u / 32 - 1);
  preview_->findChild<QToolButton*>("actualSizeButton")->click();
  EXPECT_EQ(view->pixmap().size(), QSize(640, 480));
  EXPECT_EQ(preview_->drawnScale(), 1.0);
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(preview_->findChild<QScrollArea*>()->viewport(), &wheel);
  EXPECT_EQ(view->pixmap().size(), QSize(800, 600));
  preview_->findChild<QToolButton*>("fitButton")->click();
  EXPECT_TRUE(preview_->fitted());
  EXPECT_EQ(view->pixmap().size(), QSize(644, 483));

  preview_->hide();
  ShowPreview("32", "40");
  EXPECT_EQ(preview_->size(), QSize(700, 560));
  preview_->hide();
  CloseMain();
  Start();
  Open(temp_.path() / "white.bmp");
  ShowPreview("32", "40");
  EXPECT_EQ(preview_->size(), QSize(700, 560));
}

// "Сетка" checks the fields as "Разбить" does, with the same warnings; the
// grid it shows is the cut's.
TEST_F(PreviewTest, ChecksTheSizesAsTheCutDoes) {
  struct Case {
    const char* height;
    const char* width;
    const char* want_warning;  // nullptr: the preview shows
    std::vector<int> want_rows;
    std::vector<int> want_columns;
  } cases[] = {
      {"100", "1", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"12", "7", nullptr, {}, {}},  // lines counted below
      {"32",
       "40",
       nullptr,
       {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {40, 80, 120, 160, 200, 240, 280, 320, 360, 400, 440, 480, 520, 560, 600}},
      {"0", "40", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"abc", "0", "Недопустимое значение высоты фрагмента!", {}, {}},  // the height first
      {"", "40", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"-5", "40", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"$C8", "40", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"33", "40", "Недопустимое значение высоты фрагмента!", {}, {}},
      {"32", "41", "Недопустимое значение ширины фрагмента!", {}, {}},
      {"32", " 40", "Недопустимое значение ширины фрагмента!", {}, {}},
      {"32", "0x10", "Недопустимое значение ширины фрагмента!", {}, {}},
  };
  for (const Case& c : cases) {
    dialogs_.warnings.clear();
    dialogs_.modal_windows.clear();
    ShowPreview(c.height, c.width);
    if (c.want_warning == nullptr) {
      EXPECT_TRUE(dialogs_.warnings.empty()) << c.height << ", " << c.width;
      EXPECT_EQ(dialogs_.modal_windows, std::vector<QString>{"previewWindow"});
      if (!c.want_rows.empty()) {
        EXPECT_EQ(LineRows(Shown()), c.want_rows);
        EXPECT_EQ(LineColumns(Shown()), c.want_columns);
      } else {
        EXPECT_EQ(LineRows(Shown()).size(), 480u / 12 - 1);
        EXPECT_EQ(LineColumns(Shown()).size(), 640u / 7);
      }
      continue;
    }
    ASSERT_EQ(dialogs_.warnings.size(), 1u) << c.height << ", " << c.width;
    EXPECT_EQ(dialogs_.warnings[0].caption, "Ошибка ввода");
    EXPECT_EQ(dialogs_.warnings[0].text, QString::fromUtf8(c.want_warning));
    EXPECT_TRUE(dialogs_.modal_windows.empty());
    EXPECT_FALSE(preview_->isVisible());
    // "Разбить" says the same of the same fields.
    main_->findChild<QToolButton*>("cutButton")->click();
    ASSERT_EQ(dialogs_.warnings.size(), 2u);
    EXPECT_EQ(dialogs_.warnings[1].text, dialogs_.warnings[0].text);
  }
  EXPECT_TRUE(dialogs_.errors.empty());
}

// A wrong field after another picture was opened shows no preview at all;
// the next one shows the picture now loaded.
TEST_F(PreviewTest, AWrongFieldNeverShowsAPictureNoLongerLoaded) {
  ShowPreview("32", "40");
  ASSERT_FALSE(preview_->findChild<QLabel*>("previewView")->pixmap().isNull());
  WriteBmp(temp_.path() / "red.bmp", 64, 48, MakeColor(255, 0, 0));
  Open(temp_.path() / "red.bmp");
  EXPECT_TRUE(preview_->findChild<QLabel*>("previewView")->pixmap().isNull());
  ShowPreview("abc", "40");
  ASSERT_EQ(dialogs_.warnings.size(), 1u);
  EXPECT_FALSE(preview_->isVisible());
  EXPECT_EQ(main_->focusWidget(), Find<QLineEdit>("tileHeightEdit"));
  ShowPreview("32", "40");
  EXPECT_EQ(Shown().pixel(5, 5), qRgb(255, 0, 0));
}

class WebHelpFixture : public ProgramFixture {
 protected:
  WebHelpFixture()
      : had_tmpdir_(qEnvironmentVariableIsSet("TMPDIR")), old_tmpdir_(qgetenv("TMPDIR")) {
    fs::create_directories(temp_.path() / "tmp");
    qputenv("TMPDIR", QByteArray::fromStdString((temp_.path() / "tmp").string()));
    Start();
  }
  ~WebHelpFixture() override {
    if (had_tmpdir_) {
      qputenv("TMPDIR", old_tmpdir_);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  fs::path Shortcut() const { return temp_.path() / "tmp" / "ostrand.url"; }
  bool had_tmpdir_;
  QByteArray old_tmpdir_;
};

// "Справка" opens the help page installed beside the program (the tests lie
// beside a copy of it as the program does), never the web page.
TEST_F(WebHelpFixture, HelpPromptOpensTheInstalledPage) {
  auto* help = main_->findChild<QToolButton*>("helpButton");
  dialogs_.ask_answers = {false};
  help->click();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].caption, "Справка");
  EXPECT_EQ(dialogs_.questions[0].text,
            "Справка установлена на этом компьютере вместе с программой.\rОткрыть справку?");
  EXPECT_TRUE(dialogs_.opened_pages.empty());

  dialogs_.ask_answers = {true};
  help->click();
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  ASSERT_EQ(dialogs_.opened_pages.size(), 1u);
  const QUrl page = dialogs_.opened_pages[0];
  ASSERT_TRUE(page.isLocalFile());
  EXPECT_TRUE(page.toLocalFile().endsWith("/share/tilvex/help.html"));
  const Bytes html = ReadFileBytes(page.toLocalFile().toStdString());
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(html.data()), html.size());
  for (const char* topic : {"Открыть", "Разбить", "Мозаика", "tilvex-cut", "Tilvex.ini"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
  }
  EXPECT_FALSE(fs::exists(Shortcut()));
}

// A help page that is not there is said so, with where it should be,
// before any prompt offers it.
TEST_F(WebHelpFixture, AMissingHelpPageIsToldBeforeThePrompt) {
  const fs::path page = temp_.path() / "share" / "tilvex" / "help.html";
  main_->setHelpPage(QString::fromStdString(page.string()));
  main_->findChild<QToolButton*>("helpButton")->click();
  EXPECT_TRUE(dialogs_.questions.empty());
  ASSERT_EQ(dialogs_.warnings.size(), 1u);
  EXPECT_EQ(dialogs_.warnings[0].caption, "Справка");
  EXPECT_EQ(dialogs_.warnings[0].text, "Справка не найдена: её страница должна лежать в файле «" +
                                           QString::fromStdString(page.string()) +
                                           "». Установите программу заново.");
  EXPECT_TRUE(dialogs_.opened_pages.empty());
}

TEST_F(WebHelpFixture, UnwritableShortcutIsReportedAndOpensNothing) {
  qputenv("TMPDIR", QByteArray::fromStdString((temp_.path() / "gone").string()));
  auto* link = about_->findChild<LinkLabel*>("webLink");
  about_->show();
  QTest::mouseClick(link, Qt::LeftButton);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "Не удаётся создать файл \"" +
                                         QString::fromStdString((temp_.path() / "gone").string()) +
                                         "/ostrand.url\". Нет такого файла или папки.");
  EXPECT_TRUE(dialogs_.opened_pages.empty());
}

// "О программе..." is reached from the keyboard: F4 or Alt+Down on the
// help button opens its menu.
TEST_F(WebHelpFixture, TheHelpMenuOpensFromTheKeyboard) {
  auto* help = main_->findChild<QToolButton*>("helpButton");
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
    QMenu* menu = help->menu();
    bool shown = false;
    // The menu runs its own loop while open; it is looked at and closed there.
    QTimer::singleShot(0, menu, [menu, &shown] {
      shown = menu->isVisible();
      menu->close();
    });
    QTest::keyClick(help, key, modifiers);
    EXPECT_TRUE(shown) << key;
  }
}

TEST_F(WebHelpFixture, AboutWindowLinkAndClose) {
  main_->findChild<QToolButton*>("helpButton")->menu()->actions().at(0)->trigger();
  EXPECT_EQ(dialogs_.modal_windows, std::vector<QString>{"aboutWindow"});
  EXPECT_EQ(about_->windowTitle(), "О программе");
  EXPECT_EQ(about_->size(), QSize(321, 154));
  // One version, the project's, as --version prints it.
  EXPECT_EQ(about_->findChild<ShadowLabel*>("versionLabel")->text(), "версия " TILVEX_VERSION);
  EXPECT_TRUE(about_->isVisible());

  auto* link = about_->findChild<LinkLabel*>("webLink");
  ASSERT_NE(link, nullptr);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(link, &enter);
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->textColor(), QColor(0, 0, 255));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  EXPECT_FALSE(link->font().underline());
  EXPECT_EQ(link->textColor(), QColor(0, 0, 0));

  // Twice: the same file is written again and the page opened twice.
  QTest::mouseClick(link, Qt::LeftButton);
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(dialogs_.opened_pages.size(), 2u);
  EXPECT_TRUE(fs::exists(Shortcut()));

  QTest::keyClick(about_, Qt::Key_Escape);
  EXPECT_FALSE(about_->isVisible());
  about_->show();
  about_->findChild<QPushButton*>("closeButton")->click();
  EXPECT_FALSE(about_->isVisible());
  EXPECT_EQ(about_->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace tilvex::testing
