/*
 * Runs the main window: it loads a picture, reads the tile sizes, starts a cut on a background job
 * and shows how the cut goes and ends. Clicks on the tool buttons and arrows pass through Handle
 * to the matching method. Fields such as picture_, job_, options_shown_ and done_shown_ hold the
 * state, and UpdateControls derives from them what is visible and enabled, so code that changes
 * them calls it afterwards. A cut goes from BitBtn1Click through StartRun and RunStarted to
 * RunEnded. The last part saves and restores the window's place, allowing for its frame.
 */
#include "app/tilvex_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/fonts.h"
#include "app/help_page.h"
#include "app/icons.h"
#include "app/picture_view.h"
#include "app/placement.h"
#include "app/raster_image.h"
#include "app/tilvex_about.h"
#include "app/widgets.h"
#include "picture/color.h"
#include "picture/picture.h"
#include "picture/picture_formats.h"
#include "tiling/cut_plan.h"
#include "tiling/tile_geometry.h"

namespace tilvex {
namespace {

const QString kOpenDialogTitle = QStringLiteral("Выбор файла");
// New entries go after the old ones, so that a stored position keeps its
// meaning; the last one lists every kind the program opens.
const QStringList kOpenFilters = {
    QStringLiteral("Изображение GIF (*.gif)"),
    QStringLiteral("Изображение JPG (*.jpg *.jpeg)"),
    QStringLiteral("Изображение BMP (*.bmp)"),
    QStringLiteral("Изображение PNG (*.png)"),
    QStringLiteral("Изображение WebP (*.webp)"),
    QStringLiteral(
        "Все изображения (*.gif *.jpg *.jpeg *.bmp *.png *.webp *.ico *.ani *.wmf *.emf)")};
// Positions count from 1, so this is the first entry of kOpenFilters; moving that entry would
// change when the box for animated tiles comes up checked.
constexpr int kGifTypePosition = 1;

const QString kInputErrorCaption = QStringLiteral("Ошибка ввода");
const QString kFolderPrompt = QStringLiteral("Укажите папку для сохранения фрагментов");
const QString kProcessing = QStringLiteral("Идет обработка изображения...");
const QString kSaving = QStringLiteral("Идет сохранение фрагментов...");
const QString kTitle = QStringLiteral("Обработка изображения");
const QString kGifTiles = QStringLiteral("анимированные GIF");
const QString kDoneTiles = QStringLiteral("Готово. Записано фрагментов: %1");
const QString kDoneNoFormat = QStringLiteral("Готово. Фрагменты не записаны: не выбран формат");
const QString kDoneEmpty = QStringLiteral("Изображение пустое: фрагменты не записаны");
const QString kDoneStopped = QStringLiteral("Остановлено. Фрагменты не записаны");
// The line names the picture of the cut it tells of: another picture may
// have been opened since the cut started.
const QString kDoneLine = QStringLiteral("%1: %2");
const QString kOpenFolder = QStringLiteral("Папка");
const QString kOpenFolderTip = QStringLiteral("Открыть папку с фрагментами");
const QString kOpenMosaic = QStringLiteral("Мозаика");
const QString kOpenMosaicTip = QStringLiteral("Открыть мозаику из фрагментов");
const QString kHelpCaption = QStringLiteral("Справка");
const QString kHelpText =
    QStringLiteral("Справка установлена на этом компьютере вместе с программой.\rОткрыть справку?");
const QString kStop = QStringLiteral("Остановить");
const QString kStopQuestion = QStringLiteral("Прервать разбиение?");

// The light steel blue that inactive title bars had on the desktop the
// window was drawn for; the tool bars fade from it to the face of buttons.
const QColor kInactiveCaption(191, 205, 219);

// ResolveColor comes first because a system colour such as kAppWorkspace has to become a plain
// colour before its channels are read.
QColor SystemColor(Color system_color) {
  const Color c = ResolveColor(system_color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
constexpr Color kAppWorkspace = 0xFF00000C;

// The part of the primary screen left free by panels. With no screen the rectangle is empty and
// its corner is (0, 0), which the callers can still use as an origin.
QRect WorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// No layout manages these labels, so each is sized to its text here; a text set later needs
// another adjustSize, as in LoadPicture.
QLabel* AddLabel(const QString& text, QWidget* parent, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->move(x, y);
  label->adjustSize();
  return label;
}

QToolButton* AddToolButton(const QString& name, const QString& caption, DrawnIcon icon,
                           QWidget* bar, int x, int y, QSize size, int icon_size) {
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(MakeIcon(icon));
  button->setIconSize(QSize(icon_size, icon_size));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  // Tab reaches the button but a click does not move the focus to it, so a size field being edited
  // keeps the keyboard.
  button->setFocusPolicy(Qt::TabFocus);
  button->setGeometry(QRect(QPoint(x, y), size));
  return button;
}

}  // namespace

// CustomizeWindowHint drops the default title-bar buttons, and the listed hints bring back
// minimise and close but not maximise. BuildControls must precede UpdateControls, which uses the
// controls without null tests, and FormCreate comes last because it records the height set by
// resize.
TFormMain::TFormMain(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs),
      cutter_(CutThread::RunJob) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(kTitle);
  setAcceptDrops(true);
  setWindowIcon(ApplicationIcon());
  setFont(WindowFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);
  BuildControls();
  setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);
  resize(kClientWidth, kClientHeight);
  move(WorkArea().topLeft());
  UpdateControls();
  FormCreate(this);
}

TFormMain::~TFormMain() {
  // The run's thread still reports to this window; it stops, removes what it
  // wrote, and ends first.
  if (job_ != nullptr) job_->Stop();
  // The job is a child of this window as well, but Qt deletes children in the base destructor,
  // when this class's own members are already gone. Deleting null, after closeEvent has removed
  // the job, does nothing.
  delete job_;
}

// Controls get this window or one of its panels as parent, so Qt frees them. The coordinates are
// fixed; resizeEvent moves the tool bars and UpdateControls places the line of the finished run.
void TFormMain::BuildControls() {
  ToolBar1 = new GradientBar(kInactiveCaption, palette().color(QPalette::Button), this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setGeometry(0, 0, 213, 46);
  ToolButton2 = AddToolButton(QStringLiteral("ToolButton2"), QStringLiteral("Открыть"),
                              DrawnIcon::kOpen, ToolBar1, 0, 5, QSize(53, 36), 16);
  ToolButton1 = AddToolButton(QStringLiteral("ToolButton1"), QStringLiteral("Сетка"),
                              DrawnIcon::kGrid, ToolBar1, 53, 5, QSize(53, 36), 16);
  ToolButton3 = AddToolButton(QStringLiteral("ToolButton3"), QStringLiteral("Разбить"),
                              DrawnIcon::kCut, ToolBar1, 106, 5, QSize(53, 36), 16);

  ToolBar2 = new GradientBar(kInactiveCaption, palette().color(QPalette::Button), this);
  ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
  ToolBar2->setGeometry(213, 0, 136, 46);
  // The drop-down arrow comes beside the button's 56 pixels, as it does
  // on a tool bar.
  ToolButton19 = AddToolButton(QStringLiteral("ToolButton19"), QStringLiteral("Справка"),
                               DrawnIcon::kHelp, ToolBar2, 0, 1, QSize(56 + 14, 44), 24);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  N1 = PopupMenu1->addAction(MakeIcon(DrawnIcon::kAbout), QStringLiteral("О программе..."));
  N1->setObjectName(QStringLiteral("N1"));
  ToolButton19->setMenu(PopupMenu1);
  // Splits the button in two: its face emits clicked and leads to the help question, while the
  // arrow beside it opens the menu.
  ToolButton19->setPopupMode(QToolButton::MenuButtonPopup);
  ToolButton26 = AddToolButton(QStringLiteral("ToolButton26"), QStringLiteral("Выход"),
                               DrawnIcon::kExit, ToolBar2, 78, 1, QSize(56, 44), 24);

  GroupBox2 = new QGroupBox(QStringLiteral("Исходное изображение"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(8, 52, 205, 47);
  AddLabel(QStringLiteral("высота"), GroupBox2, 8, 22);
  Label_H = AddLabel(QString(), GroupBox2, 58, 22);
  Label_H->setObjectName(QStringLiteral("Label_H"));
  AddLabel(QStringLiteral("ширина"), GroupBox2, 110, 22);
  Label_W = AddLabel(QString(), GroupBox2, 154, 22);
  Label_W->setObjectName(QStringLiteral("Label_W"));
  for (QLabel* label : {Label_H, Label_W}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }

  GroupBox1 = new QGroupBox(QStringLiteral("Разбить"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 105, 205, 47);
  AddLabel(QStringLiteral("высота"), GroupBox1, 8, 21);
  Edit_H = new QLineEdit(QStringLiteral("32"), GroupBox1);
  Edit_H->setObjectName(QStringLiteral("Edit_H"));
  Edit_H->setGeometry(58, 17, 38, 21);
  AddLabel(QStringLiteral("ширина"), GroupBox1, 110, 21);
  Edit_W = new QLineEdit(QStringLiteral("40"), GroupBox1);
  Edit_W->setObjectName(QStringLiteral("Edit_W"));
  Edit_W->setGeometry(154, 17, 38, 21);
  for (QLineEdit* edit : {Edit_H, Edit_W}) {
    // Lifts the default limit of 32767 characters, so that a pasted text reaches the size check
    // whole instead of being cut short.
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setTextMargins(0, 0, 0, 0);
  }

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(219, 56, kThumbnailWidth, kThumbnailHeight);
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  ShowMore = new ClickableImage(ArrowButtonPixmap(true), this);
  ShowMore->setObjectName(QStringLiteral("ShowMore"));
  // The arrow shares the corner (8, 158) with GroupBox3; UpdateControls shows one or the other by
  // options_shown_.
  ShowMore->setGeometry(8, 158, 19, 19);
  connect(ShowMore, &ClickableImage::clicked, this,
          [this] { Handle([this] { ShowMoreClick(ShowMore); }); });

  GroupBox3 = new QGroupBox(QStringLiteral("Сохранять фрагменты"), this);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  GroupBox3->setGeometry(8, 158, 333, 66);
  SaveJPG = new QCheckBox(QStringLiteral("в JPG"), GroupBox3);
  // The object names of the check boxes matter beyond tests: FindBoolProperty looks the boxes up
  // by them, and FormCreate lists them as keys of the stored settings. Renaming one loses its
  // stored value.
  SaveJPG->setObjectName(QStringLiteral("SaveJPG"));
  SaveJPG->setGeometry(9, 18, 97, 17);
  SaveBMP = new QCheckBox(QStringLiteral("в BMP"), GroupBox3);
  SaveBMP->setObjectName(QStringLiteral("SaveBMP"));
  SaveBMP->setGeometry(126, 18, 97, 17);
  SaveUseImageDir = new QCheckBox(QStringLiteral("в папку с исходным изображением"), GroupBox3);
  SaveUseImageDir->setObjectName(QStringLiteral("SaveUseImageDir"));
  SaveUseImageDir->setGeometry(9, 41, 196, 17);
  // Animated tiles of a GIF picture; off and greyed for other pictures.
  SaveGIF = new QCheckBox(kGifTiles, GroupBox3);
  SaveGIF->setObjectName(QStringLiteral("SaveGIF"));
  // A starting place, corrected below for the real width. At 120 pixels wide the box moves to
  // min(207, 333 - 8 - 120) = 205, which leaves 8 pixels to the group's right edge.
  SaveGIF->setGeometry(207, 18, 120, 17);
  SaveGIF->setEnabled(false);
  for (QCheckBox* box : {SaveJPG, SaveBMP, SaveUseImageDir, SaveGIF}) {
    // Starts each box checked except the one for GIF, which waits for a picture that animates.
    box->setChecked(box != SaveGIF);
    // Room for the whole caption where the desktop's check mark is wider.
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  }
  // The GIF box keeps to the group's right edge, whatever its caption takes.
  SaveGIF->move(std::min(SaveGIF->x(), GroupBox3->width() - 8 - SaveGIF->width()), SaveGIF->y());

  Image2 = new ClickableImage(ArrowButtonPixmap(false), this);
  Image2->setObjectName(QStringLiteral("Image2"));
  // Lies 72 pixels below ShowMore, the same amount by which the window grows when the options
  // open.
  Image2->setGeometry(8, 230, 19, 19);
  connect(Image2, &ClickableImage::clicked, this,
          [this] { Handle([this] { Image2Click(Image2); }); });

  // The progress panel lies over the two size group boxes while a run goes.
  Panel2 = new QFrame(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(10, 73, 331, 66);
  Panel2->setFrameStyle(QFrame::Box | QFrame::Plain);
  Panel2->setLineWidth(1);
  QPalette workspace = Panel2->palette();
  workspace.setColor(QPalette::Window, SystemColor(kAppWorkspace));
  Panel2->setPalette(workspace);
  Panel2->setAutoFillBackground(true);
  Label7 = new QLabel(kProcessing, Panel2);
  Label7->setObjectName(QStringLiteral("Label7"));
  Label7->setGeometry(83, 13, 165, 13);
  StopButton = new QPushButton(kStop, Panel2);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->setGeometry(252, 6, 72, 22);
  StopButton->setFocusPolicy(Qt::TabFocus);
  connect(StopButton, &QPushButton::clicked, this, [this] { Handle([this] { StopCut(); }); });
  Gauge1 = new Gauge(Panel2);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(7, 32, 319, 20);
  Gauge1->setProgress(0);
  Panel2->raise();
  // Has to run before the tab order is listed, since it creates OpenFolder and OpenMosaic.
  BuildDoneLine();

  // Tab reaches every control: the tool buttons, the fields, the arrows and
  // the save options.
  QWidget* const tab_order[] = {ToolButton2,  ToolButton1, ToolButton3, ToolButton19,
                                ToolButton26, Edit_H,      Edit_W,      ShowMore,
                                SaveJPG,      SaveBMP,     SaveGIF,     SaveUseImageDir,
                                Image2,       StopButton,  OpenFolder,  OpenMosaic};
  // setTabOrder links two widgets at a time, so the 16 entries are chained by 15 calls, each
  // starting where the last one ended.
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i - 1], tab_order[i]);
  }
  AddShortcuts();
  for (QLineEdit* edit : {Edit_H, Edit_W}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      // Return in a size field acts as the cut button, and the test keeps it without effect while
      // that button is greyed.
      if (ToolButton3->isEnabled()) Handle([this] { BitBtn1Click(ToolButton3); });
    });
  }

  connect(ToolButton2, &QToolButton::clicked, this,
          [this] { Handle([this] { ToolButton2Click(ToolButton2); }); });
  connect(ToolButton1, &QToolButton::clicked, this,
          [this] { Handle([this] { ToolButton1Click(ToolButton1); }); });
  connect(ToolButton3, &QToolButton::clicked, this,
          [this] { Handle([this] { BitBtn1Click(ToolButton3); }); });
  connect(ToolButton19, &QToolButton::clicked, this,
          [this] { Handle([this] { ToolButton19Click(ToolButton19); }); });
  connect(N1, &QAction::triggered, this, [this] { Handle([this] { N1Click(N1); }); });
  connect(ToolButton26, &QToolButton::clicked, this,
          [this] { Handle([this] { ToolButton26Click(ToolButton26); }); });
}

// Builds the line shown after a run. UpdateControls gives it its place and decides whether it and
// its two buttons are seen.
void TFormMain::BuildDoneLine() {
  DoneLine = new QWidget(this);
  DoneLine->setObjectName(QStringLiteral("DoneLine"));
  auto* layout = new QHBoxLayout(DoneLine);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  LabelDone = new QLabel(DoneLine);
  LabelDone->setObjectName(QStringLiteral("LabelDone"));
  // The stretch factor of 1 hands the spare width to the text and keeps the buttons at the right
  // end.
  layout->addWidget(LabelDone, 1);
  auto add_button = [this, layout](const char* name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(DoneLine);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(button);
    return button;
  };
  OpenFolder = add_button("OpenFolder", kOpenFolder, kOpenFolderTip);
  OpenMosaic = add_button("OpenMosaic", kOpenMosaic, kOpenMosaicTip);
  // The folder is read from run_summary_ at the click, not when the line is built, so the button
  // follows the latest run.
  connect(OpenFolder, &QToolButton::clicked, this, [this] {
    dialogs_.OpenWebPage(QUrl::fromLocalFile(QString::fromStdString(run_summary_.output_folder)));
  });
  connect(OpenMosaic, &QToolButton::clicked, this, [this] {
    // The two strings are joined with nothing between them, so the separator has to be part of one
    // of them.
    dialogs_.OpenWebPage(QUrl::fromLocalFile(
        QString::fromStdString(run_summary_.output_folder + run_summary_.result_page)));
  });
}

void TFormMain::AddShortcuts() {
  // The handler is copied into the connection, because the reference passed to `add` is gone by
  // the time a key is pressed.
  auto add = [this](const QKeySequence& keys, const std::function<void()>& handler) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, handler] { Handle(handler); });
  };
  add(QKeySequence::Open, [this] { ToolButton2Click(ToolButton2); });
  add(QKeySequence::HelpContents, [this] { ToolButton19Click(ToolButton19); });
  // The help button's menu opens from the keyboard as a drop-down list's
  // does, so that "О программе..." is reached without a mouse.
  ToolButton19->installEventFilter(this);
}

// Derives the look of the window from the state fields and changes none of them, so it can be
// called after any change and as often as needed.
void TFormMain::UpdateControls() {
  const bool loaded = picture_ != nullptr;
  const bool running = Running();
  ToolButton1->setEnabled(loaded && !running);
  ToolButton3->setEnabled(loaded && !running);
  Label_H->setVisible(loaded);
  Label_W->setVisible(loaded);
  // Both conditions are needed: between StartRun and RunStarted the buttons are already greyed
  // while the panel stays hidden, as the number of tiles is not known yet.
  Panel2->setVisible(running && progress_shown_);
  StopButton->setEnabled(running && !stop_requested_);
  ShowMore->setVisible(!options_shown_);
  GroupBox3->setVisible(options_shown_);
  Image2->setVisible(options_shown_);
  // The line that tells of a finished run sits beside the lower arrow.
  const QWidget* arrow = options_shown_ ? static_cast<QWidget*>(Image2) : ShowMore;
  // In a window 349 pixels wide with the arrow at x = 8 and 19 wide, the line starts at 33 and is
  // 310 wide, which leaves 6 pixels on the right. The max keeps the width from going negative in a
  // very narrow window.
  DoneLine->setGeometry(arrow->x() + arrow->width() + 6, arrow->y(),
                        std::max(0, width() - arrow->x() - arrow->width() - 12), arrow->height());
  DoneLine->setVisible(done_shown_ && !running);
  // The buttons need something to open, so a run that was stopped or wrote no tile files shows the
  // text alone.
  const bool tiles_written = !run_summary_.stopped && run_summary_.tile_files > 0;
  OpenFolder->setVisible(tiles_written);
  OpenMosaic->setVisible(tiles_written && !run_summary_.result_page.empty());
  setWindowTitle(loaded ? QFileInfo(picture_path_).fileName() + QStringLiteral(" — ") + kTitle
                        : kTitle);
}

// Gives the handler to RunHandler with this window as the parent and drops the result, so a caller
// does not learn whether the handler succeeded.
void TFormMain::Handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

// The main window cannot receive these in its constructor, because both are created with it as
// their parent. The methods that use the two pointers test them for null first.
void TFormMain::SetSecondaryWindows(TFormAbout* about, TFormPreview* preview) {
  about_ = about;
  preview_ = preview;
}

// Takes effect with the next StartRun, which passes cutter_ on to the new job.
void TFormMain::SetCutterForTesting(CutThread::Cutter cutter) { cutter_ = std::move(cutter); }

void TFormMain::FormCreate(QObject*) {
  // Held as the client height: the frame is not known before the window is
  // first shown, and the options add the same 72 pixels either way.
  base_height_ = height();
  // The names have the form component.property and are resolved by FindBoolProperty. The GIF box
  // is not among them: LoadPicture sets it anew for each picture.
  settings_store_ = std::make_unique<FormSettingsStore>(
      *this,
      QStringList{QStringLiteral("ShowMore.Visible"), QStringLiteral("SaveBMP.Checked"),
                  QStringLiteral("SaveJPG.Checked"), QStringLiteral("SaveUseImageDir.Checked")});
  // A store that cannot be read leaves the window as it is defined.
  if (!RunHandler(dialogs_, nullptr, [this] { settings_store_->RestoreSettings(); })) return;
  // Restoring ShowMore.Visible changes the flag and the visible controls but not the height, so
  // the window still has to grow by the height of the options.
  if (options_shown_) ShowMoreClick(this);
}

void TFormMain::FormClose(QObject*) { settings_store_->SaveSettings(); }

void TFormMain::closeEvent(QCloseEvent* event) {
  // Refusing the question leaves window and run as they were. Running() is tested again further
  // down because the run can end while the question is on the screen.
  if (Running() && !dialogs_.Ask(this, kTitle, kStopQuestion)) {
    event->ignore();
    return;
  }
  // Settings that cannot be saved are reported, yet the window closes: a
  // program that cannot be left would be worse than a lost placement.
  RunHandler(dialogs_, this, [this] { FormClose(this); });
  // A cut in progress is stopped, and has removed what it wrote, before the
  // window goes: nothing is written once the user has seen it close.
  if (Running()) {
    // Stop comes before delete: the delete waits for the thread, and without the request it would
    // wait for the whole cut. Clearing job_ keeps the destructor from deleting it a second time.
    job_->Stop();
    delete job_;  // waits for the job's thread
    job_ = nullptr;
  }
  event->accept();
  // In main this signal is what ends the event loop, since quitting on the last closed window is
  // turned off there.
  emit ProgramEnd();
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
  // Esc stops a cut; a key event, not a shortcut, so that Esc in the About
  // or preview window still closes that window.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Running()) {
    // StopCut goes through Handle as a click on the stop button does, and the key is then not
    // passed on to the base class.
    Handle([this] { StopCut(); });
    return;
  }
  QWidget::keyPressEvent(event);
}

// Sees the events of ToolButton19 before the button does; AddShortcuts installs it. F4 and
// Alt+Down open the menu, and returning true keeps the key from the button.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ToolButton19 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 ||
        (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))) {
      ToolButton19->showMenu();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormMain::ToolButton2Click(QObject* sender) {
  const std::optional<FileChoice> choice = dialogs_.ChooseFile(
      this, OpenRequest{kOpenDialogTitle, kOpenFilters, last_chosen_file_, file_type_position_});
  if (!choice) return;
  // Path and filter are remembered before the picture is loaded, so after a failed load the dialog
  // still opens with the last choice. The filter must be stored by then anyway, because
  // FilenameEdit1AfterDialog reads it.
  last_chosen_file_ = choice->path;
  file_type_position_ = choice->type_position;
  FilenameEdit1AfterDialog(sender, choice->path, nullptr);
}

void TFormMain::FilenameEdit1AfterDialog(QObject*, const QString& file_name, bool*) {
  LoadPicture(file_name, file_type_position_ == kGifTypePosition);
}

// Serves the command line and dropped files, where no filter was chosen, so animated tiles are
// asked for outright. Loading runs inside Handle, which lets main call this directly.
void TFormMain::OpenPicture(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  last_chosen_file_ = full;
  Handle([this, full] { LoadPicture(full, true); });
}

void TFormMain::LoadPicture(const QString& file_name, bool gif_tiles) {
  // Loads into a local variable first: if this throws, the picture, its path and the labels of the
  // previous one are still in place and agree with each other.
  std::shared_ptr<Picture> picture = LoadPictureAsViewed(LocalPath(file_name));
  // A run in progress keeps its own reference to the picture it cuts.
  picture_ = std::move(picture);
  picture_path_ = file_name;
  // The preview has to let go of the previous picture before the grid window is opened again.
  if (preview_ != nullptr) preview_->ForgetPicture();
  const bool gif = picture_->CutsIntoAnimatedTiles();
  SaveGIF->setEnabled(gif);
  // Checked only for a picture that animates and when the caller wants such tiles. An animated GIF
  // opened through the filter for all images leaves the box enabled but unchecked, since that
  // filter is not position 1.
  SaveGIF->setChecked(gif && gif_tiles);
  // Hides the result of an earlier cut; a cut still running shows its own line when it ends, under
  // the name of its own picture.
  done_shown_ = false;
  Label_H->setText(QString::number(picture_->ImageHeight()));
  Label_W->setText(QString::number(picture_->ImageWidth()));
  Label_H->adjustSize();
  Label_W->adjustSize();
  UpdateControls();
  ShowThumbnail();
}

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Without the acceptance Qt delivers no drop, so several files at once, or a web link, are
  // turned away while still being dragged.
  if (urls.size() == 1 && urls.front().isLocalFile()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return;
  event->acceptProposedAction();
  OpenPicture(urls.front().toLocalFile());
}

// Needs a loaded picture. The old thumbnail is cleared first, so that a failure while drawing does
// not leave it beside the new picture's measurements.
void TFormMain::ShowThumbnail() {
  Image1->clear();
  const int width = picture_->ImageWidth();
  const int height = picture_->ImageHeight();
  // One side beyond the box is enough to ask for scaling; a picture that fits in both directions
  // is not stretched.
  const bool stretch = height > kThumbnailHeight || width > kThumbnailWidth;
  Image1->setPixmap(
      QPixmap::fromImage(DrawFitted(*picture_, kThumbnailWidth, kThumbnailHeight, stretch)));
}

// A box that is checked but disabled does not count, and neither does one without a picture.
bool TFormMain::GifMode() const {
  return picture_ != nullptr && SaveGIF->isEnabled() && SaveGIF->isChecked();
}

void TFormMain::ToolButton1Click(QObject*) {
  if (picture_ == nullptr || preview_ == nullptr) return;
  CutSettings settings;
  if (!ReadTileSizes(&settings)) return;
  // The grid is set before the window is shown, because a modal window holds this method until it
  // closes. The plan takes the height before the width.
  preview_->SetGrid(
      CutPlan(settings, picture_->ImageHeight(), picture_->ImageWidth(), false).Grid());
  dialogs_.ShowModal(*preview_);
}

// Checks both fields and, on a problem, warns the user itself and returns false; callers then
// simply return and must not use `settings`.
bool TFormMain::ReadTileSizes(CutSettings* settings) {
  const auto problem = ValidateTileSizes(Edit_H->text().toStdString(), Edit_W->text().toStdString(),
                                         &settings->tile_height, &settings->tile_width);
  if (!problem) return true;
  dialogs_.Warn(this, kInputErrorCaption, QString::fromUtf8(problem->warning));
  // The wrong text is selected, so that typing replaces it.
  QLineEdit* field = problem->field == TileSizeField::kHeight ? Edit_H : Edit_W;
  field->setFocus();
  field->selectAll();
  return false;
}

// The folder is settled before the sizes are checked, so cancelling the folder dialog ends the
// attempt with no warning about sizes.
void TFormMain::BitBtn1Click(QObject*) {
  if (picture_ == nullptr || Running()) return;
  std::string folder;
  if (SaveUseImageDir->isChecked()) {
    folder = FolderOfFile(LocalPath(picture_path_));
  } else {
    // The browser starts where the last cut went, else beside the picture.
    const QString start = !last_output_folder_.isEmpty() ? last_output_folder_
                                                         : QFileInfo(picture_path_).absolutePath();
    const std::optional<QString> chosen = dialogs_.ChooseFolder(this, kFolderPrompt, start);
    if (!chosen) return;
    folder = OutputFolderFor(LocalPath(*chosen));
    // Remembered before the sizes are checked, so a refused size does not cost the user the chosen
    // folder. It is kept as chosen, not in the form OutputFolderFor returns.
    last_output_folder_ = *chosen;
  }
  CutSettings settings;
  if (!ReadTileSizes(&settings)) return;
  settings.output_folder = folder;
  settings.save_bmp = SaveBMP->isChecked();
  settings.save_jpg = SaveJPG->isChecked();
  // Animated tiles are made only of a picture that animates: the job
  // decides, by the picture.
  settings.gif_mode = SaveGIF->isChecked();
  settings.source_path = LocalPath(picture_path_);
  StartRun(settings);
}

void TFormMain::StartRun(const CutSettings& settings) {
  // Clears what the last run left, so that its folder and page are not offered for this one if it
  // fails.
  run_summary_ = {};
  // Taken now, because picture_path_ may name another picture by the time the run ends.
  run_picture_name_ = QFileInfo(picture_path_).fileName();
  done_shown_ = false;
  stop_requested_ = false;
  job_ = new CutThread(picture_, settings, cutter_, this);
  // The connections are made before Start, so that even the first report finds its receiver.
  connect(job_, &CutThread::Started, this, &TFormMain::RunStarted);
  connect(job_, &CutThread::TileDone, Gauge1, &Gauge::setProgress);
  connect(job_, &CutThread::SavingPages, this, [this] { Label7->setText(kSaving); });
  connect(job_, &CutThread::Ended, this, &TFormMain::RunEnded);
  progress_shown_ = false;
  // job_ is set by now, so the open grid and cut buttons are greyed before the thread begins.
  UpdateControls();
  job_->Start();
}

void TFormMain::RunStarted(int tile_count) {
  // The previous run may have left the label at the text about saving.
  Label7->setText(kProcessing);
  Gauge1->setMaxValue(tile_count);
  Gauge1->setProgress(0);
  progress_shown_ = true;
  UpdateControls();
}

// Only asks the job to stop; the state changes back when the job reports its end to RunEnded. The
// flag greys the button and makes another click or Esc do nothing meanwhile.
void TFormMain::StopCut() {
  if (!Running() || stop_requested_) return;
  stop_requested_ = true;
  job_->Stop();
  UpdateControls();
}

void TFormMain::RunEnded(bool ok, const QString& error) {
  // The error box comes while the window still shows the run; once it is
  // closed the window is back in the loaded state.
  if (!ok) ShowErrorBox(dialogs_, this, error);
  if (ok) run_summary_ = job_->Summary();
  // This method is called by a signal of the job, so deleting the job at once would destroy an
  // object still in use; deleteLater waits for the event loop. The summary has to be copied before
  // job_ is cleared.
  job_->deleteLater();
  job_ = nullptr;
  progress_shown_ = false;
  stop_requested_ = false;
  // After a failure this is skipped and the line stays hidden, since StartRun turned it off.
  if (ok) ShowDone();
  UpdateControls();
}

void TFormMain::ShowDone() {
  const CutSummary& summary = run_summary_;
  // The order of the tests matters: a stopped run says so whatever its counts, and the text about
  // a missing format appears only when there were tiles but no tile files.
  const QString outcome = summary.stopped           ? kDoneStopped
                          : summary.tile_count == 0 ? kDoneEmpty
                          : summary.tile_files > 0  ? kDoneTiles.arg(summary.tile_count)
                                                    : kDoneNoFormat;
  // One call with both arguments fills the two places at once. Chained calls would replace a "%2"
  // that happens to stand in the picture's file name.
  LabelDone->setText(kDoneLine.arg(run_picture_name_, outcome));
  LabelDone->setToolTip(QString::fromStdString(summary.output_folder));
  done_shown_ = true;
}

void TFormMain::ToolButton19Click(QObject*) {
  if (!dialogs_.Ask(this, kHelpCaption, kHelpText)) return;
  dialogs_.OpenWebPage(QUrl::fromLocalFile(FindHelpPage(QCoreApplication::applicationDirPath())));
}

void TFormMain::N1Click(QObject*) {
  if (about_ != nullptr) dialogs_.ShowModal(*about_);
}

// Goes through closeEvent, so the question about a running cut and the saving of the settings
// apply here too.
void TFormMain::ToolButton26Click(QObject*) { close(); }

void TFormMain::ShowMoreClick(QObject*) {
  options_shown_ = true;
  UpdateControls();
  // Counts from base_height_ rather than the present height, so repeated calls do not make the
  // window grow further; FormCreate relies on this when the flag is already set.
  SetClientHeight(base_height_ + kOptionsExtraHeight);
}

void TFormMain::Image2Click(QObject*) {
  options_shown_ = false;
  UpdateControls();
  SetClientHeight(base_height_);
}

// What the frame adds to the client area in width and height. It is null until the window manager
// has framed the window, which SetOuterSize and event use as their test.
QSize TFormMain::FrameExtra() const { return frameGeometry().size() - geometry().size(); }

void TFormMain::SetClientHeight(int height) {
  // The new height replaces one still waiting for the frame, which event would otherwise put in
  // its place later. A waiting width is kept.
  pending_outer_height_.reset();
  resize(width(), height);
}

void TFormMain::SetOuterSize(const QSize& outer) {
  // With a frame adding 8 by 30 pixels, an outer size of 360 by 280 gives a client area of 352 by
  // 250.
  const QSize extra = FrameExtra();
  resize(std::max(0, outer.width() - extra.width()), std::max(0, outer.height() - extra.height()));
  // Before the window manager has framed the window its frame counts as
  // nothing; the size is put right once the frame is known.
  if (extra.isNull()) {
    pending_outer_width_ = outer.width();
    pending_outer_height_ = outer.height();
  }
}

// Lets the base class handle the event first, then applies a size left waiting by SetOuterSize
// once the frame can be measured. Width and height wait separately, because SetClientHeight may
// have dropped the height alone.
bool TFormMain::event(QEvent* event) {
  const bool result = QWidget::event(event);
  const QEvent::Type type = event->type();
  if ((pending_outer_width_ || pending_outer_height_) &&
      (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
      !FrameExtra().isNull()) {
    const QSize extra = FrameExtra();
    const int client_width = pending_outer_width_ ? *pending_outer_width_ - extra.width() : width();
    const int client_height =
        pending_outer_height_ ? *pending_outer_height_ - extra.height() : height();
    // Both are cleared before resize, which can bring a further resize event into this method; a
    // value still waiting would be applied again.
    pending_outer_width_.reset();
    pending_outer_height_.reset();
    resize(std::max(0, client_width), std::max(0, client_height));
  }
  return result;
}

void TFormMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The right tool bar keeps to the right edge; the left one fills the rest.
  ToolBar2->move(width() - ToolBar2->width(), 0);
  // At a width of 349 the right bar takes 136 pixels and the left one gets 213. UpdateControls
  // follows because the line of the finished run also depends on the width.
  ToolBar1->resize(std::max(0, width() - ToolBar2->width()), ToolBar1->height());
  UpdateControls();
}

// Describes the window by its outer rectangle in its normal state, even while it is minimised or
// maximised. ApplyPlacement reads the same form back.
WindowPlacement TFormMain::Placement() const {
  WindowPlacement placement;
  placement.flags = placement_flags_;
  placement.show_cmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
  placement.min_position = min_position_;
  placement.max_position = max_position_;
  QRect outer = frameGeometry();
  // normalGeometry leaves the frame out, so the margins between the present outer and inner
  // rectangles are added to it.
  if (isMinimized() || isMaximized()) {
    const QRect inner = geometry();
    const QRect normal = normalGeometry();
    outer = normal.adjusted(outer.left() - inner.left(), outer.top() - inner.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QPoint origin = WorkArea().topLeft();
  // Coordinates count from the corner of the work area. Right and bottom are the corner plus the
  // size, one past the last pixel, unlike QRect::right().
  placement.normal =
      Rect{outer.left() - origin.x(), outer.top() - origin.y(),
           outer.left() - origin.x() + outer.width(), outer.top() - origin.y() + outer.height()};
  return placement;
}

void TFormMain::ApplyPlacement(const WindowPlacement& placement) {
  // Flags and the two positions are not acted on here; they are held so that Placement returns
  // them unchanged at the next save.
  placement_flags_ = placement.flags;
  min_position_ = placement.min_position;
  max_position_ = placement.max_position;
  const Rect& normal = placement.normal;
  const QPoint origin = WorkArea().topLeft();
  // A window already in the stored place is neither moved nor resized.
  if (Placement().normal == normal) return;
  // A stored place off every screen, or a size the screen cannot hold,
  // would leave a window the user cannot see or reach.
  QList<QRect> areas;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    // The primary screen goes first in the list, and the loop below leaves it out so that it is
    // not listed twice.
    areas.push_back(primary->availableGeometry());
  }
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
  }
  // Far beyond any screen, yet small enough that no sum below overflows.
  auto near = [](int value) { return std::clamp(value, -(1 << 24), 1 << 24); };
  // The stored numbers count from the work area, so its origin is added back. With each limited to
  // 16777216 either way, a width is at most 33554432, which an int holds with room for the sums.
  const QRect stored(
      origin + QPoint(near(normal.left), near(normal.top)),
      QSize(near(normal.right) - near(normal.left), near(normal.bottom) - near(normal.top)));
  // The stored size includes the frame, so the frame is added to the minimum client size as well.
  const QRect fitted = FitOnScreen(stored, areas, minimumSize() + FrameExtra());
  // For a top-level window move sets the corner of the frame, which matches the outer rectangle
  // used here.
  move(fitted.topLeft());
  SetOuterSize(fitted.size());
}

// The thickness of the left border and of the bottom border. The top is not used, as it includes
// the title bar.
QPoint TFormMain::ResizeFrame() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  return QPoint(inner.left() - outer.left(), outer.bottom() - inner.bottom());
}

// Turns a stored name into a pair of functions that read and write the value. Names it does not
// know, or that match no check box, give an empty result.
std::optional<BoolProperty> TFormMain::FindBoolProperty(const QString& component,
                                                        const QString& property) {
  if (component == QLatin1String("ShowMore") && property == QLatin1String("Visible")) {
    // Answers from options_shown_ instead of asking the arrow, because Qt reports a widget as not
    // visible until its window is shown, and the settings are restored before that.
    return BoolProperty{[this] { return !options_shown_; },
                        [this](bool visible) {
                          options_shown_ = !visible;
                          UpdateControls();
                        }};
  }
  if (property == QLatin1String("Checked")) {
    if (auto* box = findChild<QCheckBox*>(component)) {
      // The functions hold a bare pointer to the box, so they must not be used after the window is
      // gone.
      return BoolProperty{[box] { return box->isChecked(); },
                          [box](bool checked) { box->setChecked(checked); }};
    }
  }
  return std::nullopt;
}

}  // namespace tilvex
