// The main window: its making, the one place that maps its state to what
// is shown and enabled, its closing, and the small handlers of the help
// button, the exit button and the option arrows.
#include "app/window/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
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
#include "app/window/widgets.h"

namespace tilvex {

MainWindow::MainWindow(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      cutter_(CutThread::RunJob) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  setWindowIcon(ApplicationIcon());
  setFont(WindowFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  buildControls();
  setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);
  resize(kClientWidth, kClientHeight);
  move(WorkArea().topLeft());
  updateControls();
  restoreSettings();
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
  progressPanel_->setVisible(running && progressShown_);
  stopButton_->setEnabled(running && !stopRequested_ && !committing_);
  showOptionsArrow_->setVisible(!optionsShown_);
  saveOptionsBox_->setVisible(optionsShown_);
  hideOptionsArrow_->setVisible(optionsShown_);
  // The line that tells of a finished run sits beside the lower arrow.
  const QWidget* arrow =
      optionsShown_ ? static_cast<QWidget*>(hideOptionsArrow_) : showOptionsArrow_;
  doneLine_->setGeometry(arrow->x() + arrow->width() + 6, arrow->y(),
                         std::max(0, width() - arrow->x() - arrow->width() - 12), arrow->height());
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
  if (watched == helpButton_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 ||
        (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
      helpButton_->showMenu();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::showHelp() {
  if (!dialogs_.Ask(this, kHelpCaption, kHelpText)) return;
  dialogs_.OpenWebPage(QUrl::fromLocalFile(FindHelpPage(QCoreApplication::applicationDirPath())));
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

void MainWindow::showOptions() {
  optionsShown_ = true;
  updateControls();
  setClientHeight(baseHeight_ + kOptionsExtraHeight);
}

void MainWindow::hideOptions() {
  optionsShown_ = false;
  updateControls();
  setClientHeight(baseHeight_);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The right tool bar keeps to the right edge; the left one fills the rest.
  rightToolBar_->move(width() - rightToolBar_->width(), 0);
  leftToolBar_->resize(std::max(0, width() - rightToolBar_->width()), leftToolBar_->height());
  updateControls();
}

}  // namespace tilvex
