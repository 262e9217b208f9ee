// tilvex: the desktop program. Fills the picture-format table, creates the
// main window, the About window and the preview window in this order, and
// runs the event loop until the main window has closed.
//
//   tilvex [PICTURE]    opens PICTURE at start
//   tilvex --help | --version
#include <QApplication>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/window/about_window.h"
#include "app/window/command_line.h"
#include "app/window/dialogs.h"
#include "app/window/end_signals.h"
#include "app/window/icons.h"
#include "app/window/main_window.h"
#include "app/window/no_display.h"
#include "app/window/preview_window.h"
#include "app/window/translation.h"
#include "tiling/register_formats.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they work without a display: Qt
  // ends a program that cannot reach one before it reads any option.
  const tilvex::CommandLine command_line =
      tilvex::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  switch (command_line.action) {
    case tilvex::CommandLine::Action::kHelp:
      std::fputs(tilvex::kTilvexUsage, stdout);
      return 0;
    case tilvex::CommandLine::Action::kVersion:
      std::puts("tilvex " TILVEX_VERSION);
      return 0;
    case tilvex::CommandLine::Action::kUsageError:
      std::fprintf(stderr, "tilvex: %s\n%s", command_line.error.c_str(), tilvex::kTilvexUsage);
      return 2;
    case tilvex::CommandLine::Action::kRun:
      break;
  }

  tilvex::RegisterAllPictureFormats();
  // Qt ends a program that cannot reach a display with an abort; it is
  // told so in words, with the status of a program that cannot run as
  // asked.
  qInstallMessageHandler(tilvex::EndWithoutDisplay);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  // Qt has taken its own options (-platform and the like); what is left is
  // the picture, in the encoding Qt reads file names in.
  QStringList arguments = QApplication::arguments().mid(1);
  arguments.removeIf([](const QString& argument) { return argument.startsWith(QChar('-')); });
  app.setWindowIcon(tilvex::ApplicationIcon());
  tilvex::InstallRussianTranslation(app);
  // The main window decides when the program ends: once it has closed and
  // stopped any cut in progress.
  app.setQuitOnLastWindowClosed(false);

  tilvex::SystemDialogs dialogs;
  tilvex::MainWindow form_main(dialogs);
  auto* form_about = new tilvex::AboutWindow(dialogs, &form_main);
  auto* form_preview = new tilvex::PreviewWindow(dialogs, form_main, &form_main);
  form_main.setSecondaryWindows(form_about, form_preview);
  QObject::connect(&form_main, &tilvex::MainWindow::programEnd, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  // A file size limit fails a tile's write (EFBIG) instead of ending the
  // program mid-cut.
  std::signal(SIGXFSZ, SIG_IGN);
  tilvex::EndSignals end_signals;
  QObject::connect(&end_signals, &tilvex::EndSignals::ending, &form_main,
                   &tilvex::MainWindow::endOnSignal);
  form_main.show();
  if (!arguments.isEmpty()) form_main.openPicture(arguments.front());
  const int status = app.exec();
  // Ended by a signal: the status says which, as the shell's would.
  return end_signals.received() != 0 ? 128 + end_signals.received() : status;
}
