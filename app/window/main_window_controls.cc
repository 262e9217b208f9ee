// The main window's controls: how they are laid out, what they say and
// which handler each calls. Qt's layouts place them, so that the thumbnail
// takes what a larger window gives; at the default size every control
// stands where the window was drawn.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <limits>

#include "app/window/dialogs.h"
#include "app/window/icons.h"
#include "app/window/main_window.h"
#include "app/window/main_window_texts.h"
#include "app/window/widgets.h"
#include "picture/color.h"

namespace tilvex {
namespace {

// The light steel blue that inactive title bars had on the desktop the
// window was drawn for; the tool bars fade from it to the face of buttons.
const QColor kInactiveCaption(191, 205, 219);
constexpr Color kAppWorkspace = 0xFF00000C;

// Room around the controls below the tool bars: left, top, right, bottom.
constexpr QMargins kBodyMargins(8, 6, 10, 5);
constexpr int kSpacing = 6;
// The thumbnail's top lies a little below the first group's.
constexpr int kThumbnailDrop = 4;
constexpr QSize kSizeBox(205, 47);
constexpr QSize kFieldSize(38, 21);
// The drop-down arrow comes beside a tool button, as it does on a tool bar.
constexpr int kMenuArrowWidth = 14;

QColor SystemColor(Color system_color) {
  const Color c = ResolveColor(system_color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

QToolButton* AddToolButton(const char* name, const QString& caption, DrawnIcon icon, QWidget* bar,
                           QSize size, int icon_size) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setText(caption);
  button->setIcon(MakeIcon(icon));
  button->setIconSize(QSize(icon_size, icon_size));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  button->setFixedSize(size);
  bar->layout()->addWidget(button);
  return button;
}

GradientBar* AddToolBar(const char* name, const QColor& bottom, const QMargins& margins,
                        int spacing, QWidget* parent) {
  auto* bar = new GradientBar(kInactiveCaption, bottom, parent);
  bar->setObjectName(QLatin1String(name));
  bar->setFixedHeight(46);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(margins);
  row->setSpacing(spacing);
  return bar;
}

// A group box of two captioned values side by side: "высота" and "ширина"
// with the control after each, at the columns the window was drawn with.
// The group's size is fixed, so the places inside it are too.
QGroupBox* AddPairBox(const char* name, const QString& title, QWidget* first, QWidget* second,
                      int caption_top, int value_top) {
  auto* box = new QGroupBox(title);
  box->setObjectName(QLatin1String(name));
  box->setFixedSize(kSizeBox);
  auto place = [box, caption_top, value_top](const QString& caption, int x, QWidget* value,
                                             int value_x) {
    auto* label = new QLabel(caption, box);
    label->move(x, caption_top);
    label->adjustSize();
    value->setParent(box);
    value->move(value_x, value_top);
  };
  place(QStringLiteral("высота"), 8, first, 58);
  place(QStringLiteral("ширина"), 110, second, 154);
  return box;
}

QLabel* BoldLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(QLatin1String(name));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

QLineEdit* SizeField(const char* name, const QString& text) {
  auto* edit = new QLineEdit(text);
  edit->setObjectName(QLatin1String(name));
  edit->setFixedSize(kFieldSize);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setTextMargins(0, 0, 0, 0);
  return edit;
}

QCheckBox* SaveBox(const char* name, const QString& caption, QWidget* parent) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(true);
  return box;
}

}  // namespace

void MainWindow::buildControls() {
  auto* window_layout = new QVBoxLayout(this);
  window_layout->setContentsMargins(0, 0, 0, 0);
  window_layout->setSpacing(0);
  window_layout->addLayout(buildToolBars());

  // The groups keep their size at the left; the thumbnail takes what a
  // larger window gives.
  auto* groups = new QVBoxLayout;
  groups->setSpacing(kSpacing);
  groups->addWidget(buildPictureSizeBox());
  groups->addWidget(buildTileSizeBox());
  groups->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setSpacing(kSpacing);
  row->addLayout(groups);
  row->addLayout(buildThumbnail(), 1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(kBodyMargins);
  body->setSpacing(kSpacing);
  body->addLayout(row, 1);
  body->addLayout(buildOptions());
  window_layout->addLayout(body, 1);

  buildProgressPanel();
  orderTabs();
  addShortcuts();
  connectControls();
}

QHBoxLayout* MainWindow::buildToolBars() {
  const QColor face = palette().color(QPalette::Button);
  leftToolBar_ = AddToolBar("leftToolBar", face, QMargins(0, 5, 0, 5), 0, this);
  openButton_ = AddToolButton("openButton", QStringLiteral("Открыть"), DrawnIcon::kOpen,
                              leftToolBar_, QSize(53 + kMenuArrowWidth, 36), 16);
  recentMenu_ = new QMenu(this);
  recentMenu_->setObjectName(QStringLiteral("recentMenu"));
  openButton_->setMenu(recentMenu_);
  openButton_->setPopupMode(QToolButton::MenuButtonPopup);
  gridButton_ = AddToolButton("gridButton", QStringLiteral("Сетка"), DrawnIcon::kGrid, leftToolBar_,
                              QSize(53, 36), 16);
  cutButton_ = AddToolButton("cutButton", QStringLiteral("Разбить"), DrawnIcon::kCut, leftToolBar_,
                             QSize(53, 36), 16);
  static_cast<QHBoxLayout*>(leftToolBar_->layout())->addStretch(1);

  // The right bar keeps to the window's right edge: "Справка", a
  // separator's width, "Выход".
  rightToolBar_ = AddToolBar("rightToolBar", face, QMargins(0, 1, 2, 1), 8, this);
  rightToolBar_->setFixedWidth(136);
  helpButton_ = AddToolButton("helpButton", QStringLiteral("Справка"), DrawnIcon::kHelp,
                              rightToolBar_, QSize(56 + kMenuArrowWidth, 44), 24);
  helpMenu_ = new QMenu(this);
  helpMenu_->setObjectName(QStringLiteral("helpMenu"));
  aboutAction_ =
      helpMenu_->addAction(MakeIcon(DrawnIcon::kAbout), QStringLiteral("О программе..."));
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  helpButton_->setMenu(helpMenu_);
  helpButton_->setPopupMode(QToolButton::MenuButtonPopup);
  exitButton_ = AddToolButton("exitButton", QStringLiteral("Выход"), DrawnIcon::kExit,
                              rightToolBar_, QSize(56, 44), 24);

  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(leftToolBar_, 1);
  strip->addWidget(rightToolBar_);
  return strip;
}

QGroupBox* MainWindow::buildPictureSizeBox() {
  pictureHeightLabel_ = BoldLabel("pictureHeightLabel");
  pictureWidthLabel_ = BoldLabel("pictureWidthLabel");
  pictureSizeBox_ = AddPairBox("pictureSizeBox", QStringLiteral("Исходное изображение"),
                               pictureHeightLabel_, pictureWidthLabel_, 22, 22);
  return pictureSizeBox_;
}

QGroupBox* MainWindow::buildTileSizeBox() {
  tileHeightEdit_ = SizeField("tileHeightEdit", QStringLiteral("32"));
  tileWidthEdit_ = SizeField("tileWidthEdit", QStringLiteral("40"));
  tileSizeBox_ =
      AddPairBox("tileSizeBox", QStringLiteral("Разбить"), tileHeightEdit_, tileWidthEdit_, 21, 17);
  return tileSizeBox_;
}

QVBoxLayout* MainWindow::buildThumbnail() {
  thumbnail_ = new QLabel;
  thumbnail_->setObjectName(QStringLiteral("thumbnail"));
  thumbnail_->setMinimumSize(kThumbnailWidth, kThumbnailHeight);
  // Its picture never asks for room: the thumbnail is drawn to the room
  // the layout gives it.
  thumbnail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  thumbnail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  thumbnail_->installEventFilter(this);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, kThumbnailDrop, 0, 0);
  column->addWidget(thumbnail_);
  return column;
}

QVBoxLayout* MainWindow::buildOptions() {
  saveOptionsBox_ = new QGroupBox(QStringLiteral("Сохранять фрагменты"));
  saveOptionsBox_->setObjectName(QStringLiteral("saveOptionsBox"));
  saveOptionsBox_->setFixedHeight(66);
  saveJpgBox_ = SaveBox("saveJpgBox", QStringLiteral("в JPG"), saveOptionsBox_);
  saveBmpBox_ = SaveBox("saveBmpBox", QStringLiteral("в BMP"), saveOptionsBox_);
  saveBesidePictureBox_ = SaveBox(
      "saveBesidePictureBox", QStringLiteral("в папку с исходным изображением"), saveOptionsBox_);
  // Animated tiles of a GIF picture; off and greyed for other pictures.
  saveGifBox_ = SaveBox("saveGifBox", kGifTiles, saveOptionsBox_);
  saveGifBox_->setChecked(false);
  saveGifBox_->setEnabled(false);
  // "в JPG" and "в BMP" at the columns they were drawn at, the GIF box at
  // the group's right edge, the folder box on a line of its own.
  saveJpgBox_->setMinimumWidth(117);
  auto* formats = new QHBoxLayout;
  formats->setSpacing(0);
  formats->addWidget(saveJpgBox_);
  formats->addWidget(saveBmpBox_);
  formats->addStretch(1);
  formats->addSpacing(kSpacing);
  formats->addWidget(saveGifBox_);
  auto* lines = new QVBoxLayout(saveOptionsBox_);
  lines->setContentsMargins(9, 0, 8, 0);
  lines->setSpacing(kSpacing);
  lines->addLayout(formats);
  lines->addWidget(saveBesidePictureBox_);

  showOptionsArrow_ = new ClickableImage(ArrowButtonPixmap(true), this);
  showOptionsArrow_->setObjectName(QStringLiteral("showOptionsArrow"));
  hideOptionsArrow_ = new ClickableImage(ArrowButtonPixmap(false), this);
  hideOptionsArrow_->setObjectName(QStringLiteral("hideOptionsArrow"));
  auto* arrow_row = new QHBoxLayout;
  arrow_row->setSpacing(kSpacing);
  for (ClickableImage* arrow : {showOptionsArrow_, hideOptionsArrow_}) {
    arrow->setFixedSize(19, 19);
    arrow_row->addWidget(arrow);
  }
  // The line that tells of a finished run sits beside the arrow.
  arrow_row->addWidget(buildDoneLine(), 1);

  auto* options = new QVBoxLayout;
  options->setSpacing(kSpacing);
  options->addWidget(saveOptionsBox_);
  options->addLayout(arrow_row);
  return options;
}

QWidget* MainWindow::buildDoneLine() {
  doneLine_ = new QWidget(this);
  doneLine_->setObjectName(QStringLiteral("doneLine"));
  doneLine_->setFixedHeight(19);
  // Kept in its place while hidden, so that the arrow beside it stays put.
  QSizePolicy keep = doneLine_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  doneLine_->setSizePolicy(keep);
  auto* layout = new QHBoxLayout(doneLine_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  doneLabel_ = new NamedLineLabel(kDoneSeparator, doneLine_);
  doneLabel_->setObjectName(QStringLiteral("doneLabel"));
  layout->addWidget(doneLabel_, 1);
  auto add_button = [this, layout](const char* name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(doneLine_);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(button);
    return button;
  };
  openFolderButton_ = add_button("openFolderButton", kOpenFolder, kOpenFolderTip);
  openMosaicButton_ = add_button("openMosaicButton", kOpenMosaic, kOpenMosaicTip);
  return doneLine_;
}

void MainWindow::buildProgressPanel() {
  // The panel lies over the two size group boxes while a run goes
  // (placeProgressPanel), so it is no part of the layout.
  progressPanel_ = new QFrame(this);
  progressPanel_->setObjectName(QStringLiteral("progressPanel"));
  progressPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  progressPanel_->setLineWidth(1);
  QPalette workspace = progressPanel_->palette();
  workspace.setColor(QPalette::Window, SystemColor(kAppWorkspace));
  progressPanel_->setPalette(workspace);
  progressPanel_->setAutoFillBackground(true);
  progressLabel_ = new QLabel(kProcessing, progressPanel_);
  progressLabel_->setObjectName(QStringLiteral("progressLabel"));
  stopButton_ = new QPushButton(kStop, progressPanel_);
  stopButton_->setObjectName(QStringLiteral("stopButton"));
  stopButton_->setFixedSize(72, 22);
  stopButton_->setFocusPolicy(Qt::TabFocus);
  progressBar_ = new Gauge(progressPanel_);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setFixedHeight(20);
  progressBar_->setProgress(0);
  // The caption in the middle of the panel, the stop button at its right
  // in the same row, the gauge across below.
  auto* layout = new QGridLayout(progressPanel_);
  // Inside the panel's one-pixel border.
  layout->setContentsMargins(6, 5, 4, 13);
  layout->setVerticalSpacing(4);
  layout->addWidget(progressLabel_, 0, 0, Qt::AlignCenter);
  layout->addWidget(stopButton_, 0, 0, Qt::AlignRight);
  layout->addWidget(progressBar_, 1, 0);
  placeProgressPanel();
}

void MainWindow::placeProgressPanel() {
  // From just inside the first group's left edge to just past the
  // thumbnail's right one, over the lower part of the two groups.
  const int left = pictureSizeBox_->x() + 2;
  const int right = thumbnail_->geometry().right() + 2;
  progressPanel_->setGeometry(left, pictureSizeBox_->y() + 21, right - left + 1, 66);
  // Laid out at once: a hidden panel's layout waits for it to show.
  progressPanel_->layout()->invalidate();
  progressPanel_->layout()->activate();
  progressPanel_->raise();
}

void MainWindow::orderTabs() {
  // Tab reaches every control: the tool buttons, the fields, the arrows and
  // the save options.
  QWidget* const tab_order[] = {
      openButton_,       gridButton_,     cutButton_,        helpButton_,
      exitButton_,       tileHeightEdit_, tileWidthEdit_,    showOptionsArrow_,
      saveJpgBox_,       saveBmpBox_,     saveGifBox_,       saveBesidePictureBox_,
      hideOptionsArrow_, stopButton_,     openFolderButton_, openMosaicButton_};
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    QWidget::setTabOrder(tab_order[i - 1], tab_order[i]);
  }
}

void MainWindow::addShortcuts() {
  auto add = [this](const QKeySequence& keys, const std::function<void()>& handler) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, handler] { handle(handler); });
  };
  add(QKeySequence::Open, [this] { openFromDialog(); });
  add(QKeySequence::HelpContents, [this] { showHelp(); });
  add(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { exitProgram(); });
  // The menus of the open and help buttons open from the keyboard as a
  // drop-down list's does, so that the recent pictures and "О программе..."
  // are reached without a mouse.
  openButton_->installEventFilter(this);
  helpButton_->installEventFilter(this);
}

void MainWindow::connectControls() {
  auto on_click = [this](auto* sender, auto signal, void (MainWindow::*action)()) {
    connect(sender, signal, this,
            [this, action] { handle([this, action] { (this->*action)(); }); });
  };
  on_click(openButton_, &QToolButton::clicked, &MainWindow::openFromDialog);
  on_click(gridButton_, &QToolButton::clicked, &MainWindow::showPreview);
  on_click(cutButton_, &QToolButton::clicked, &MainWindow::startCut);
  on_click(helpButton_, &QToolButton::clicked, &MainWindow::showHelp);
  on_click(aboutAction_, &QAction::triggered, &MainWindow::showAbout);
  on_click(exitButton_, &QToolButton::clicked, &MainWindow::exitProgram);
  on_click(showOptionsArrow_, &ClickableImage::clicked, &MainWindow::showOptions);
  on_click(hideOptionsArrow_, &ClickableImage::clicked, &MainWindow::hideOptions);
  on_click(stopButton_, &QPushButton::clicked, &MainWindow::stopCut);
  for (QLineEdit* edit : {tileHeightEdit_, tileWidthEdit_}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (cutButton_->isEnabled()) handle([this] { startCut(); });
    });
  }
  connect(openFolderButton_, &QToolButton::clicked, this, [this] {
    dialogs_.OpenWebPage(QUrl::fromLocalFile(QString::fromStdString(cutSummary_.output_folder)));
  });
  connect(openMosaicButton_, &QToolButton::clicked, this, [this] {
    dialogs_.OpenWebPage(QUrl::fromLocalFile(
        QString::fromStdString(cutSummary_.output_folder + cutSummary_.result_page)));
  });
  connect(recentMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
}

}  // namespace tilvex
