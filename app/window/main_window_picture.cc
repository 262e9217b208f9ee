// The main window's picture: opened from the dialog, the recent pictures,
// the command line or a drop, with its size and thumbnail.
#include <QAction>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/main_window.h"
#include "app/window/main_window_texts.h"
#include "app/window/picture_view.h"
#include "app/window/raster_image.h"
#include "app/window/remembered.h"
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
// A GIF opened at these makes animated tiles: the GIF entry and every kind.
bool AnimatesAt(int type_position) {
  return type_position == kGifTypePosition || type_position == MainWindow::kAllPicturesPosition;
}

// Whether the window could open the local file `url` names: a regular file
// whose name or bytes tell a kind it reads.
bool CanOpen(const QList<QUrl>& urls) {
  if (urls.size() != 1 || !urls.front().isLocalFile()) return false;
  try {
    FileFormat(LocalPath(urls.front().toLocalFile()));
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace

void MainWindow::openFromDialog() {
  // Within a run the dialog comes back to the last file chosen; at a new
  // start, to the folder pictures last came from.
  const QString folder = lastChosenFile_.isEmpty() ? ReadRemembered().picture_folder : QString();
  const OpenRequest request{kOpenDialogTitle, kOpenFilters, lastChosenFile_, fileTypePosition_,
                            folder};
  const std::optional<FileChoice> choice = dialogs_.ChooseFile(this, request);
  if (!choice) return;
  lastChosenFile_ = choice->path;
  fileTypePosition_ = choice->type_position;
  loadPicture(choice->path, AnimatesAt(fileTypePosition_));
}

void MainWindow::openPicture(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  lastChosenFile_ = full;
  handle([this, full] { loadPicture(full, true); });
}

void MainWindow::fillRecentMenu() {
  recentMenu_->clear();
  int number = 0;
  for (const QString& picture : ReadRemembered().recent_pictures) {
    // A picture since moved or deleted is no longer offered.
    if (!QFileInfo(picture).isFile()) continue;
    ++number;
    QAction* action = recentMenu_->addAction(
        QStringLiteral("&%1 %2").arg(number).arg(QFileInfo(picture).fileName()));
    action->setToolTip(picture);
    action->setStatusTip(picture);
    connect(action, &QAction::triggered, this, [this, picture] { openPicture(picture); });
  }
  if (number == 0) recentMenu_->addAction(kNoRecentPictures)->setEnabled(false);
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
  RememberOpenedPicture(file_name);
}

// A picture is only read: the drop is taken as a copy, whatever the source
// proposes, so that no file manager removes the user's original after a
// move. What the window cannot open is refused before it is dropped.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { takeDrag(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { takeDrag(event); }

bool MainWindow::takeDrag(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction) || !CanOpen(event->mimeData()->urls())) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (!takeDrag(event)) return;
  openPicture(event->mimeData()->urls().front().toLocalFile());
}

void MainWindow::showThumbnail() {
  // Scaled down to the room the thumbnail has; a smaller picture keeps its
  // own size.
  const QSize room = thumbnail_->size();
  thumbnail_->setPixmap(
      QPixmap::fromImage(DrawFitted(*picture_, room.width(), room.height(), false)));
}

bool MainWindow::gifMode() const {
  return picture_ != nullptr && saveGifBox_->isEnabled() && saveGifBox_->isChecked();
}

}  // namespace tilvex
