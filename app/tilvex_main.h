// The main window: the loaded picture with its thumbnail and size, the tile
// size fields, the save options, the progress panel of a cutting run and the
// tool bars from which everything else is reached.
#ifndef TILVEX_APP_TILVEX_MAIN_H_
#define TILVEX_APP_TILVEX_MAIN_H_

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/cut_thread.h"
#include "app/settings_store.h"
#include "app/tilvex_preview.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QAction;
class QToolButton;

namespace tilvex {

class ClickableImage;
class Dialogs;
class Gauge;
class GradientBar;
class Picture;
class TFormAbout;

class TFormMain final : public QWidget, public PreviewSource, public StoredWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 349;
  static constexpr int kClientHeight = 182;
  static constexpr int kOptionsExtraHeight = 72;
  static constexpr int kThumbnailWidth = 120;
  static constexpr int kThumbnailHeight = 96;
  // The smallest client area: the right tool bar, with "Справка" and
  // "Выход", stays whole.
  static constexpr int kMinimumClientWidth = 136;
  static constexpr int kMinimumClientHeight = 46;

  // Creates the window and restores its settings (FormCreate).
  explicit TFormMain(Dialogs& dialogs, QWidget* parent = nullptr);
  // Waits for a run that is still writing.
  ~TFormMain() override;

  // The About and preview windows, made after this one.
  void SetSecondaryWindows(TFormAbout* about, TFormPreview* preview);
  // Puts another run in place of the cutting run, for tests.
  void SetCutterForTesting(CutThread::Cutter cutter);

  // Event handlers; each takes the control that sent the event.
  void FormCreate(QObject* sender);
  // Saves the settings; fails when they cannot be saved (the window closes
  // all the same, after the error box).
  void FormClose(QObject* sender);
  void ToolButton2Click(QObject* sender);
  void FilenameEdit1AfterDialog(QObject* sender, const QString& file_name, bool* action);
  void ToolButton1Click(QObject* sender);
  void BitBtn1Click(QObject* sender);
  void ToolButton19Click(QObject* sender);
  void N1Click(QObject* sender);
  void ToolButton26Click(QObject* sender);
  void ShowMoreClick(QObject* sender);
  void Image2Click(QObject* sender);

  // Opens a picture named outside the open dialog (on the command line, or
  // dropped on the window); a failure shows in the error box. A GIF opened
  // so makes animated tiles.
  void OpenPicture(const QString& path);

  // The state other windows, the settings store and tests look at.
  bool Running() const { return job_ != nullptr; }
  int BaseHeight() const { return base_height_; }
  const QString& LastChosenFile() const { return last_chosen_file_; }
  int FileTypePosition() const { return file_type_position_; }
  // Animated GIF tiles: the loaded picture is a GIF and "анимированные GIF"
  // is ticked (it is, when the open dialog stood at "Изображение GIF").
  bool GifMode() const;

  // PreviewSource.
  Picture* PreviewPicture() override { return picture_.get(); }

  // StoredWindow.
  WindowPlacement Placement() const override;
  void ApplyPlacement(const WindowPlacement& placement) override;
  QPoint ResizeFrame() const override;
  std::optional<BoolProperty> FindBoolProperty(const QString& component,
                                               const QString& property) override;

 signals:
  // The window has closed and no run is writing any more: the program ends.
  void ProgramEnd();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls();
  void BuildDoneLine();
  void AddShortcuts();
  // Loads `file_name` as the window's picture; `gif_tiles` ticks
  // "анимированные GIF" when the picture is a GIF.
  void LoadPicture(const QString& file_name, bool gif_tiles);
  // Tells, under the fields, that a cut finished and what it wrote.
  void ShowDone();
  // Sets every enabled and visible state from the window's state.
  void UpdateControls();
  // Runs a handler, showing what leaves it in the error box.
  void Handle(const std::function<void()>& handler);
  void ShowThumbnail();
  // Checks the size fields as a cut does; on a wrong one, warns and puts
  // the focus there.
  bool ReadTileSizes(CutSettings* settings);
  void StartRun(const CutSettings& settings);
  // Asks a cut in progress to stop; it removes what it wrote.
  void StopCut();
  void RunStarted(int tile_count);
  void RunEnded(bool ok, const QString& error);
  QSize FrameExtra() const;
  void SetOuterSize(const QSize& outer);
  void SetClientHeight(int height);

  Dialogs& dialogs_;
  TFormAbout* about_ = nullptr;
  TFormPreview* preview_ = nullptr;
  std::unique_ptr<FormSettingsStore> settings_store_;
  CutThread::Cutter cutter_;

  // The loaded picture, shared with a run in progress, which keeps it alive
  // and is the only one to touch it until the run ends.
  std::shared_ptr<Picture> picture_;
  QString picture_path_;
  QString last_chosen_file_;
  int file_type_position_ = 1;
  int base_height_ = 0;
  bool options_shown_ = false;
  CutThread* job_ = nullptr;
  bool progress_shown_ = false;
  bool stop_requested_ = false;
  // What the last cut wrote, for the line that tells of it.
  CutSummary run_summary_;
  QString run_picture_name_;
  bool done_shown_ = false;
  QString last_output_folder_;

  // Placement values that have no counterpart in Qt's windows, kept so that
  // a save writes back what a restore read.
  int placement_flags_ = 0;
  QPoint min_position_{-1, -1};
  QPoint max_position_{-1, -1};
  // An outer width and height to apply once the window manager has told
  // the frame size.
  std::optional<int> pending_outer_width_;
  std::optional<int> pending_outer_height_;

  // Components, by the names the window was designed with.
  GradientBar* ToolBar1 = nullptr;
  GradientBar* ToolBar2 = nullptr;
  QToolButton* ToolButton2 = nullptr;
  QToolButton* ToolButton1 = nullptr;
  QToolButton* ToolButton3 = nullptr;
  QToolButton* ToolButton19 = nullptr;
  QToolButton* ToolButton26 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* N1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QLabel* Label_H = nullptr;
  QLabel* Label_W = nullptr;
  QLineEdit* Edit_H = nullptr;
  QLineEdit* Edit_W = nullptr;
  QLabel* Image1 = nullptr;
  ClickableImage* ShowMore = nullptr;
  ClickableImage* Image2 = nullptr;
  QCheckBox* SaveJPG = nullptr;
  QCheckBox* SaveBMP = nullptr;
  QCheckBox* SaveUseImageDir = nullptr;
  QCheckBox* SaveGIF = nullptr;
  QFrame* Panel2 = nullptr;
  QLabel* Label7 = nullptr;
  Gauge* Gauge1 = nullptr;
  QPushButton* StopButton = nullptr;
  QWidget* DoneLine = nullptr;
  QLabel* LabelDone = nullptr;
  QToolButton* OpenFolder = nullptr;
  QToolButton* OpenMosaic = nullptr;
};

}  // namespace tilvex

#endif  // TILVEX_APP_TILVEX_MAIN_H_
