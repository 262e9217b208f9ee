/*
 * Builds the small fixed-size box with the logo, product name, version, notice and web link, and
 * answers the mouse on that link. The constructor makes the controls and connects them. The link's
 * signals go through handle to RunHandler, so an exception ends in an error box instead of passing
 * through Qt's signal delivery. A click runs openProductPage, while entering and leaving the link
 * switch its look. The close button is connected straight to accept.
 */
#include "app/window/about_window.h"

#include <QBitmap>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/fonts.h"
#include "app/window/icons.h"
#include "app/window/raster_image.h"
#include "app/window/web_help.h"
#include "app/window/widgets.h"

namespace tilvex {
namespace {

// The logo stretched to its box, with the colour of its bottom-left pixel
// drawn transparent.
QPixmap LogoPixmap(const QSize& box) {
  // Fast scaling picks existing pixels and blends none, so the background keeps one exact colour.
  // Smooth scaling would leave mixed shades at the edges that the mask, which matches a single
  // colour, would miss.
  const QImage logo = LogoImage().scaled(box, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  QPixmap pixmap = QPixmap::fromImage(logo);
  pixmap.setMask(
      pixmap.createMaskFromColor(logo.pixelColor(0, logo.height() - 1), Qt::MaskInColor));
  return pixmap;
}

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
  // Reached with an empty name too, so an unset and an empty TMPDIR both give /tmp.
  return named.isEmpty() ? QStringLiteral("/tmp") : named;
}

}  // namespace

// The window keeps a reference to `dialogs`, which must outlive it. The controls are children of
// the window, and Qt deletes them with it.
AboutWindow::AboutWindow(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, kDialogFrame), dialogs_(dialogs) {
  setObjectName(QStringLiteral("aboutWindow"));
  setWindowTitle(QStringLiteral("О программе"));
  setFont(WindowFont());
  // The positions below are plain pixels inside this size. The close button, for one, ends at 224
  // + 89 = 313 and 116 + 30 = 146, which leaves 8 pixels to the right and below.
  setFixedSize(321, 154);

  logo_ = new QLabel(this);
  logo_->setObjectName(QStringLiteral("logo"));
  logo_->setGeometry(8, 8, 122, 96);
  // The label's size is already 122 × 96 here; taken before setGeometry, it would scale the logo
  // to the wrong box.
  logo_->setPixmap(LogoPixmap(logo_->size()));

  productLabel_ = new ShadowLabel(QStringLiteral("Tilvex"), this);
  productLabel_->setObjectName(QStringLiteral("productLabel"));
  QFont product = TimesFont(53);
  product.setBold(true);
  product.setItalic(true);
  productLabel_->setFont(product);
  productLabel_->setTextColor(QColor(128, 0, 0));
  productLabel_->setShadow(Qt::gray, 2);
  productLabel_->setGeometry(151, 8, 166, 61);

  // TILVEX_VERSION must be a string literal, as it is joined to the text at compile time.
  versionLabel_ = SmallLabel(QStringLiteral("версия " TILVEX_VERSION), this, QPoint(151, 75));
  versionLabel_->setObjectName(QStringLiteral("versionLabel"));
  noticeLabel_ = SmallLabel(QStringLiteral("© 2011 OstrandIT"), this, QPoint(8, 110));
  noticeLabel_->setObjectName(QStringLiteral("noticeLabel"));

  linkLabel_ = new LinkLabel(QString::fromLatin1(kProductPageAddress), this);
  linkLabel_->setObjectName(QStringLiteral("webLink"));
  linkLabel_->setFont(ArialFont(8));
  linkLabel_->setShadow(palette().color(QPalette::Light), 1);
  linkLabel_->move(8, 130);
  linkLabel_->adjustToText();
  linkLabel_->setCursor(Qt::PointingHandCursor);
  connect(linkLabel_, &LinkLabel::clicked, this, [this] { handle([this] { openProductPage(); }); });
  connect(linkLabel_, &LinkLabel::mouseEntered, this,
          [this] { handle([this] { highlightLink(); }); });
  connect(linkLabel_, &LinkLabel::mouseLeft, this,
          [this] { handle([this] { unhighlightLink(); }); });

  closeButton_ = AddCloseButton(this, QRect(224, 116, 89, 30));
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutWindow::handle(const std::function<void()>& handler) {
  RunHandler(dialogs_, this, handler);
}

void AboutWindow::openProductPage() {
  // The shortcut comes first: if writing it throws, the page is not opened and the error box
  // appears instead.
  WriteInternetShortcut(LocalPath(TemporaryFilesFolder()), kProductPageAddress);
  dialogs_.OpenWebPage(QUrl(QString::fromLatin1(kProductPageAddress)));
}

void AboutWindow::highlightLink() {
  QFont font = linkLabel_->font();
  font.setUnderline(true);
  linkLabel_->setFont(font);
  linkLabel_->setTextColor(QColor(0, 0, 255));
}

void AboutWindow::unhighlightLink() {
  // Family and size stay as they are; the style flags are all cleared, not just the underline that
  // highlightLink sets.
  QFont font = linkLabel_->font();
  font.setUnderline(false);
  font.setBold(false);
  font.setItalic(false);
  font.setStrikeOut(false);
  linkLabel_->setFont(font);
  linkLabel_->setTextColor(Qt::black);
}

}  // namespace tilvex
