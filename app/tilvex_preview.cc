/*
 * Draws the loaded picture with a grid over it in a dialog, in a colour picked from a list. Each
 * showing that the program asks for first fits the dialog to the screen and centres it, then
 * draws; a new colour draws again at the size already set. The picture is fetched from the source
 * at each drawing and no pointer to it is kept here, only the finished pixmap in the label. The
 * click and colour handlers and the drawing on show run through Handle.
 */
#include "app/tilvex_preview.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/fonts.h"
#include "app/preview_grid.h"
#include "app/widgets.h"

namespace tilvex {
namespace {

constexpr QSize kSwatchSize(60, 12);

// A colour swatch with a small grey drop shadow, as the list shows it.
QIcon SwatchIcon(Color color) {
  QPixmap pixmap(kSwatchSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // Two pixels short each way, so the shadow, moved by 2, ends exactly at the pixmap's edge: 58 by
  // 10 inside 60 by 12.
  const QRect swatch(0, 0, kSwatchSize.width() - 2, kSwatchSize.height() - 2);
  painter.fillRect(swatch.translated(2, 2), QColor(128, 128, 128, 160));
  painter.fillRect(swatch, QColor(RedOf(color), GreenOf(color), BlueOf(color)));
  painter.setPen(QColor(64, 64, 64));
  // A one-pixel pen draws the right and bottom sides one pixel outside the rectangle, hence the
  // -1.
  painter.drawRect(swatch.adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

}  // namespace

TFormPreview::TFormPreview(Dialogs& dialogs, PreviewSource& source, QWidget* parent)
    : QDialog(parent, kDialogFrame), dialogs_(dialogs), source_(source) {
  setObjectName(QStringLiteral("FormPreview"));
  setWindowTitle(QStringLiteral("Предосмотр"));
  setFont(WindowFont());
  setFixedSize(kViewWidth + kExtraWidth, kViewHeight + kExtraHeight);

  Label1 = new QLabel(QStringLiteral("Цвет сетки"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 12, 58, 13);

  ColorComboBox1 = new QComboBox(this);
  ColorComboBox1->setObjectName(QStringLiteral("ColorComboBox1"));
  ColorComboBox1->setGeometry(72, 8, 92, 20);
  ColorComboBox1->setEditable(false);
  ColorComboBox1->setIconSize(kSwatchSize);
  // Entries follow the order of kGridColors, because FormShow uses the chosen index to look the
  // colour up there.
  for (Color color : kGridColors) ColorComboBox1->addItem(SwatchIcon(color), QString());
  ColorComboBox1->setCurrentIndex(0);
  // Connected after the list is filled, since adding the first entry changes the index and would
  // run FormShow before Image1 exists.
  connect(ColorComboBox1, &QComboBox::currentIndexChanged, this,
          [this] { Handle([this] { FormShow(ColorComboBox1); }); });

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 34, kViewWidth, kViewHeight);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  BitBtn1 = AddCloseButton(this, QRect(8, 520, 89, 30));
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { Handle([this] { BitBtn1Click(BitBtn1); }); });
  BitBtn1->setFocus();
}

void TFormPreview::Handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

QSize TFormPreview::ViewSizeFor(const QSize& available, const QSize& frame) {
  const double room_x = available.width() - frame.width() - kExtraWidth;
  const double room_y = available.height() - frame.height() - kExtraHeight;
  // The tighter direction sets the scale for both, keeping the proportions: room for 0.5 of the
  // width and 0.8 of the height gives 0.5. It never enlarges, and stops shrinking at 0.1 even if
  // that does not fit.
  const double scale = std::clamp(std::min(room_x / kViewWidth, room_y / kViewHeight), 0.1, 1.0);
  return QSize(static_cast<int>(kViewWidth * scale), static_cast<int>(kViewHeight * scale));
}

void TFormPreview::FitToScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Before the first showing the frame is not known; a title bar's worth is
  // kept free for it.
  QSize frame = frameGeometry().size() - size();
  if (frame.isNull()) frame = QSize(8, 32);
  view_size_ = ViewSizeFor(screen->availableGeometry().size(), frame);
  setFixedSize(view_size_.width() + kExtraWidth, view_size_.height() + kExtraHeight);
  Image1->setGeometry(8, 34, view_size_.width(), view_size_.height());
  BitBtn1->move(8, 34 + view_size_.height() + 6);
}

void TFormPreview::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, as on restoring a minimised window, and need
  // no new layout or drawing.
  if (!event->spontaneous()) {
    FitToScreen();
    CentreOnScreen(*this);
  }
  QDialog::showEvent(event);
  if (!event->spontaneous()) Handle([this] { FormShow(this); });
}

void TFormPreview::ForgetPicture() { Image1->clear(); }

void TFormPreview::FormShow(QObject*) {
  Picture* picture = source_.PreviewPicture();
  // With no picture loaded, the label keeps what it had; ForgetPicture is what empties it.
  if (picture == nullptr) return;
  Image1->setPixmap(QPixmap::fromImage(DrawPreview(*picture, grid_, view_size_, devicePixelRatioF(),
                                                   kGridColors[ColorComboBox1->currentIndex()])));
}

void TFormPreview::BitBtn1Click(QObject*) { accept(); }

}  // namespace tilvex
