// The About window: product name, version, the maker's notice and the
// product's web address, which opens the web page when clicked.
#ifndef TILVEX_APP_TILVEX_ABOUT_H_
#define TILVEX_APP_TILVEX_ABOUT_H_

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace tilvex {

class Dialogs;
class LinkLabel;
class ShadowLabel;

class TFormAbout final : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAbout(Dialogs& dialogs, QWidget* parent = nullptr);

  void BitBtn1Click(QObject* sender);
  // Writes the Internet shortcut file and opens the product's web page;
  // the help prompt calls it too, with this window hidden.
  void LinkLabel1Click(QObject* sender);
  void LinkLabel1MouseEnter(QObject* sender);
  void LinkLabel1MouseLeave(QObject* sender);

 private:
  void Handle(const std::function<void()>& handler);

  Dialogs& dialogs_;
  QLabel* Image1 = nullptr;
  ShadowLabel* Label1 = nullptr;
  ShadowLabel* Label2 = nullptr;
  ShadowLabel* Label3 = nullptr;
  LinkLabel* LinkLabel1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
};

}  // namespace tilvex

#endif  // TILVEX_APP_TILVEX_ABOUT_H_
