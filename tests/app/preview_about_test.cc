// The grid preview, the About window and the web help.
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/web_help.h"
#include "app/widgets.h"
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
    return preview_->findChild<QLabel*>("Image1")->pixmap().toImage().convertToFormat(
        QImage::Format_RGB32);
  }
  void ShowPreview(const QString& height, const QString& width) {
    Find<QLineEdit>("Edit_H")->setText(height);
    Find<QLineEdit>("Edit_W")->setText(width);
    preview_->hide();
    main_->findChild<QToolButton*>("ToolButton1")->click();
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
  EXPECT_EQ(dialogs_.modal_windows, std::vector<QString>{"FormPreview"});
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

  auto* colours = preview_->findChild<QComboBox*>("ColorComboBox1");
  ASSERT_EQ(colours->count(), 20);
  colours->setCurrentIndex(17);  // sky blue: the change redraws
  EXPECT_EQ(Shown().pixel(5, 32), qRgb(166, 202, 240));
  // The window is kept, and the colour with it.
  ShowPreview("32", "40");
  EXPECT_EQ(colours->currentIndex(), 17);
  EXPECT_EQ(Shown().pixel(5, 32), qRgb(166, 202, 240));
}

TEST_F(PreviewTest, ConvertsTheFieldsWithoutTheCutsChecks) {
  struct Case {
    const char* height;
    const char* width;
    std::vector<int> want_rows;
    std::vector<int> want_columns;
  } cases[] = {
      {"$C8", "  +300", {200, 400}, {300, 600}},  // hexadecimal, spaces and sign
      {"100", "0x190", {100, 200, 300, 400}, {400}},
      {"-5", "1000", {}, {}},  // negative: no lines; larger than the picture: none shown
  };
  for (const Case& c : cases) {
    ShowPreview(c.height, c.width);
    EXPECT_EQ(LineRows(Shown()), c.want_rows) << c.height;
    EXPECT_EQ(LineColumns(Shown()), c.want_columns) << c.width;
  }
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(dialogs_.warnings.empty());
}

TEST_F(PreviewTest, FieldErrorsKeepThePreviousPicture) {
  struct Case {
    const char* height;
    const char* width;
    const char* want;
  } cases[] = {
      {"abc", "40", "'abc' is not a valid integer value."},
      {"", "40", "'' is not a valid integer value."},
      {"0", "40", "Division by zero."},
      {"abc", "0", "'abc' is not a valid integer value."},  // the height comes first
      {"0", "abc", "Division by zero."},
      {"32", "0", "Division by zero."},
  };
  ShowPreview("32", "40");
  const qint64 good = preview_->findChild<QLabel*>("Image1")->pixmap().cacheKey();
  for (const Case& c : cases) {
    dialogs_.errors.clear();
    ShowPreview(c.height, c.width);
    ASSERT_EQ(dialogs_.errors.size(), 1u) << c.height << ", " << c.width;
    EXPECT_EQ(dialogs_.errors[0].text, QString::fromUtf8(c.want));
    EXPECT_EQ(preview_->findChild<QLabel*>("Image1")->pixmap().cacheKey(), good);
    EXPECT_TRUE(preview_->isVisible());
  }
}

// A field error after another picture was opened leaves the view empty,
// never showing the picture that is no longer loaded.
TEST_F(PreviewTest, AFieldErrorNeverShowsAPictureNoLongerLoaded) {
  ShowPreview("32", "40");
  ASSERT_FALSE(preview_->findChild<QLabel*>("Image1")->pixmap().isNull());
  WriteBmp(temp_.path() / "red.bmp", 20, 10, MakeColor(255, 0, 0));
  Open(temp_.path() / "red.bmp");
  ShowPreview("abc", "40");
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(preview_->findChild<QLabel*>("Image1")->pixmap().isNull());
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

TEST_F(WebHelpFixture, HelpPromptNoWritesNothingYesOpensThePage) {
  auto* help = main_->findChild<QToolButton*>("ToolButton19");
  dialogs_.ask_answers = {false};
  help->click();
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].caption, "Спрака");
  EXPECT_EQ(dialogs_.questions[0].text,
            "Справка доступна на интернет сайте программы.\rОткрыть справку?");
  EXPECT_FALSE(fs::exists(Shortcut()));
  EXPECT_TRUE(dialogs_.opened_pages.empty());

  dialogs_.ask_answers = {true};
  help->click();  // the About window has never been shown
  EXPECT_TRUE(dialogs_.modal_windows.empty());
  ASSERT_TRUE(fs::exists(Shortcut()));
  const Bytes bytes = ReadFileBytes(Shortcut());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), InternetShortcutText(kProductPageAddress));
  EXPECT_EQ(dialogs_.opened_pages, std::vector<QUrl>{QUrl(kProductPageAddress)});
}

TEST_F(WebHelpFixture, UnwritableShortcutIsReportedAndOpensNothing) {
  qputenv("TMPDIR", QByteArray::fromStdString((temp_.path() / "gone").string()));
  dialogs_.ask_answers = {true};
  main_->findChild<QToolButton*>("ToolButton19")->click();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.startsWith(
      "Cannot create file \"" + QString::fromStdString((temp_.path() / "gone").string()) +
      "/ostrand.url\". "));
  EXPECT_TRUE(dialogs_.opened_pages.empty());
}

TEST_F(WebHelpFixture, AboutWindowLinkAndClose) {
  main_->findChild<QToolButton*>("ToolButton19")->menu()->actions().at(0)->trigger();
  EXPECT_EQ(dialogs_.modal_windows, std::vector<QString>{"FormAbout"});
  EXPECT_EQ(about_->windowTitle(), "О программе");
  EXPECT_EQ(about_->size(), QSize(321, 154));
  EXPECT_TRUE(about_->isVisible());

  auto* link = about_->findChild<LinkLabel*>("LinkLabel1");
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
  about_->findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_FALSE(about_->isVisible());
  EXPECT_EQ(about_->result(), QDialog::Accepted);
}

}  // namespace
}  // namespace tilvex::testing
