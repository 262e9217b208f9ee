// The main window's cut: the size check it shares with the grid preview,
// the output folder, the cut on its thread with its progress panel and stop,
// and the line that tells what it wrote.
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/fault_texts.h"
#include "app/window/main_window.h"
#include "app/window/main_window_texts.h"
#include "app/window/raster_image.h"
#include "app/window/remembered.h"
#include "app/window/widgets.h"
#include "picture/picture.h"
#include "tiling/cut_plan.h"
#include "tiling/tile_geometry.h"

namespace tilvex {

void MainWindow::showPreview() {
  if (picture_ == nullptr || preview_ == nullptr) return;
  CutSettings settings;
  if (!readTileSizes(&settings)) return;
  preview_->setGrid(
      CutPlan(settings, picture_->ImageHeight(), picture_->ImageWidth(), false).Grid());
  dialogs_.ShowModal(*preview_);
}

bool MainWindow::readTileSizes(CutSettings* settings) {
  const auto problem =
      ValidateTileSizes(tileHeightEdit_->text().toStdString(), tileWidthEdit_->text().toStdString(),
                        &settings->tile_height, &settings->tile_width);
  if (!problem) return true;
  dialogs_.Warn(this, kInputErrorCaption, RussianMessage(*problem));
  // The wrong text is selected, so that typing replaces it.
  QLineEdit* field =
      problem->fault() == Fault::kTileHeightInvalid ? tileHeightEdit_ : tileWidthEdit_;
  field->setFocus();
  field->selectAll();
  return false;
}

bool MainWindow::checkTileFormats() {
  // Animated tiles come with their JPEG tiles whatever the boxes say.
  if (saveJpgBox_->isChecked() || saveBmpBox_->isChecked() || gifMode()) return true;
  dialogs_.Warn(this, kInputErrorCaption, RussianMessage(Error(Fault::kNothingToWrite)));
  // The boxes are shown, and the first one takes the focus.
  if (!optionsShown_) showOptions();
  saveJpgBox_->setFocus();
  return false;
}

void MainWindow::startCut() {
  if (picture_ == nullptr || isCutRunning()) return;
  // Asked before the folder: a cut that would write nothing, or of sizes
  // it refuses, needs none.
  if (!checkTileFormats()) return;
  CutSettings settings;
  if (!readTileSizes(&settings)) return;
  std::string folder;
  if (saveBesidePictureBox_->isChecked()) {
    folder = FolderOfFile(LocalPath(picturePath_));
  } else {
    // The browser starts where the last cut went (in this run or an
    // earlier one), else beside the picture.
    const QString start =
        !lastOutputFolder_.isEmpty() ? lastOutputFolder_ : QFileInfo(picturePath_).absolutePath();
    const std::optional<QString> chosen = dialogs_.ChooseFolder(this, kFolderPrompt, start);
    if (!chosen) return;
    folder = OutputFolderFor(LocalPath(*chosen));
    lastOutputFolder_ = *chosen;
    RememberOutputFolder(*chosen);
  }
  settings.output_folder = folder;
  settings.save_bmp = saveBmpBox_->isChecked();
  settings.save_jpg = saveJpgBox_->isChecked();
  // Animated tiles are made only of a picture that animates: the job
  // decides, by the picture.
  settings.animated_tiles = saveGifBox_->isChecked();
  settings.source_path = LocalPath(picturePath_);
  runCut(settings);
}

void MainWindow::runCut(const CutSettings& settings) {
  cutSummary_ = {};
  cutPictureName_ = QFileInfo(picturePath_).fileName();
  doneShown_ = false;
  stopRequested_ = false;
  committing_ = false;
  cutThread_ = new CutThread(picture_, settings, cutter_, this);
  connect(cutThread_, &CutThread::Started, this, &MainWindow::cutStarted);
  connect(cutThread_, &CutThread::TileDone, progressBar_, &Gauge::setProgress);
  connect(cutThread_, &CutThread::SavingPages, this, [this] { progressLabel_->setText(kSaving); });
  connect(cutThread_, &CutThread::Committing, this, &MainWindow::cutCommitting);
  connect(cutThread_, &CutThread::Ended, this, &MainWindow::cutEnded);
  progressShown_ = false;
  updateControls();
  cutThread_->Start();
}

void MainWindow::cutStarted(int tile_count) {
  progressLabel_->setText(kProcessing);
  progressBar_->setMaxValue(tile_count);
  progressBar_->setProgress(0);
  progressShown_ = true;
  updateControls();
}

void MainWindow::cutCommitting() {
  // Past this point the cut no longer stops: the button says so by greying,
  // the line by what it tells.
  committing_ = true;
  if (!stopRequested_) progressLabel_->setText(kCommitting);
  updateControls();
}

void MainWindow::stopCut() {
  if (!isCutRunning() || stopRequested_ || committing_) return;
  stopRequested_ = true;
  cutThread_->Stop();
  // Removing what was written takes a while on a large cut.
  progressLabel_->setText(kStopping);
  updateControls();
}

void MainWindow::cutEnded(bool ok, const QString& error) {
  // The error box comes while the window still shows the run; once it is
  // closed the window is back in the loaded state.
  // A program ending on a signal has nobody to answer an error box.
  if (!ok && !endRequested_) ShowErrorBox(dialogs_, this, error);
  if (ok) cutSummary_ = cutThread_->Summary();
  cutThread_->deleteLater();
  cutThread_ = nullptr;
  progressShown_ = false;
  stopRequested_ = false;
  committing_ = false;
  if (ok) showDone();
  updateControls();
  if (endRequested_) close();
}

void MainWindow::showDone() {
  const CutSummary& summary = cutSummary_;
  const QString outcome = summary.stopped           ? kDoneStopped
                          : summary.tile_count == 0 ? kDoneEmpty
                                                    : kDoneTiles.arg(summary.tile_count);
  doneLabel_->setText(kDoneLine.arg(cutPictureName_, outcome));
  // The whole line, which a narrow window shortens, and where the files went.
  doneLabel_->setToolTip(doneLabel_->text() + QLatin1Char('\n') +
                         QString::fromStdString(summary.output_folder));
  doneShown_ = true;
}

}  // namespace tilvex
