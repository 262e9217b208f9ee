// The main window's controls: where each lies, what it says and which
// handler it calls.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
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

QColor SystemColor(Color system_color) {
  const Color c = ResolveColor(system_color);
  return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}
constexpr Color kAppWorkspace = 0xFF00000C;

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
  button->setFocusPolicy(Qt::TabFocus);
  button->setGeometry(QRect(QPoint(x, y), size));
  return button;
}

}  // namespace

void MainWindow::buildControls() {
  leftToolBar_ = new GradientBar(kInactiveCaption, palette().color(QPalette::Button), this);
  leftToolBar_->setObjectName(QStringLiteral("ToolBar1"));
  leftToolBar_->setGeometry(0, 0, 213, 46);
  openButton_ = AddToolButton(QStringLiteral("ToolButton2"), QStringLiteral("Открыть"),
                              DrawnIcon::kOpen, leftToolBar_, 0, 5, QSize(53, 36), 16);
  gridButton_ = AddToolButton(QStringLiteral("ToolButton1"), QStringLiteral("Сетка"),
                              DrawnIcon::kGrid, leftToolBar_, 53, 5, QSize(53, 36), 16);
  cutButton_ = AddToolButton(QStringLiteral("ToolButton3"), QStringLiteral("Разбить"),
                             DrawnIcon::kCut, leftToolBar_, 106, 5, QSize(53, 36), 16);

  rightToolBar_ = new GradientBar(kInactiveCaption, palette().color(QPalette::Button), this);
  rightToolBar_->setObjectName(QStringLiteral("ToolBar2"));
  rightToolBar_->setGeometry(213, 0, 136, 46);
  // The drop-down arrow comes beside the button's 56 pixels, as it does
  // on a tool bar.
  helpButton_ = AddToolButton(QStringLiteral("ToolButton19"), QStringLiteral("Справка"),
                              DrawnIcon::kHelp, rightToolBar_, 0, 1, QSize(56 + 14, 44), 24);
  helpMenu_ = new QMenu(this);
  helpMenu_->setObjectName(QStringLiteral("PopupMenu1"));
  aboutAction_ =
      helpMenu_->addAction(MakeIcon(DrawnIcon::kAbout), QStringLiteral("О программе..."));
  aboutAction_->setObjectName(QStringLiteral("N1"));
  helpButton_->setMenu(helpMenu_);
  helpButton_->setPopupMode(QToolButton::MenuButtonPopup);
  exitButton_ = AddToolButton(QStringLiteral("ToolButton26"), QStringLiteral("Выход"),
                              DrawnIcon::kExit, rightToolBar_, 78, 1, QSize(56, 44), 24);

  pictureSizeBox_ = new QGroupBox(QStringLiteral("Исходное изображение"), this);
  pictureSizeBox_->setObjectName(QStringLiteral("GroupBox2"));
  pictureSizeBox_->setGeometry(8, 52, 205, 47);
  AddLabel(QStringLiteral("высота"), pictureSizeBox_, 8, 22);
  pictureHeightLabel_ = AddLabel(QString(), pictureSizeBox_, 58, 22);
  pictureHeightLabel_->setObjectName(QStringLiteral("Label_H"));
  AddLabel(QStringLiteral("ширина"), pictureSizeBox_, 110, 22);
  pictureWidthLabel_ = AddLabel(QString(), pictureSizeBox_, 154, 22);
  pictureWidthLabel_->setObjectName(QStringLiteral("Label_W"));
  for (QLabel* label : {pictureHeightLabel_, pictureWidthLabel_}) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }

  tileSizeBox_ = new QGroupBox(QStringLiteral("Разбить"), this);
  tileSizeBox_->setObjectName(QStringLiteral("GroupBox1"));
  tileSizeBox_->setGeometry(8, 105, 205, 47);
  AddLabel(QStringLiteral("высота"), tileSizeBox_, 8, 21);
  tileHeightEdit_ = new QLineEdit(QStringLiteral("32"), tileSizeBox_);
  tileHeightEdit_->setObjectName(QStringLiteral("Edit_H"));
  tileHeightEdit_->setGeometry(58, 17, 38, 21);
  AddLabel(QStringLiteral("ширина"), tileSizeBox_, 110, 21);
  tileWidthEdit_ = new QLineEdit(QStringLiteral("40"), tileSizeBox_);
  tileWidthEdit_->setObjectName(QStringLiteral("Edit_W"));
  tileWidthEdit_->setGeometry(154, 17, 38, 21);
  for (QLineEdit* edit : {tileHeightEdit_, tileWidthEdit_}) {
    edit->setMaxLength(std::numeric_limits<int>::max());
    edit->setTextMargins(0, 0, 0, 0);
  }

  thumbnail_ = new QLabel(this);
  thumbnail_->setObjectName(QStringLiteral("Image1"));
  thumbnail_->setGeometry(219, 56, kThumbnailWidth, kThumbnailHeight);
  thumbnail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  showOptionsArrow_ = new ClickableImage(ArrowButtonPixmap(true), this);
  showOptionsArrow_->setObjectName(QStringLiteral("ShowMore"));
  showOptionsArrow_->setGeometry(8, 158, 19, 19);
  connect(showOptionsArrow_, &ClickableImage::clicked, this,
          [this] { handle([this] { showOptions(); }); });

  saveOptionsBox_ = new QGroupBox(QStringLiteral("Сохранять фрагменты"), this);
  saveOptionsBox_->setObjectName(QStringLiteral("GroupBox3"));
  saveOptionsBox_->setGeometry(8, 158, 333, 66);
  saveJpgBox_ = new QCheckBox(QStringLiteral("в JPG"), saveOptionsBox_);
  saveJpgBox_->setObjectName(QStringLiteral("SaveJPG"));
  saveJpgBox_->setGeometry(9, 18, 97, 17);
  saveBmpBox_ = new QCheckBox(QStringLiteral("в BMP"), saveOptionsBox_);
  saveBmpBox_->setObjectName(QStringLiteral("SaveBMP"));
  saveBmpBox_->setGeometry(126, 18, 97, 17);
  saveBesidePictureBox_ =
      new QCheckBox(QStringLiteral("в папку с исходным изображением"), saveOptionsBox_);
  saveBesidePictureBox_->setObjectName(QStringLiteral("SaveUseImageDir"));
  saveBesidePictureBox_->setGeometry(9, 41, 196, 17);
  // Animated tiles of a GIF picture; off and greyed for other pictures.
  saveGifBox_ = new QCheckBox(kGifTiles, saveOptionsBox_);
  saveGifBox_->setObjectName(QStringLiteral("SaveGIF"));
  saveGifBox_->setGeometry(207, 18, 120, 17);
  saveGifBox_->setEnabled(false);
  for (QCheckBox* box : {saveJpgBox_, saveBmpBox_, saveBesidePictureBox_, saveGifBox_}) {
    box->setChecked(box != saveGifBox_);
    // Room for the whole caption where the desktop's check mark is wider.
    box->resize(std::max(box->width(), box->sizeHint().width()), box->height());
  }
  // The GIF box keeps to the group's right edge, whatever its caption takes.
  saveGifBox_->move(std::min(saveGifBox_->x(), saveOptionsBox_->width() - 8 - saveGifBox_->width()),
                    saveGifBox_->y());

  hideOptionsArrow_ = new ClickableImage(ArrowButtonPixmap(false), this);
  hideOptionsArrow_->setObjectName(QStringLiteral("Image2"));
  hideOptionsArrow_->setGeometry(8, 230, 19, 19);
  connect(hideOptionsArrow_, &ClickableImage::clicked, this,
          [this] { handle([this] { hideOptions(); }); });

  // The progress panel lies over the two size group boxes while a run goes.
  progressPanel_ = new QFrame(this);
  progressPanel_->setObjectName(QStringLiteral("Panel2"));
  progressPanel_->setGeometry(10, 73, 331, 66);
  progressPanel_->setFrameStyle(QFrame::Box | QFrame::Plain);
  progressPanel_->setLineWidth(1);
  QPalette workspace = progressPanel_->palette();
  workspace.setColor(QPalette::Window, SystemColor(kAppWorkspace));
  progressPanel_->setPalette(workspace);
  progressPanel_->setAutoFillBackground(true);
  progressLabel_ = new QLabel(kProcessing, progressPanel_);
  progressLabel_->setObjectName(QStringLiteral("Label7"));
  progressLabel_->setGeometry(83, 13, 165, 13);
  stopButton_ = new QPushButton(kStop, progressPanel_);
  stopButton_->setObjectName(QStringLiteral("StopButton"));
  stopButton_->setGeometry(252, 6, 72, 22);
  stopButton_->setFocusPolicy(Qt::TabFocus);
  connect(stopButton_, &QPushButton::clicked, this, [this] { handle([this] { stopCut(); }); });
  progressGauge_ = new Gauge(progressPanel_);
  progressGauge_->setObjectName(QStringLiteral("Gauge1"));
  progressGauge_->setGeometry(7, 32, 319, 20);
  progressGauge_->setProgress(0);
  progressPanel_->raise();
  buildDoneLine();

  // Tab reaches every control: the tool buttons, the fields, the arrows and
  // the save options.
  QWidget* const tab_order[] = {
      openButton_,       gridButton_,     cutButton_,        helpButton_,
      exitButton_,       tileHeightEdit_, tileWidthEdit_,    showOptionsArrow_,
      saveJpgBox_,       saveBmpBox_,     saveGifBox_,       saveBesidePictureBox_,
      hideOptionsArrow_, stopButton_,     openFolderButton_, openMosaicButton_};
  for (std::size_t i = 1; i < std::size(tab_order); ++i) {
    setTabOrder(tab_order[i - 1], tab_order[i]);
  }
  addShortcuts();
  for (QLineEdit* edit : {tileHeightEdit_, tileWidthEdit_}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (cutButton_->isEnabled()) handle([this] { startCut(); });
    });
  }

  connect(openButton_, &QToolButton::clicked, this,
          [this] { handle([this] { openFromDialog(); }); });
  connect(gridButton_, &QToolButton::clicked, this, [this] { handle([this] { showPreview(); }); });
  connect(cutButton_, &QToolButton::clicked, this, [this] { handle([this] { startCut(); }); });
  connect(helpButton_, &QToolButton::clicked, this, [this] { handle([this] { showHelp(); }); });
  connect(aboutAction_, &QAction::triggered, this, [this] { handle([this] { showAbout(); }); });
  connect(exitButton_, &QToolButton::clicked, this, [this] { handle([this] { exitProgram(); }); });
}

void MainWindow::buildDoneLine() {
  doneLine_ = new QWidget(this);
  doneLine_->setObjectName(QStringLiteral("DoneLine"));
  auto* layout = new QHBoxLayout(doneLine_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  doneLabel_ = new NamedLineLabel(kDoneSeparator, doneLine_);
  doneLabel_->setObjectName(QStringLiteral("LabelDone"));
  layout->addWidget(doneLabel_, 1);
  auto add_button = [this, layout](const char* name, const QString& text, const QString& tip) {
    auto* button = new QToolButton(doneLine_);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(button);
    return button;
  };
  openFolderButton_ = add_button("OpenFolder", kOpenFolder, kOpenFolderTip);
  openMosaicButton_ = add_button("OpenMosaic", kOpenMosaic, kOpenMosaicTip);
  connect(openFolderButton_, &QToolButton::clicked, this, [this] {
    dialogs_.OpenWebPage(QUrl::fromLocalFile(QString::fromStdString(cutSummary_.output_folder)));
  });
  connect(openMosaicButton_, &QToolButton::clicked, this, [this] {
    dialogs_.OpenWebPage(QUrl::fromLocalFile(
        QString::fromStdString(cutSummary_.output_folder + cutSummary_.result_page)));
  });
}

void MainWindow::addShortcuts() {
  auto add = [this](const QKeySequence& keys, const std::function<void()>& handler) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this, handler] { handle(handler); });
  };
  add(QKeySequence::Open, [this] { openFromDialog(); });
  add(QKeySequence::HelpContents, [this] { showHelp(); });
  // The help button's menu opens from the keyboard as a drop-down list's
  // does, so that "О программе..." is reached without a mouse.
  helpButton_->installEventFilter(this);
}

}  // namespace tilvex
