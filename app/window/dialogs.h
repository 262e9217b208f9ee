// The one door through which the windows reach the user outside their own
// controls: message boxes, the file and folder dialogs, modal windows and
// the web browser. The program uses the system's dialogs; tests script the
// answers.
#ifndef TILVEX_APP_WINDOW_DIALOGS_H_
#define TILVEX_APP_WINDOW_DIALOGS_H_

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QDialog;
class QWidget;

namespace tilvex {

// What the open dialog starts with.
struct OpenRequest {
  QString title;
  QStringList name_filters;  // "Изображение GIF (*.gif)", ...
  QString initial_file;      // empty: nothing filled in
  int type_position = 1;     // 1-based position in name_filters
  QString initial_folder;    // where to start without a file; empty: anywhere
};

// A confirmed choice of the open dialog.
struct FileChoice {
  QString path;
  int type_position = 1;  // 1-based
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A question box with Yes and No; true for Yes.
  virtual bool Ask(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A warning box with an OK button.
  virtual void Warn(QWidget* owner, const QString& caption, const QString& text) = 0;
  // An error box with an OK button.
  virtual void ShowError(QWidget* owner, const QString& caption, const QString& text) = 0;
  // The open dialog; nothing when cancelled.
  virtual std::optional<FileChoice> ChooseFile(QWidget* owner, const OpenRequest& request) = 0;
  // The folder browser, opened at `start_folder`; nothing when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                              const QString& start_folder) = 0;
  // Shows a window modally, centred on the screen, until it closes.
  virtual void ShowModal(QDialog& dialog) = 0;
  // Opens a web page, a local page or a folder with the desktop's default
  // program; failures are not reported.
  virtual void OpenWebPage(const QUrl& url) = 0;
};

// The real dialogs of the desktop.
class SystemDialogs final : public Dialogs {
 public:
  bool Ask(QWidget* owner, const QString& caption, const QString& text) override;
  void Warn(QWidget* owner, const QString& caption, const QString& text) override;
  void ShowError(QWidget* owner, const QString& caption, const QString& text) override;
  std::optional<FileChoice> ChooseFile(QWidget* owner, const OpenRequest& request) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& prompt,
                                      const QString& start_folder) override;
  void ShowModal(QDialog& dialog) override;
  void OpenWebPage(const QUrl& url) override;
};

// Centres a top-level window on the screen it is on (the primary screen
// before it is first shown).
void CentreOnScreen(QWidget& window);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_DIALOGS_H_
