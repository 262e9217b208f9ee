// tilvex: the desktop program. Fills the picture-format table, creates the
// main window, the About window and the preview window in this order, and
// runs the event loop until the main window has closed and no run is
// writing any more.
//
//   tilvex [PICTURE]    opens PICTURE at start
//   tilvex --help | --version
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/icons.h"
#include "app/tilvex_about.h"
#include "app/tilvex_main.h"
#include "app/tilvex_preview.h"
#include "app/translation.h"
#include "tiling/register_formats.h"

namespace {

constexpr char kUsage[] =
    "Usage: tilvex [PICTURE]\n"
    "Cuts a picture into tiles and mosaic pages; opens PICTURE at start.\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("tilvex " TILVEX_VERSION);
      return 0;
    }
  }

  tilvex::RegisterAllPictureFormats();
  QApplication app(argc, argv);
  // Qt has taken its own options (-platform and the like); the rest is ours.
  const QStringList arguments = QApplication::arguments().mid(1);
  for (const QString& argument : arguments) {
    if (argument.startsWith(QChar('-'))) {
      std::fprintf(stderr, "tilvex: unknown option: %s\n%s", argument.toLocal8Bit().constData(),
                   kUsage);
      return 2;
    }
  }
  if (arguments.size() > 1) {
    std::fprintf(stderr, "tilvex: give at most one picture\n%s", kUsage);
    return 2;
  }
  app.setWindowIcon(tilvex::ApplicationIcon());
  tilvex::InstallRussianTranslation(app);
  // The main window decides when the program ends: a run still writing
  // tiles after the window closed is allowed to finish.
  app.setQuitOnLastWindowClosed(false);

  tilvex::SystemDialogs dialogs;
  tilvex::TFormMain form_main(dialogs);
  auto* form_about = new tilvex::TFormAbout(dialogs, &form_main);
  auto* form_preview = new tilvex::TFormPreview(dialogs, form_main, &form_main);
  form_main.SetSecondaryWindows(form_about, form_preview);
  QObject::connect(&form_main, &tilvex::TFormMain::ProgramEnd, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form_main.show();
  if (!arguments.isEmpty()) form_main.OpenPicture(arguments.front());
  return app.exec();
}
