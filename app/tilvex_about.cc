/*
 * Builds a fixed-size dialog from controls placed at set pixel coordinates and reacts to its link
 * and its close button. The signals of both pass through Handle, which runs the matching method by
 * way of RunHandler with this window as the parent. The link changes its font and colour as the
 * pointer enters and leaves, and a click writes a shortcut file before the page is opened.
 */
#include "app/tilvex_about.h"

#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "app/dialogs.h"
#include "app/error_box.h"
#include "app/fonts.h"
#include "app/icons.h"
#include "app/raster_image.h"
#include "app/web_help.h"
#include "app/widgets.h"

namespace tilvex {
namespace {

// The logo stretched to its box, with the colour of its bottom-left pixel
// drawn transparent.
QPixmap LogoPixmap(const QSize& box) {
  // Fast scaling copies existing pixels without blending, so the background keeps one exact colour
  // for the mask to match; smooth scaling would leave a fringe of mixed colours.
  const QImage logo = LogoImage().scaled(box, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QPixmap pixmap = QPixmap::fromImage(logo);
  // Pixels of the chosen colour turn transparent wherever they lie, inside the logo as well as
  // around it.
  pixmap.setMask(
      pixmap.createMaskFromColor(logo.pixelColor(0, logo.height() - 1), Qt::MaskInColor));
  return pixmap;
}

// The parent owns the label. Its size is fitted last, once the font is set.
ShadowLabel* SmallLabel(const QString& text, QWidget* parent, const QPoint& at) {
  auto* label = new ShadowLabel(text, parent);
  label->setFont(ArialFont(8));
  label->setTextColor(Qt::black);
  label->setShadow(parent->palette().color(QPalette::Light), 1);
  label->move(at);
  label->adjustToText();
  return label;
}

// The temporary-files folder. Qt reports none when the folder named by
// TMPDIR does not exist; the name is then used as it is, so that writing
// fails with the folder in the message rather than landing somewhere else.
QString TemporaryFilesFolder() {
  const QString folder = QDir::tempPath();
  if (!folder.isEmpty()) return folder;
  const QString named = qEnvironmentVariable("TMPDIR");
  return named.isEmpty() ? QStringLiteral("/tmp") : named;
}

}  // namespace

// `dialogs` is kept by reference and has to outlive the window, as it does in main, where it is
// declared first.
TFormAbout::TFormAbout(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, kDialogFrame), dialogs_(dialogs) {
  setObjectName(QStringLiteral("FormAbout"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(WindowFont());
  setFixedSize(321, 154);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(8, 8, 122, 96);
  Image1->setPixmap(LogoPixmap(Image1->size()));

  Label1 = new ShadowLabel(QStringLiteral("Tilvex"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont product = TimesFont(53);
  product.setBold(true);
  product.setItalic(true);
  Label1->setFont(product);
  Label1->setTextColor(QColor(128, 0, 0));
  Label1->setShadow(Qt::gray, 2);
  Label1->setGeometry(151, 8, 166, 61);

  Label2 = SmallLabel(QStringLiteral("версия " TILVEX_VERSION), this, QPoint(151, 75));
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = SmallLabel(QStringLiteral("© 2011 OstrandIT"), this, QPoint(8, 110));
  Label3->setObjectName(QStringLiteral("Label3"));

  LinkLabel1 = new LinkLabel(QString::fromLatin1(kProductPageAddress), this);
  LinkLabel1->setObjectName(QStringLiteral("LinkLabel1"));
  LinkLabel1->setFont(ArialFont(8));
  LinkLabel1->setShadow(palette().color(QPalette::Light), 1);
  LinkLabel1->move(8, 130);
  LinkLabel1->adjustToText();
  LinkLabel1->setCursor(Qt::PointingHandCursor);
  connect(LinkLabel1, &LinkLabel::clicked, this,
          [this] { Handle([this] { LinkLabel1Click(LinkLabel1); }); });
  connect(LinkLabel1, &LinkLabel::mouseEntered, this,
          [this] { Handle([this] { LinkLabel1MouseEnter(LinkLabel1); }); });
  connect(LinkLabel1, &LinkLabel::mouseLeft, this,
          [this] { Handle([this] { LinkLabel1MouseLeave(LinkLabel1); }); });

  BitBtn1 = AddCloseButton(this, QRect(224, 116, 89, 30));
  connect(BitBtn1, &QPushButton::clicked, this,
          [this] { Handle([this] { BitBtn1Click(BitBtn1); }); });
}

void TFormAbout::Handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

void TFormAbout::BitBtn1Click(QObject*) { accept(); }

// The shortcut is written first, so an exception from that step reaches Handle and the page is not
// opened.
void TFormAbout::LinkLabel1Click(QObject*) {
  WriteInternetShortcut(LocalPath(TemporaryFilesFolder()), kProductPageAddress);
  dialogs_.OpenWebPage(QUrl(QString::fromLatin1(kProductPageAddress)));
}

void TFormAbout::LinkLabel1MouseEnter(QObject*) {
  QFont font = LinkLabel1->font();
  font.setUnderline(true);
  LinkLabel1->setFont(font);
  LinkLabel1->setTextColor(QColor(0, 0, 255));
}

// Works on a copy of the current font, so family and size stay while the underline and other
// styles are cleared.
void TFormAbout::LinkLabel1MouseLeave(QObject*) {
  QFont font = LinkLabel1->font();
  font.setUnderline(false);
  font.setBold(false);
  font.setItalic(false);
  font.setStrikeOut(false);
  LinkLabel1->setFont(font);
  LinkLabel1->setTextColor(Qt::black);
}

}  // namespace tilvex
