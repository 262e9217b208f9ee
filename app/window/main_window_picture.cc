// The main window's picture: opened from the dialog, the command line or a
// drop, with its size and thumbnail.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/main_window.h"
#include "app/window/picture_view.h"
#include "app/window/raster_image.h"
#include "picture/picture.h"
#include "picture/picture_formats.h"

namespace tilvex {
namespace {

const QString kOpenDialogTitle = QStringLiteral("Выбор файла");
// New entries go after the old ones, so that a stored position keeps its
// meaning; the last one lists every kind the program opens.
const QStringList kOpenFilters = {
    QStringLiteral("Изображение GIF (*.gif)"),
    QStringLiteral("Изображение JPG (*.jpg *.jpeg *.jpe *.jfif)"),
    QStringLiteral("Изображение BMP (*.bmp *.dib)"),
    QStringLiteral("Изображение PNG (*.png)"),
    QStringLiteral("Изображение WebP (*.webp)"),
    QStringLiteral("Все изображения (*.gif *.jpg *.jpeg *.jpe *.jfif *.bmp *.dib *.png *.webp "
                   "*.ico *.ani *.wmf *.emf)")};
constexpr int kGifTypePosition = 1;

}  // namespace

void MainWindow::openFromDialog() {
  const std::optional<FileChoice> choice = dialogs_.ChooseFile(
      this, OpenRequest{kOpenDialogTitle, kOpenFilters, lastChosenFile_, fileTypePosition_});
  if (!choice) return;
  lastChosenFile_ = choice->path;
  fileTypePosition_ = choice->type_position;
  loadPicture(choice->path, fileTypePosition_ == kGifTypePosition);
}

void MainWindow::openPicture(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  lastChosenFile_ = full;
  handle([this, full] { loadPicture(full, true); });
}

void MainWindow::loadPicture(const QString& file_name, bool gif_tiles) {
  std::shared_ptr<Picture> picture = LoadPictureAsViewed(LocalPath(file_name));
  // A run in progress keeps its own reference to the picture it cuts.
  picture_ = std::move(picture);
  picturePath_ = file_name;
  if (preview_ != nullptr) preview_->forgetPicture();
  const bool gif = picture_->CutsIntoAnimatedTiles();
  saveGifBox_->setEnabled(gif);
  saveGifBox_->setChecked(gif && gif_tiles);
  doneShown_ = false;
  pictureHeightLabel_->setText(QString::number(picture_->ImageHeight()));
  pictureWidthLabel_->setText(QString::number(picture_->ImageWidth()));
  pictureHeightLabel_->adjustSize();
  pictureWidthLabel_->adjustSize();
  updateControls();
  showThumbnail();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  openPicture(urls.front().toLocalFile());
}

void MainWindow::showThumbnail() {
  thumbnail_->clear();
  const int width = picture_->ImageWidth();
  const int height = picture_->ImageHeight();
  const bool stretch = height > kThumbnailHeight || width > kThumbnailWidth;
  thumbnail_->setPixmap(
      QPixmap::fromImage(DrawFitted(*picture_, kThumbnailWidth, kThumbnailHeight, stretch)));
}

bool MainWindow::gifMode() const {
  return picture_ != nullptr && saveGifBox_->isEnabled() && saveGifBox_->isChecked();
}

}  // namespace tilvex
