// tilvex-screenshots OUTPUT_FOLDER PICTURE: opens PICTURE in the windows of
// the desktop program and saves them as PNG files for the documentation:
// main.png, main-large.png (the window grown as a maximised one is),
// main-options.png, main-running.png, main-done.png, preview.png,
// preview-large.png (grown, at the picture's own size) and about.png.
// tilvex-screenshots --icons OUTPUT_FOLDER draws the program's icon as
// tilvex-48.png, tilvex-128.png and tilvex-256.png (app/window/resources/).
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/window/about_window.h"
#include "app/window/dialogs.h"
#include "app/window/icons.h"
#include "app/window/main_window.h"
#include "app/window/preview_window.h"
#include "tiling/register_formats.h"

namespace {

// Dialogs that answer nothing and show windows without blocking.
class QuietDialogs final : public tilvex::Dialogs {
 public:
  // The answer to each question is no, so a run needs nobody at the keyboard.
  bool Ask(QWidget*, const QString&, const QString&) override { return false; }
  void Warn(QWidget*, const QString&, const QString& text) override { Report(text); }
  void ShowError(QWidget*, const QString&, const QString& text) override { Report(text); }
  std::optional<tilvex::FileChoice> ChooseFile(QWidget*, const tilvex::OpenRequest&) override {
    return std::nullopt;
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
    return std::nullopt;
  }
  // Showing without a nested event loop returns control to main, which then grabs the window and
  // hides it. A blocking dialog would wait for a user.
  void ShowModal(QDialog& dialog) override {
    tilvex::CentreOnScreen(dialog);
    dialog.show();
  }
  void OpenWebPage(const QUrl&) override {}

 private:
  static void Report(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
  }
};

// Twenty rounds of events with 10 ms after each, at least 200 ms in all, give layouts, paints and
// posted results time to arrive. A single round would miss events that come a little later from a
// timer or another thread.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Settles first so that changes made just before the call are in the picture. A file that cannot
// be written is reported and gives false, and main goes on with the next one.
bool Save(QWidget& window, const QDir& folder, const QString& name) {
  Settle();
  const QString path = folder.filePath(name);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tilvex::RegisterAllPictureFormats();
  QApplication app(argc, argv);
  if (argc == 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--icons")) {
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    bool ok = true;
    for (int size : {48, 128, 256}) {
      const QString name = QStringLiteral("tilvex-%1.png").arg(size);
      // The save stands before ok in the &&, so one failed size does not keep the later ones from
      // being written; the calls to Save below use the same order.
      ok = tilvex::ApplicationIcon().pixmap(size, size).save(folder.filePath(name)) && ok;
    }
    return ok ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: tilvex-screenshots OUTPUT_FOLDER PICTURE\n"
                 "       tilvex-screenshots --icons OUTPUT_FOLDER\n");
    // Exit codes: 2 for wrong arguments, 1 when an image could not be written, 0 otherwise.
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  const QString picture = QString::fromLocal8Bit(argv[2]);
  // The windows as a first start shows them, whatever the user has stored.
  QTemporaryDir settings_folder;
  // QSettings picks up this path when an object is made, so the call has to come before the
  // windows. The folder is declared before them too and so outlives them.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_folder.path());

  QuietDialogs dialogs;
  tilvex::MainWindow form_main(dialogs);
  // Both secondary windows are children of form_main, which deletes them; the pointers here own
  // nothing.
  auto* form_about = new tilvex::AboutWindow(dialogs, &form_main);
  auto* form_preview = new tilvex::PreviewWindow(dialogs, form_main, &form_main);
  form_main.setSecondaryWindows(form_about, form_preview);
  form_main.show();
  form_main.openPicture(picture);
  bool ok = Save(form_main, folder, QStringLiteral("main.png"));
  const QSize default_size = form_main.size();
  form_main.resize(960, 600);
  ok = Save(form_main, folder, QStringLiteral("main-large.png")) && ok;
  form_main.resize(default_size);

  form_main.showOptions();
  ok = Save(form_main, folder, QStringLiteral("main-options.png")) && ok;
  form_main.hideOptions();

  // A run held at 42 of 100 tiles, to show the progress panel.
  std::atomic<bool> release{false};
  // Takes the place of the real cut. It waits for release, which is set only after startCut has
  // returned, so the cut has to run outside this thread. It holds release by reference; the loop
  // on isCutRunning below keeps main from moving on before the run has ended.
  form_main.setCutterForTesting(
      [&release](tilvex::CutJob&, tilvex::Picture&, tilvex::CutObserver* observer) {
        observer->Started(100);
        observer->TileDone(42);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tilvex::CutSummary summary;
        summary.tile_count = 100;
        summary.tile_files = 200;
        summary.result_page = "view_jpg.htm";
        return summary;
      });
  form_main.startCut();
  ok = Save(form_main, folder, QStringLiteral("main-running.png")) && ok;
  release = true;
  while (form_main.isCutRunning()) Settle();
  ok = Save(form_main, folder, QStringLiteral("main-done.png")) && ok;

  form_main.showPreview();
  ok = Save(*form_preview, folder, QStringLiteral("preview.png")) && ok;
  form_preview->resize(900, 640);
  // Comes after the resize, so the picture is drawn at 100% in the larger view.
  form_preview->zoomTo(1.0);
  ok = Save(*form_preview, folder, QStringLiteral("preview-large.png")) && ok;
  form_preview->hide();
  form_main.showAbout();
  ok = Save(*form_about, folder, QStringLiteral("about.png")) && ok;
  form_about->hide();
  return ok ? 0 : 1;
}
