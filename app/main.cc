// tilvex: the desktop program. Fills the picture-format table, creates the
// main window, the About window and the preview window in this order, and
// runs the event loop until the main window has closed and no run is
// writing any more.
#include <QApplication>

#include "app/dialogs.h"
#include "app/icons.h"
#include "app/tilvex_about.h"
#include "app/tilvex_main.h"
#include "app/tilvex_preview.h"
#include "tiling/register_formats.h"

int main(int argc, char** argv) {
  tilvex::RegisterAllPictureFormats();
  QApplication app(argc, argv);
  app.setWindowIcon(tilvex::ApplicationIcon());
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
  return app.exec();
}
