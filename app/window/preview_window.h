// The grid preview: the loaded picture with the tile grid drawn over it in
// a colour the user picks, so the tile size can be judged before cutting.
// The window can be resized and the picture zoomed: fitted to the view,
// at its own size, or in steps of the mouse wheel.
#ifndef TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_
#define TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_

#include <QDialog>
#include <QString>
#include <optional>

#include "tiling/tile_geometry.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace tilvex {

class Dialogs;
class Picture;

// The picture the preview draws, read from the main window each time.
class PreviewSource {
 public:
  virtual ~PreviewSource() = default;
  virtual Picture* PreviewPicture() = 0;
};

class PreviewWindow final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kViewWidth = 640;
  static constexpr int kViewHeight = 480;
  // The client area around the view: 657 x 557 with the full view.
  static constexpr int kExtraWidth = 17;
  static constexpr int kExtraHeight = 77;
  // How far the wheel zooms in: eight times the picture's own size, and no
  // more pixels drawn than kMaxZoomedPixels unless the picture has more.
  static constexpr double kMaxZoom = 8.0;
  static constexpr qint64 kMaxZoomedPixels = 4096LL * 4096;

  // The view's size for a screen whose available area is `available`, with
  // `frame` the size the window's frame adds: 640 x 480, or smaller, in the
  // same proportion, when the window would not fit.
  static QSize viewSizeFor(const QSize& available, const QSize& frame);

  PreviewWindow(Dialogs& dialogs, PreviewSource& source, QWidget* parent = nullptr);

  // The grid to draw: the one the cut would cut, from sizes the main window
  // has checked as the cut checks them.
  void setGrid(const TileGrid& grid) { grid_ = grid; }
  // Draws the preview; runs when the window is shown, when the colour or the
  // zoom changes and when a fitted view is resized.
  void drawPreview();
  // Another picture was loaded: what the view shows of the previous one
  // goes, so that a drawing that fails never leaves it on view.
  void forgetPicture();

  // The zoom: fitted to the view, or a scale of the picture's own size
  // (1 for 100%). Each redraws.
  void zoomToFit();
  void zoomTo(double scale);
  // One step of the wheel: in (positive) or out.
  void zoomBy(int steps);
  // The scale the picture is drawn at; nothing while none is drawn.
  std::optional<double> drawnScale() const;
  bool fitted() const { return !zoom_.has_value(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void handle(const std::function<void()>& handler);
  // Sizes the window to what it was last given, or to its first size, as
  // far as the screen it is about to show on holds it.
  void fitToScreen();
  // The largest scale the wheel reaches for `picture`.
  static double MaxScale(Picture& picture);

  Dialogs& dialogs_;
  PreviewSource& source_;
  QLabel* colorLabel_ = nullptr;
  QComboBox* colorCombo_ = nullptr;
  QToolButton* fitButton_ = nullptr;
  QToolButton* actualSizeButton_ = nullptr;
  QLabel* zoomLabel_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  QLabel* view_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  TileGrid grid_;
  // Nothing: fitted to the view.
  std::optional<double> zoom_;
  std::optional<double> drawnScale_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_
