/*
 * Paints the small controls by hand and turns raw mouse and key events into signals. Setters store
 * a value and call update(), which only schedules a repaint, so several changes in a row are
 * merged into one paint that reads the stored fields. Mouse clicks are reported when the left
 * button is released, not when it is pressed. The close button and the line fitting stand apart
 * from this and keep no state between calls.
 */
#include "app/window/widgets.h"

#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>

#include "app/window/icons.h"

namespace tilvex {

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
  setAttribute(Qt::WA_TranslucentBackground);
}

// Repaints but does not resize: after a longer text or a larger shadow offset, adjustToText() has
// to be called for the label to grow.
void ShadowLabel::setText(const QString& text) {
  text_ = text;
  update();
}

void ShadowLabel::setTextColor(const QColor& color) {
  text_color_ = color;
  update();
}

void ShadowLabel::setShadow(const QColor& color, int offset) {
  shadow_color_ = color;
  shadow_offset_ = offset;
  update();
}

QSize ShadowLabel::sizeHint() const {
  const QSize text_size = fontMetrics().size(Qt::TextSingleLine, text_);
  // The shadow is moved, not enlarged, so it adds its offset once to each dimension: a 40 x 12
  // text with offset 1 needs 41 x 13.
  return text_size + QSize(shadow_offset_, shadow_offset_);
}

void ShadowLabel::adjustToText() { resize(sizeHint()); }

void ShadowLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  const QRect area = rect();
  // The shadow goes first, so that the text covers it where the two overlap.
  painter.setPen(shadow_color_);
  painter.drawText(area.translated(shadow_offset_, shadow_offset_), Qt::AlignLeft | Qt::AlignTop,
                   text_);
  painter.setPen(text_color_);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignTop, text_);
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  ShadowLabel::enterEvent(event);
  emit mouseEntered();
}

void LinkLabel::leaveEvent(QEvent* event) {
  ShadowLabel::leaveEvent(event);
  emit mouseLeft();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that was pressed even if the mouse has since moved off it.
  // The rectangle test lets the user drop a click by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

Gauge::Gauge(QWidget* parent) : QWidget(parent) {}

void Gauge::setMaxValue(int value) {
  max_value_ = value;
  update();
}

void Gauge::setProgress(int value) {
  progress_ = value;
  update();
}

int Gauge::percentDone() const {
  if (max_value_ <= 0) return 0;
  // Widened before multiplying: a progress of 30,000,000 times 100 would overflow an int. The
  // division rounds down, so 2 of 3 gives 66.
  return static_cast<int>(static_cast<long long>(progress_) * 100 / max_value_);
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // drawRect() with a one-pixel pen reaches one pixel past the rectangle's width and height, hence
  // the -1. For a 102 x 20 gauge the frame covers all of it and the inside is 100 x 18.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(inside, Qt::white);
  // Clamped so that the bar stays within the frame. With a maximum of 200, a progress of 50 fills
  // 25 of 100 pixels.
  const long long done = max_value_ > 0 ? qBound(0, progress_, max_value_) : 0;
  const int bar_width = max_value_ > 0 ? static_cast<int>(done * inside.width() / max_value_) : 0;
  const QRect bar(inside.left(), inside.top(), bar_width, inside.height());
  const QColor navy(0, 0, 128);
  painter.fillRect(bar, navy);
  const QString text = QString::number(percentDone()) + QChar('%');
  // The text is navy over white and white over the bar, so it reads
  // wherever the bar ends.
  painter.setPen(navy);
  painter.drawText(inside, Qt::AlignCenter, text);
  painter.save();
  // The same text is drawn again at the same place, clipped to the bar, so only the part over the
  // navy turns white. restore() lifts the clip before the frame is drawn.
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(inside, Qt::AlignCenter, text);
  painter.restore();
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame);
}

ClickableImage::ClickableImage(const QPixmap& pixmap, QWidget* parent) : QLabel(parent) {
  setPixmap(pixmap);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Reached by Tab like a button, and pressed by Space or Enter.
  setFocusPolicy(Qt::TabFocus);
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

void ClickableImage::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      emit clicked();
      break;
    default:
      // Other keys go to the base class, so that the picture does not swallow them.
      QLabel::keyPressEvent(event);
  }
}

void ClickableImage::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = rect();
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

GradientBar::GradientBar(const QColor& top, const QColor& bottom, QWidget* parent)
    : QWidget(parent), top_(top), bottom_(bottom) {}

void GradientBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, top_);
  gradient.setColorAt(1, bottom_);
  painter.fillRect(rect(), gradient);
}

// The dialog owns both the button and the shortcut. Nothing is connected to the button's clicked()
// here, so the caller decides what closing does.
QPushButton* AddCloseButton(QDialog* dialog, const QRect& geometry) {
  auto* button = new QPushButton(MakeIcon(DrawnIcon::kClose), QStringLiteral("&Закрыть"), dialog);
  button->setObjectName(QStringLiteral("closeButton"));
  button->setGeometry(geometry);
  button->setDefault(true);
  button->setAutoDefault(true);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), dialog);
  // Esc goes through click(), so it runs the same handlers as the mouse and does nothing while the
  // button is disabled.
  QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
  return button;
}

NamedLineLabel::NamedLineLabel(const QString& separator, QWidget* parent)
    : QLabel(parent), separator_(separator) {}

QString NamedLineLabel::Fitted(const QString& text, const QString& separator,
                               const QFontMetrics& metrics, int width) {
  // The first separator ends the name, and it belongs to the part that is kept whole.
  const qsizetype split = text.indexOf(separator);
  if (metrics.horizontalAdvance(text) <= width || split < 0) return text;
  const QString rest = text.mid(split);
  // In a width of 100 with a rest of 60, the name is shortened to fit 40. If the rest alone is
  // wider than the label, room is negative and is raised to 0.
  const int room = width - metrics.horizontalAdvance(rest);
  return metrics.elidedText(text.left(split), Qt::ElideMiddle, std::max(room, 0)) + rest;
}

void NamedLineLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect area = contentsRect();
  painter.setPen(palette().color(foregroundRole()));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                   Fitted(text(), separator_, fontMetrics(), area.width()));
}

}  // namespace tilvex
