#include "app/window/preview_window.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/fonts.h"
#include "app/window/preview_grid.h"
#include "app/window/widgets.h"

namespace tilvex {
namespace {

constexpr QSize kSwatchSize(60, 12);

// A colour swatch with a small grey drop shadow, as the list shows it.
QIcon SwatchIcon(Color color) {
  QPixmap pixmap(kSwatchSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const QRect swatch(0, 0, kSwatchSize.width() - 2, kSwatchSize.height() - 2);
  painter.fillRect(swatch.translated(2, 2), QColor(128, 128, 128, 160));
  painter.fillRect(swatch, QColor(RedOf(color), GreenOf(color), BlueOf(color)));
  painter.setPen(QColor(64, 64, 64));
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

}  // namespace

PreviewWindow::PreviewWindow(Dialogs& dialogs, PreviewSource& source, QWidget* parent)
    : QDialog(parent, kDialogFrame), dialogs_(dialogs), source_(source) {
  setObjectName(QStringLiteral("FormPreview"));
  setWindowTitle(QStringLiteral("Предосмотр"));
  setFont(WindowFont());
  setFixedSize(kViewWidth + kExtraWidth, kViewHeight + kExtraHeight);

  colorLabel_ = new QLabel(QStringLiteral("Цвет сетки"), this);
  colorLabel_->setObjectName(QStringLiteral("Label1"));
  colorLabel_->setGeometry(8, 12, 58, 13);

  colorCombo_ = new QComboBox(this);
  colorCombo_->setObjectName(QStringLiteral("ColorComboBox1"));
  colorCombo_->setGeometry(72, 8, 92, 20);
  colorCombo_->setEditable(false);
  colorCombo_->setIconSize(kSwatchSize);
  for (Color color : kGridColors) colorCombo_->addItem(SwatchIcon(color), QString());
  colorCombo_->setCurrentIndex(0);
  connect(colorCombo_, &QComboBox::currentIndexChanged, this,
          [this] { handle([this] { drawPreview(); }); });

  view_ = new QLabel(this);
  view_->setObjectName(QStringLiteral("Image1"));
  view_->setGeometry(8, 34, kViewWidth, kViewHeight);
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  closeButton_ = AddCloseButton(this, QRect(8, 520, 89, 30));
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
  closeButton_->setFocus();
}

void PreviewWindow::handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

QSize PreviewWindow::viewSizeFor(const QSize& available, const QSize& frame) {
  const double room_x = available.width() - frame.width() - kExtraWidth;
  const double room_y = available.height() - frame.height() - kExtraHeight;
  const double scale = std::clamp(std::min(room_x / kViewWidth, room_y / kViewHeight), 0.1, 1.0);
  return QSize(static_cast<int>(kViewWidth * scale), static_cast<int>(kViewHeight * scale));
}

void PreviewWindow::fitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Before the first showing the frame is not known; a title bar's worth is
  // kept free for it.
  QSize frame = frameGeometry().size() - size();
  if (frame.isNull()) frame = QSize(8, 32);
  viewSize_ = viewSizeFor(screen->availableGeometry().size(), frame);
  setFixedSize(viewSize_.width() + kExtraWidth, viewSize_.height() + kExtraHeight);
  view_->setGeometry(8, 34, viewSize_.width(), viewSize_.height());
  closeButton_->move(8, 34 + viewSize_.height() + 6);
}

void PreviewWindow::showEvent(QShowEvent* event) {
  if (!event->spontaneous()) {
    fitToScreen();
    CentreOnScreen(*this);
  }
  QDialog::showEvent(event);
  if (!event->spontaneous()) handle([this] { drawPreview(); });
}

void PreviewWindow::forgetPicture() { view_->clear(); }

void PreviewWindow::drawPreview() {
  Picture* picture = source_.PreviewPicture();
  if (picture == nullptr) return;
  view_->setPixmap(QPixmap::fromImage(DrawPreview(*picture, grid_, viewSize_, devicePixelRatioF(),
                                                  kGridColors[colorCombo_->currentIndex()])));
}

}  // namespace tilvex
