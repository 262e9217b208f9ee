// The grid preview: the loaded picture with the tile grid drawn over it in
// a colour the user picks, so the tile size can be judged before cutting.
#ifndef TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_
#define TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_

#include <QDialog>
#include <QString>

#include "tiling/tile_geometry.h"

class QComboBox;
class QLabel;
class QPushButton;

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

  // The view's size for a screen whose available area is `available`, with
  // `frame` the size the window's frame adds: 640 x 480, or smaller, in the
  // same proportion, when the window would not fit.
  static QSize viewSizeFor(const QSize& available, const QSize& frame);

  PreviewWindow(Dialogs& dialogs, PreviewSource& source, QWidget* parent = nullptr);

  // The grid to draw: the one the cut would cut, from sizes the main window
  // has checked as the cut checks them.
  void setGrid(const TileGrid& grid) { grid_ = grid; }
  // Draws the preview; runs when the window is shown and when the colour
  // changes.
  void drawPreview();
  // Another picture was loaded: what the view shows of the previous one
  // goes, so that a drawing that fails never leaves it on view.
  void forgetPicture();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void handle(const std::function<void()>& handler);
  // Sizes the window and its view to the screen it is about to show on.
  void fitToScreen();

  Dialogs& dialogs_;
  PreviewSource& source_;
  QLabel* colorLabel_ = nullptr;
  QComboBox* colorCombo_ = nullptr;
  QLabel* view_ = nullptr;
  QPushButton* closeButton_ = nullptr;
  QSize viewSize_{kViewWidth, kViewHeight};
  TileGrid grid_;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_PREVIEW_WINDOW_H_
