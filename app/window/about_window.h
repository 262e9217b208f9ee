// The About window: product name, version, the maker's notice and the
// product's web address, which opens the web page when clicked.
#ifndef TILVEX_APP_WINDOW_ABOUT_WINDOW_H_
#define TILVEX_APP_WINDOW_ABOUT_WINDOW_H_

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace tilvex {

class Dialogs;
class LinkLabel;
class ShadowLabel;

class AboutWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(Dialogs& dialogs, QWidget* parent = nullptr);

  // Writes the Internet shortcut file and opens the product's web page.
  void openProductPage();
  // The address underlines and turns blue under the mouse, as a link does.
  void highlightLink();
  void unhighlightLink();

 private:
  void handle(const std::function<void()>& handler);

  Dialogs& dialogs_;
  QLabel* logo_ = nullptr;
  ShadowLabel* productLabel_ = nullptr;
  ShadowLabel* versionLabel_ = nullptr;
  ShadowLabel* noticeLabel_ = nullptr;
  LinkLabel* linkLabel_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_ABOUT_WINDOW_H_
