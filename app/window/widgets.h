// Small controls the windows are built from: labels with a shadow, a
// percentage gauge, pictures that act as buttons and a gradient strip for
// the tool bars.
#ifndef TILVEX_APP_WINDOW_WIDGETS_H_
#define TILVEX_APP_WINDOW_WIDGETS_H_

#include <QColor>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QDialog;
class QPushButton;

namespace tilvex {

// A label that draws its text twice: a shadow copy offset to the lower
// right, then the text itself, over the background of its parent.
class ShadowLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor textColor() const { return text_color_; }
  void setTextColor(const QColor& color);
  void setShadow(const QColor& color, int offset);
  // Sizes the label to its text and shadow.
  void adjustToText();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QColor text_color_{Qt::black};
  QColor shadow_color_{Qt::gray};
  int shadow_offset_ = 1;
};

// A shadowed label that reports the mouse entering, leaving and clicking.
class LinkLabel final : public ShadowLabel {
  Q_OBJECT

 public:
  using ShadowLabel::ShadowLabel;

 signals:
  void clicked();
  void mouseEntered();
  void mouseLeft();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A horizontal gauge: a navy bar on white and the whole percentage of done
// over maximum in its middle.
class Gauge final : public QWidget {
  Q_OBJECT

 public:
  explicit Gauge(QWidget* parent = nullptr);

  int maxValue() const { return max_value_; }
  void setMaxValue(int value);
  int progress() const { return progress_; }
  void setProgress(int value);
  // Done over maximum, in whole percent; 0 while the maximum is 0.
  int percentDone() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int max_value_ = 100;
  int progress_ = 0;
};

// A picture that acts as a button, by mouse or keyboard.
class ClickableImage final : public QLabel {
  Q_OBJECT

 public:
  explicit ClickableImage(const QPixmap& pixmap, QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

// A one-line label whose text starts with a name, up to `separator`: when
// the line is too long for the label, the name gives way first (shortened
// in its middle), so that what follows it stays whole. text() keeps the
// whole line.
class NamedLineLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit NamedLineLabel(const QString& separator, QWidget* parent = nullptr);

  // The line as drawn in `width` pixels with the font `metrics`.
  static QString Fitted(const QString& text, const QString& separator, const QFontMetrics& metrics,
                        int width);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString separator_;
};
// A strip painted with a top-to-bottom gradient, under the tool buttons.
class GradientBar final : public QWidget {
  Q_OBJECT

 public:
  GradientBar(const QColor& top, const QColor& bottom, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor top_;
  QColor bottom_;
};

// The frame of the program's dialog windows: a title and a close box, no
// minimise or maximise box.
inline constexpr Qt::WindowFlags kDialogFrame = Qt::Dialog | Qt::CustomizeWindowHint |
                                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                Qt::WindowCloseButtonHint;

// The "&Закрыть" button of a dialog window at `geometry`: Enter and Esc
// press it.
QPushButton* AddCloseButton(QDialog* dialog, const QRect& geometry);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_WIDGETS_H_
