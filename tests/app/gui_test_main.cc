// The tests of the windows need one QApplication for the whole process; they
// run on Qt's offscreen platform unless another is asked for.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/window/translation.h"
#include "gtest/gtest.h"
#include "tiling/register_formats.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  tilvex::RegisterAllPictureFormats();
  QApplication app(argc, argv);
  // As the program does: Qt's own texts in Russian.
  tilvex::InstallRussianTranslation(app);
  // Never the user's own settings file.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  return RUN_ALL_TESTS();
}
