// The main window: its making, the one place that maps its state to what
// is shown and enabled, its closing, and the small handlers of the help
// button, the exit button and the option arrows.
#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "app/window/about_window.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/fonts.h"
#include "app/window/help_page.h"
#include "app/window/icons.h"
#include "app/window/main_window_texts.h"
#include "app/window/placement.h"
#include "app/window/remembered.h"
#include "app/window/widgets.h"

namespace tilvex {

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      cutter_(CutThread::RunJob),
      helpPage_(HelpPagePath(QCoreApplication::applicationDirPath())) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  setWindowIcon(ApplicationIcon());
  setFont(WindowFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  buildControls();
  resize(kClientWidth, kClientHeight);
  move(WorkArea().topLeft());
  updateControls();
  // The keyboard starts in the first size field, where the keyboard order
  // starts.
  tileHeightEdit_->setFocus();
  restoreSettings();
  lastOutputFolder_ = ReadRemembered().output_folder;
}

MainWindow::~MainWindow() {
  // The run's thread still reports to this window; it stops, removes what it
  // wrote, and ends first.
  if (cutThread_ != nullptr) cutThread_->Stop();
  delete cutThread_;
}

void MainWindow::updateControls() {
  const bool loaded = picture_ != nullptr;
  const bool running = isCutRunning();
  gridButton_->setEnabled(loaded && !running);
  cutButton_->setEnabled(loaded && !running);
  pictureHeightLabel_->setVisible(loaded);
  pictureWidthLabel_->setVisible(loaded);
  if (running && progressShown_) {
    // Over the groups where the layout puts them, before it is first shown.
    layout()->activate();
    placeProgressPanel();
  }
  progressPanel_->setVisible(running && progressShown_);
  stopButton_->setEnabled(running && !stopRequested_ && !committing_);
  showOptionsArrow_->setVisible(!optionsShown_);
  saveOptionsBox_->setVisible(optionsShown_);
  hideOptionsArrow_->setVisible(optionsShown_);
  doneLine_->setVisible(doneShown_ && !running);
  const bool tiles_written = !cutSummary_.stopped && cutSummary_.tile_files > 0;
  openFolderButton_->setVisible(tiles_written);
  openMosaicButton_->setVisible(tiles_written && !cutSummary_.result_page.empty());
  setWindowTitle(loaded ? QFileInfo(picturePath_).fileName() + QStringLiteral(" — ") + kTitle
                        : kTitle);
}

void MainWindow::handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

void MainWindow::setSecondaryWindows(AboutWindow* about, PreviewWindow* preview) {
  about_ = about;
  preview_ = preview;
}

void MainWindow::setCutterForTesting(CutThread::Cutter cutter) { cutter_ = std::move(cutter); }

void MainWindow::closeEvent(QCloseEvent* event) {
  if (isCutRunning() && !endRequested_ && !dialogs_.Ask(this, kTitle, kStopQuestion)) {
    event->ignore();
    return;
  }
  // Settings that cannot be saved are reported, yet the window closes: a
  // program that cannot be left would be worse than a lost placement.
  RunHandler(dialogs_, this, [this] { saveSettings(); });
  // A cut in progress is stopped, and has removed what it wrote, before the
  // window goes: nothing is written once the user has seen it close.
  if (isCutRunning()) {
    cutThread_->Stop();
    delete cutThread_;  // waits for the job's thread
    cutThread_ = nullptr;
  }
  event->accept();
  emit programEnd();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  // Esc stops a cut; a key event, not a shortcut, so that Esc in the About
  // or preview window still closes that window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isCutRunning()) {
    handle([this] { stopCut(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == helpButton_ || watched == openButton_) && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 ||
        (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
      static_cast<QToolButton*>(watched)->showMenu();
      return true;
    }
  }
  // The thumbnail is drawn anew to the room the layout gives it.
  if (watched == thumbnail_ && event->type() == QEvent::Resize && picture_ != nullptr) {
    handle([this] { showThumbnail(); });
  }
  // The progress panel lies over the groups the layout has moved.
  if (watched == thumbnail_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    placeProgressPanel();
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::showHelp() {
  // Looked for before the prompt says it is installed.
  if (!QFileInfo(helpPage_).isFile()) {
    dialogs_.Warn(this, kHelpCaption, kHelpMissing.arg(QDir::toNativeSeparators(helpPage_)));
    return;
  }
  if (!dialogs_.Ask(this, kHelpCaption, kHelpText)) return;
  dialogs_.OpenWebPage(QUrl::fromLocalFile(helpPage_));
}

void MainWindow::showAbout() {
  if (about_ != nullptr) dialogs_.ShowModal(*about_);
}

void MainWindow::exitProgram() { close(); }

void MainWindow::endOnSignal() {
  endRequested_ = true;
  // The window closes once the cut has ended (cutEnded), so that the event
  // loop goes on meanwhile and the panel shows the stop.
  if (isCutRunning()) {
    stopCut();
    return;
  }
  close();
}

// The window grows by the options' height and shrinks by it again, so a
// window the user has made taller keeps what it was given.
void MainWindow::showOptions() {
  if (optionsShown_) return;
  const int height = this->height() + kOptionsExtraHeight;
  optionsShown_ = true;
  updateControls();
  setClientHeight(height);
}

void MainWindow::hideOptions() {
  if (!optionsShown_) return;
  const int height = this->height() - kOptionsExtraHeight;
  optionsShown_ = false;
  updateControls();
  setClientHeight(height);
}

}  // namespace tilvex
