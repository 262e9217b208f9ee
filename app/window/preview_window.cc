/*
 * Shows a picture under its tile grid in a dialog, fitted to the window or at a scale the user
 * picks. An empty zoom_ means fitted; a value is a fixed scale. The buttons, the wheel, the colour
 * list, resizing and showing the window all lead to drawPreview, which asks the source for the
 * picture each time and records in drawnScale_ the scale that came out. The window's size is read
 * back when it is shown and stored when it is hidden.
 */
#include "app/window/preview_window.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/fonts.h"
#include "app/window/preview_grid.h"
#include "app/window/remembered.h"
#include "app/window/widgets.h"
#include "picture/picture.h"

namespace tilvex {
namespace {

constexpr QSize kSwatchSize(60, 12);
constexpr int kRowHeight = 20;
// One notch of the wheel zooms by this factor.
constexpr double kZoomStep = 1.25;
// A smaller window would hide the controls.
constexpr QSize kMinimumSize(320, 200);

// A colour swatch with a small grey drop shadow, as the list shows it.
QIcon SwatchIcon(Color color) {
  QPixmap pixmap(kSwatchSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Two pixels stay free at the right and bottom (58 x 10 of 60 x 12), so the shadow, shifted by
  // two, still fits the pixmap.
  const QRect swatch(0, 0, kSwatchSize.width() - 2, kSwatchSize.height() - 2);
  painter.fillRect(swatch.translated(2, 2), QColor(128, 128, 128, 160));
  painter.fillRect(swatch, QColor(RedOf(color), GreenOf(color), BlueOf(color)));
  painter.setPen(QColor(64, 64, 64));
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

QToolButton* ZoomButton(const char* name, const QString& text, const QString& tip,
                        QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(tip);
  button->setFixedHeight(kRowHeight);
  // Tab reaches the button, but a click leaves the focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

PreviewWindow::PreviewWindow(Dialogs& dialogs, PreviewSource& source, QWidget* parent)
    : QDialog(parent, kDialogFrame | Qt::WindowMaximizeButtonHint),
      dialogs_(dialogs),
      source_(source) {
  setObjectName(QStringLiteral("previewWindow"));
  setWindowTitle(QStringLiteral("Предосмотр"));
  setFont(WindowFont());
  setMinimumSize(kMinimumSize);
  resize(kViewWidth + kExtraWidth, kViewHeight + kExtraHeight);

  colorLabel_ = new QLabel(QStringLiteral("Цвет сетки"), this);
  colorLabel_->setObjectName(QStringLiteral("gridColorLabel"));
  colorLabel_->setFixedWidth(58);
  colorCombo_ = new QComboBox(this);
  colorCombo_->setObjectName(QStringLiteral("gridColorCombo"));
  colorCombo_->setFixedSize(92, kRowHeight);
  colorCombo_->setEditable(false);
  colorCombo_->setIconSize(kSwatchSize);
  // An item's index is its colour's index in kGridColors, which drawPreview relies on. The list is
  // filled before the signal is connected, so filling it draws nothing.
  for (Color color : kGridColors) colorCombo_->addItem(SwatchIcon(color), QString());
  colorCombo_->setCurrentIndex(0);
  connect(colorCombo_, &QComboBox::currentIndexChanged, this,
          [this] { handle([this] { drawPreview(); }); });

  fitButton_ = ZoomButton("fitButton", QStringLiteral("По размеру окна"),
                          QStringLiteral("Показать изображение целиком"), this);
  actualSizeButton_ =
      ZoomButton("actualSizeButton", QStringLiteral("100%"),
                 QStringLiteral("Показать изображение в натуральную величину"), this);
  zoomLabel_ = new QLabel(this);
  zoomLabel_->setObjectName(QStringLiteral("zoomLabel"));
  zoomLabel_->setToolTip(QStringLiteral("Масштаб; колесо мыши увеличивает и уменьшает"));
  zoomLabel_->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QStringLiteral("8000%")));
  zoomLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(fitButton_, &QToolButton::clicked, this, [this] { handle([this] { zoomToFit(); }); });
  connect(actualSizeButton_, &QToolButton::clicked, this,
          [this] { handle([this] { zoomTo(1.0); }); });

  view_ = new QLabel;
  view_->setObjectName(QStringLiteral("previewView"));
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scrollArea_ = new QScrollArea(this);
  scrollArea_->setObjectName(QStringLiteral("previewScrollArea"));
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The scroll area takes ownership of the label but does not resize it: the label keeps the size
  // drawPreview sets, and scroll bars appear once that exceeds the viewport.
  scrollArea_->setWidget(view_);
  scrollArea_->viewport()->installEventFilter(this);

  closeButton_ = AddCloseButton(this, QRect(0, 0, 89, 30));
  closeButton_->setFixedSize(89, 30);
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);

  // The colour list at the top left and the zoom at the top right, the
  // view below them taking every pixel the window gains, the close button
  // under it.
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(colorLabel_);
  top->addWidget(colorCombo_);
  top->addStretch(1);
  top->addWidget(zoomLabel_);
  top->addWidget(fitButton_);
  top->addWidget(actualSizeButton_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 9, 7);
  layout->setSpacing(6);
  layout->addLayout(top);
  layout->addWidget(scrollArea_, 1);
  layout->addWidget(closeButton_, 0, Qt::AlignLeft);
  closeButton_->setFocus();
}

void PreviewWindow::handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

// One scale serves both directions, so the view keeps its proportions: room for half of kViewWidth
// and three quarters of kViewHeight gives 0.5. The view never grows past its full size, and a
// tenth is the floor even when the room is negative.
QSize PreviewWindow::viewSizeFor(const QSize& available, const QSize& frame) {
  const double room_x = available.width() - frame.width() - kExtraWidth;
  const double room_y = available.height() - frame.height() - kExtraHeight;
  const double scale = std::clamp(std::min(room_x / kViewWidth, room_y / kViewHeight), 0.1, 1.0);
  return QSize(static_cast<int>(kViewWidth * scale), static_cast<int>(kViewHeight * scale));
}

void PreviewWindow::fitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr || isMaximized()) return;
  // Before the first showing the frame is not known; a title bar's worth is
  // kept free for it.
  QSize frame = frameGeometry().size() - size();
  if (frame.isNull()) frame = QSize(8, 32);
  const QSize available = screen->availableGeometry().size();
  const QSize remembered = ReadRemembered().preview_size;
  if (remembered.isEmpty()) {
    const QSize view = viewSizeFor(available, frame);
    resize(view.width() + kExtraWidth, view.height() + kExtraHeight);
    return;
  }
  // The minimum is applied last, so it wins on a screen too small for it.
  resize(remembered.boundedTo(available - frame).expandedTo(minimumSize()));
}

void PreviewWindow::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, as when a minimised window returns; those keep
  // the size, place and zoom. Sizing comes before centring, since a later resize would put the
  // window off centre.
  if (!event->spontaneous()) {
    fitToScreen();
    CentreOnScreen(*this);
    // Each showing starts with the whole picture in view.
    zoom_.reset();
  }
  QDialog::showEvent(event);
  if (!event->spontaneous()) handle([this] { drawPreview(); });
}

void PreviewWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // The size the user gave it, kept for the next showing and the next start.
  if (!event->spontaneous()) RememberPreviewSize(isMaximized() ? normalGeometry().size() : size());
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scrollArea_->viewport()) {
    if (event->type() == QEvent::Wheel) {
      // Only the sign counts, so each event is one step. The event is consumed even with no
      // vertical movement, which keeps the scroll area from scrolling on the wheel.
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (delta != 0) handle([this, delta] { zoomBy(delta > 0 ? 1 : -1); });
      return true;
    }
    // A fitted picture follows the view's size.
    if (event->type() == QEvent::Resize && fitted() && isVisible()) {
      handle([this] { drawPreview(); });
    }
  }
  return QDialog::eventFilter(watched, event);
}

void PreviewWindow::forgetPicture() {
  view_->clear();
  view_->resize(0, 0);
  drawnScale_.reset();
}

// The pixel count grows with the square of the scale, hence the root: a limit of four times the
// picture's pixels allows a scale of 2. The result is at least 1, so 100% stays available for a
// picture already over the limit. The product is taken in double to avoid int overflow.
double PreviewWindow::MaxScale(Picture& picture) {
  const double pixels = std::max(1.0, 1.0 * picture.ImageWidth() * picture.ImageHeight());
  const double by_pixels = std::sqrt(static_cast<double>(kMaxZoomedPixels) / pixels);
  return std::max(1.0, std::min(kMaxZoom, by_pixels));
}

void PreviewWindow::zoomToFit() {
  zoom_.reset();
  drawPreview();
}

void PreviewWindow::zoomTo(double scale) {
  Picture* picture = source_.PreviewPicture();
  if (picture == nullptr) return;
  // No smaller than a view of a few pixels, no larger than the wheel goes.
  const double smallest = 16.0 / std::max({1, picture->ImageWidth(), picture->ImageHeight()});
  // For a longest side of 3200 the lower bound is 16 / 3200 = 0.005. For one of 8 it would be 2,
  // so it is capped at 1; this also keeps it at or below MaxScale, as std::clamp requires.
  zoom_ = std::clamp(scale, std::min(smallest, 1.0), MaxScale(*picture));
  drawPreview();
}

void PreviewWindow::zoomBy(int steps) {
  // From the fitted state the first step continues from what is on screen: a picture shown at 0.4
  // goes to 0.5, or down to 0.32. A set zoom_ comes first, so pixel rounding in drawnScale_ does
  // not build up over steps.
  const double from = zoom_.value_or(drawnScale_.value_or(1.0));
  zoomTo(from * std::pow(kZoomStep, steps));
}

std::optional<double> PreviewWindow::drawnScale() const { return drawnScale_; }

void PreviewWindow::drawPreview() {
  Picture* picture = source_.PreviewPicture();
  if (picture == nullptr) return;
  // Fitted, the room is the viewport; zoomed, it is the picture's own size times the zoom, so 1000
  // x 600 at 0.5 asks for 500 x 300. At least one pixel is kept each way for very thin pictures.
  QSize room = scrollArea_->viewport()->size();
  if (zoom_) {
    room = QSize(std::max(1, static_cast<int>(std::lround(picture->ImageWidth() * *zoom_))),
                 std::max(1, static_cast<int>(std::lround(picture->ImageHeight() * *zoom_))));
  }
  const QImage image = DrawPreview(*picture, grid_, room, devicePixelRatioF(),
                                   kGridColors[colorCombo_->currentIndex()]);
  QPixmap pixmap = QPixmap::fromImage(image);
  view_->setPixmap(pixmap);
  // Measured in device-independent pixels: a pixmap 600 pixels wide at a ratio of 2 counts as 300,
  // so a picture 1000 wide reads 30%.
  const QSize shown = pixmap.deviceIndependentSize().toSize();
  view_->resize(shown);
  drawnScale_.reset();
  // With nothing drawn the scale stays unset and the label is emptied.
  if (picture->ImageWidth() > 0 && !shown.isEmpty()) {
    drawnScale_ = static_cast<double>(shown.width()) / picture->ImageWidth();
  }
  zoomLabel_->setText(drawnScale_ ? QStringLiteral("%1%").arg(std::lround(*drawnScale_ * 100))
                                  : QString());
  fitButton_->setEnabled(!fitted());
}

}  // namespace tilvex
