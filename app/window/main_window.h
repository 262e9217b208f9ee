// The main window: the loaded picture with its thumbnail and size, the tile
// size fields, the save options, the progress panel of a cutting run and the
// tool bars from which everything else is reached. Its code lies in one
// file a job: main_window.cc (state, closing, small handlers),
// main_window_controls.cc, main_window_picture.cc, main_window_cut.cc and
// main_window_settings.cc.
#ifndef TILVEX_APP_WINDOW_MAIN_WINDOW_H_
#define TILVEX_APP_WINDOW_MAIN_WINDOW_H_

#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "app/window/cut_thread.h"
#include "app/window/preview_window.h"
#include "app/window/settings_store.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QAction;
class QToolButton;
class QVBoxLayout;

namespace tilvex {

class ClickableImage;
class Dialogs;
class Gauge;
class GradientBar;
class NamedLineLabel;
class Picture;
class AboutWindow;

class MainWindow final : public QWidget, public PreviewSource, public StoredWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 349;
  static constexpr int kClientHeight = 182;
  static constexpr int kOptionsExtraHeight = 72;
  static constexpr int kThumbnailWidth = 120;
  static constexpr int kThumbnailHeight = 96;
  // The open dialog's entry that lists every kind the program opens, where
  // it stands at each start.
  static constexpr int kAllPicturesPosition = 6;

  // Creates the window and restores its settings.
  explicit MainWindow(Dialogs& dialogs, QWidget* parent = nullptr);
  // Stops a cut still going and waits until it has removed what it wrote.
  ~MainWindow() override;

  // The About and preview windows, made after this one.
  void setSecondaryWindows(AboutWindow* about, PreviewWindow* preview);
  // Where "Справка" looks for the help page (beside the program unless
  // told otherwise).
  void setHelpPage(const QString& path) { helpPage_ = path; }
  // Puts another run in place of the cutting run, for tests.
  void setCutterForTesting(CutThread::Cutter cutter);

  // What the user does; each fails with the message of what went wrong,
  // which the controls show in the error box.
  //
  // Runs the open dialog and loads the chosen picture.
  void openFromDialog();
  // Shows the picture with the grid the cut would cut, once the size fields
  // are right.
  void showPreview();
  // Checks the sizes, chooses the output folder and starts the cut.
  void startCut();
  // Asks a cut in progress to stop; it removes what it wrote.
  void stopCut();
  // Offers the help page installed with the program.
  void showHelp();
  void showAbout();
  void exitProgram();
  // Ends the program on a signal from outside (app/end_signals.h): as a
  // close, without the question; a cut in progress stops and removes what
  // it wrote first.
  void endOnSignal();
  // Shows or hides the save options, growing or shrinking the window.
  void showOptions();
  void hideOptions();

  // Opens a picture named outside the open dialog (on the command line, or
  // dropped on the window); a failure shows in the error box. A GIF opened
  // so makes animated tiles.
  void openPicture(const QString& path);

  // The state other windows, the settings store and tests look at.
  bool isCutRunning() const { return cutThread_ != nullptr; }
  int baseHeight() const { return baseHeight_; }
  const QString& lastChosenFile() const { return lastChosenFile_; }
  int fileTypePosition() const { return fileTypePosition_; }
  // Animated GIF tiles: the loaded picture is a GIF and "анимированные GIF"
  // is ticked (it is, when the open dialog stood at "Изображение GIF").
  bool gifMode() const;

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
  void programEnd();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Restores the placement and the options when the window is made;
  // saves them when it closes (failing when they cannot be saved).
  void restoreSettings();
  void saveSettings();

  // The controls, a group at a time (main_window_controls.cc).
  void buildControls();
  QHBoxLayout* buildToolBars();
  QGroupBox* buildPictureSizeBox();
  QGroupBox* buildTileSizeBox();
  QVBoxLayout* buildThumbnail();
  QVBoxLayout* buildOptions();
  QWidget* buildDoneLine();
  void buildProgressPanel();
  void orderTabs();
  void addShortcuts();
  void connectControls();
  // Puts the progress panel over the two size groups, wherever the layout
  // has put them.
  void placeProgressPanel();
  // The recent pictures, newest first, as the open button's menu offers them.
  void fillRecentMenu();
  // Takes a drag or drop of one picture the window can open, as a copy;
  // false (and ignored) for anything else.
  bool takeDrag(QDropEvent* event);
  // Loads `file_name` as the window's picture; `gif_tiles` ticks
  // "анимированные GIF" when the picture is a GIF.
  void loadPicture(const QString& file_name, bool gif_tiles);
  // Tells, under the fields, that a cut finished and what it wrote.
  void showDone();
  // Sets every enabled and visible state from the window's state.
  void updateControls();
  // Runs a handler, showing what leaves it in the error box.
  void handle(const std::function<void()>& handler);
  void showThumbnail();
  // Checks the size fields as a cut does; on a wrong one, warns and puts
  // the focus there.
  bool readTileSizes(CutSettings* settings);
  // Checks that the cut would write some tile file; otherwise warns, shows
  // the save options and puts the focus on "в JPG".
  bool checkTileFormats();
  void runCut(const CutSettings& settings);
  void cutStarted(int tile_count);
  void cutCommitting();
  void cutEnded(bool ok, const QString& error);
  QSize frameExtra() const;
  void setOuterSize(const QSize& outer);
  void setClientHeight(int height);

  Dialogs& dialogs_;
  AboutWindow* about_ = nullptr;
  PreviewWindow* preview_ = nullptr;
  std::unique_ptr<FormSettingsStore> settingsStore_;
  CutThread::Cutter cutter_;
  QString helpPage_;

  // The loaded picture, shared with a run in progress, which keeps it alive
  // and is the only one to touch it until the run ends.
  std::shared_ptr<Picture> picture_;
  QString picturePath_;
  QString lastChosenFile_;
  int fileTypePosition_ = kAllPicturesPosition;
  int baseHeight_ = 0;
  bool optionsShown_ = false;
  CutThread* cutThread_ = nullptr;
  bool progressShown_ = false;
  bool stopRequested_ = false;
  // The cut moves its files into place and no longer stops.
  bool committing_ = false;
  // A signal asked the program to end: it closes once the cut has ended.
  bool endRequested_ = false;
  // What the last cut wrote, for the line that tells of it.
  CutSummary cutSummary_;
  QString cutPictureName_;
  bool doneShown_ = false;
  QString lastOutputFolder_;

  // Placement values that have no counterpart in Qt's windows, kept so that
  // a save writes back what a restore read.
  int placementFlags_ = 0;
  QPoint minPosition_{-1, -1};
  QPoint maxPosition_{-1, -1};
  // An outer width and height to apply once the window manager has told
  // the frame size.
  std::optional<int> pendingOuterWidth_;
  std::optional<int> pendingOuterHeight_;
  // The restore gave the window a stored place and size.
  bool placementRestored_ = false;

  // The controls, each object named as its member (cutButton, progressBar,
  // ...); the settings file keeps its own names for the four it stores.
  GradientBar* leftToolBar_ = nullptr;
  GradientBar* rightToolBar_ = nullptr;
  QToolButton* openButton_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QToolButton* gridButton_ = nullptr;
  QToolButton* cutButton_ = nullptr;
  QToolButton* helpButton_ = nullptr;
  QToolButton* exitButton_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QAction* aboutAction_ = nullptr;
  QGroupBox* tileSizeBox_ = nullptr;
  QGroupBox* pictureSizeBox_ = nullptr;
  QGroupBox* saveOptionsBox_ = nullptr;
  QLabel* pictureHeightLabel_ = nullptr;
  QLabel* pictureWidthLabel_ = nullptr;
  QLineEdit* tileHeightEdit_ = nullptr;
  QLineEdit* tileWidthEdit_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  ClickableImage* showOptionsArrow_ = nullptr;
  ClickableImage* hideOptionsArrow_ = nullptr;
  QCheckBox* saveJpgBox_ = nullptr;
  QCheckBox* saveBmpBox_ = nullptr;
  QCheckBox* saveBesidePictureBox_ = nullptr;
  QCheckBox* saveGifBox_ = nullptr;
  QFrame* progressPanel_ = nullptr;
  QLabel* progressLabel_ = nullptr;
  Gauge* progressBar_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QWidget* doneLine_ = nullptr;
  NamedLineLabel* doneLabel_ = nullptr;
  QToolButton* openFolderButton_ = nullptr;
  QToolButton* openMosaicButton_ = nullptr;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_MAIN_WINDOW_H_
