// The settings that survive a restart: window placement, the options'
// visibility and the three save options, in the user's INI file, group v1.
#include <QCheckBox>
#include <QGroupBox>
#include <QScreen>
#include <QSettings>
#include <fstream>

#include "app/window/error_box.h"
#include "app/window/settings_store.h"
#include "gtest/gtest.h"
#include "tests/app/gui_fixture.h"

namespace tilvex::testing {
namespace {

class SettingsTest : public ProgramFixture {
 protected:
  std::unique_ptr<QSettings> File() const {
    return std::make_unique<QSettings>(QString::fromStdString(SettingsFile().string()),
                                       QSettings::IniFormat);
  }
  QString Stored(const QString& name) const { return File()->value("v1/" + name).toString(); }
  void Store(const QString& name, const QString& text) { File()->setValue("v1/" + name, text); }
  // Writes the file by hand, as a user editing it would.
  void WriteRaw(const std::string& text) {
    std::filesystem::create_directories(SettingsFile().parent_path());
    std::ofstream(SettingsFile()) << text;
  }
  bool Checked(const char* name) const { return Find<QCheckBox>(name)->isChecked(); }
  bool OptionsShown() const { return !Find<QGroupBox>("saveOptionsBox")->isHidden(); }
  const QString suffix_ = FormSettingsStore::ScreenSuffix();
};

TEST_F(SettingsTest, FirstStartThenCloseWritesEveryValue) {
  Start();
  EXPECT_EQ(main_->pos(), QPoint(0, 0));
  EXPECT_EQ(main_->size(), QSize(349, 182));
  EXPECT_FALSE(OptionsShown());
  EXPECT_TRUE(Checked("saveJpgBox") && Checked("saveBmpBox") && Checked("saveBesidePictureBox"));
  // The stored rectangle is the outer one, frame included.
  const QRect outer = main_->frameGeometry();
  const QString norm_pos = QStringLiteral("0,0,%1,%2").arg(outer.width()).arg(outer.height());
  CloseMain();
  EXPECT_TRUE(dialogs_.errors.empty());
  const std::pair<QString, QString> want[] = {
      {"FormVersion", "0"},
      {"Flags", "0"},
      {"ShowCmd", "1"},
      {"PixelsPerInch", QString::number(FormSettingsStore::ScreenPixelsPerInch())},
      {"MinMaxPos" + suffix_, "-1,-1,0,0"},
      {"MinMaxPos", "-1,-1,0,0"},
      {"NormPos" + suffix_, norm_pos},
      {"NormPos", norm_pos},
      {"Visible", "0"},
      {"ShowMore_Visible", "True"},
      {"SaveBMP_Checked", "True"},
      {"SaveJPG_Checked", "True"},
      {"SaveUseImageDir_Checked", "True"},
  };
  for (const auto& [name, text] : want) EXPECT_EQ(Stored(name), text) << name.toStdString();
}

TEST_F(SettingsTest, PlaceSizeOptionsAndBoxesComeBack) {
  Start();
  main_->showOptions();
  Find<QCheckBox>("saveBmpBox")->setChecked(false);
  main_->move(100, 50);
  main_->resize(400, main_->height());
  const QRect outer = main_->frameGeometry();
  CloseMain();
  EXPECT_EQ(Stored("SaveBMP_Checked"), "False");
  EXPECT_EQ(Stored("ShowMore_Visible"), "False");

  Start();
  EXPECT_EQ(main_->frameGeometry(), outer);
  EXPECT_EQ(main_->size(), QSize(400, 182 + 72));
  EXPECT_TRUE(OptionsShown());
  EXPECT_FALSE(Checked("saveBmpBox"));
  EXPECT_TRUE(Checked("saveJpgBox"));
}

TEST_F(SettingsTest, TrueAndFalseInAnyCaseOnly) {
  const std::pair<QString, bool> cases[] = {
      {"False", false}, {"false", false}, {"FALSE", false}, {"  fAlSe ", false},
      {"0", true},      {"no", true},     {"", true},
  };
  for (const auto& [text, want] : cases) {
    Store("SaveBMP_Checked", text);
    Start();
    EXPECT_EQ(Checked("saveBmpBox"), want) << "have \"" << text.toStdString() << "\"";
  }
}

TEST_F(SettingsTest, OtherPixelsPerInchIgnoresThePlaceOnly) {
  Store("NormPos", "100,50,500,300");
  Store("PixelsPerInch", QString::number(FormSettingsStore::ScreenPixelsPerInch() + 24));
  Store("SaveJPG_Checked", "False");
  Store("ShowMore_Visible", "False");
  Start();
  EXPECT_EQ(main_->pos(), QPoint(0, 0));
  EXPECT_FALSE(Checked("saveJpgBox"));
  EXPECT_TRUE(OptionsShown());
}

TEST_F(SettingsTest, OtherScreenSizeFallsBackToThePlainValue) {
  Store("NormPos(1x1)", "200,100,600,400");
  Store("NormPos", "10,20,369,222");
  Start();
  EXPECT_EQ(main_->frameGeometry(), QRect(10, 20, 359, 202));
  CloseMain();
  EXPECT_EQ(Stored("NormPos(1x1)"), "200,100,600,400");  // left as it was
  EXPECT_EQ(Stored("NormPos" + suffix_), "10,20,369,222");
}

TEST_F(SettingsTest, TwoNumbersMoveTheTopLeftCornerOnly) {
  Store("NormPos", "10,20");
  Start();
  // The right and bottom edges would stay where the window was made (349,
  // 182), but the window is never smaller than its controls need.
  const QSize frame = main_->frameGeometry().size() - main_->size();
  EXPECT_EQ(main_->frameGeometry(), QRect(QPoint(10, 20), main_->minimumSize() + frame));
  Store("NormPos", "10,20,369,222");
  Start();
  EXPECT_EQ(main_->frameGeometry(), QRect(10, 20, 359, 202));
}

TEST_F(SettingsTest, NegativeFormVersionRestoresNothing) {
  Store("FormVersion", "-1");
  Store("NormPos", "100,50,500,300");
  Store("SaveBMP_Checked", "False");
  Start();
  EXPECT_EQ(main_->pos(), QPoint(0, 0));
  EXPECT_TRUE(Checked("saveBmpBox"));
  CloseMain();
  EXPECT_EQ(Stored("FormVersion"), "0");
}

TEST_F(SettingsTest, ValueOfAnotherTypeStopsTheRestoreWithTheErrorBox) {
  WriteRaw("[v1]\nNormPos=@Rect(1 2 3 4)\nSaveBMP_Checked=False\n");
  Start();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].caption, ErrorCaption());
  EXPECT_EQ(dialogs_.errors[0].text, "Неверный тип данных параметра «NormPos» в файле настроек.");
  EXPECT_TRUE(Checked("saveBmpBox"));
  EXPECT_EQ(main_->pos(), QPoint(0, 0));
}

// A save that fails is reported, and the window closes all the same: a
// program that cannot be left is worse than a lost placement.
TEST_F(SettingsTest, SaveFailureIsReportedThenTheWindowCloses) {
  Start();
  // The settings folder would have to be made inside a plain file.
  WriteFileBytes(temp_.path() / "blocker", Bytes{'x'});
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString((temp_.path() / "blocker" / "config").string()));
  CloseMain();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, "Не удаётся создать раздел v1 в файле настроек.");
  EXPECT_FALSE(main_->isVisible());
}

// A file Qt cannot parse is replaced by the save without a false error.
TEST_F(SettingsTest, AnUnreadableFileIsSavedOverWithoutAnError) {
  const std::pair<const char*, std::string> cases[] = {
      {"unbalanced quote", "abc\"1\n"},
      {"random bytes", std::string("\x8f\x01[\xff\"=\x00\x9c\n=\"\\", 13)},
  };
  for (const auto& [name, text] : cases) {
    WriteRaw(text);
    Start();
    Find<QCheckBox>("saveBmpBox")->setChecked(false);
    dialogs_.errors.clear();
    CloseMain();
    EXPECT_TRUE(dialogs_.errors.empty())
        << name << ": have \"" << dialogs_.errors[0].text.toStdString() << "\"";
    EXPECT_FALSE(main_->isVisible()) << name;
    EXPECT_EQ(Stored("SaveBMP_Checked"), "False") << name;
    EXPECT_EQ(Stored("FormVersion"), "0") << name;
  }
}

// A stored place off every screen, or a size no screen holds, is brought
// back where the user can reach the window.
TEST_F(SettingsTest, PlacementIsKeptOnTheScreen) {
  Start();
  const QRect area = main_->screen()->availableGeometry();
  const QSize minimum = main_->minimumSize() + (main_->frameGeometry().size() - main_->size());
  struct Case {
    const char* norm_pos;
    QRect want;
  } cases[] = {
      {"100,100,101,-5000", QRect(QPoint(100, 100), minimum)},
      {"-5000,-5000,-4000,-4000", QRect(area.topLeft(), QSize(1000, 1000).boundedTo(area.size()))},
      {"5000,5000,5449,5282", QRect(area.bottomRight() - QPoint(448, 281), QSize(449, 282))},
      {"0,0,100000,100000", area},
      {"-2147483648,-2147483648,2147483647,2147483647", area},
      {"10,20,369,222", QRect(10, 20, 359, 202)},
  };
  for (const Case& c : cases) {
    Store("NormPos", c.norm_pos);
    Start();
    EXPECT_EQ(main_->frameGeometry(), c.want) << "NormPos=" << c.norm_pos;
    EXPECT_TRUE(main_->isVisible()) << c.norm_pos;
  }
}

}  // namespace
}  // namespace tilvex::testing
