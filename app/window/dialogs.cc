#include "app/window/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace tilvex {
namespace {

// A lone carriage return separates lines in the program's texts, as it did
// in the message boxes they were written for; Qt breaks lines at "\n".
QString DisplayText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

}  // namespace

bool SystemDialogs::Ask(QWidget* owner, const QString& caption, const QString& text) {
  return QMessageBox::question(owner, caption, DisplayText(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void SystemDialogs::Warn(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::warning(owner, caption, DisplayText(text), QMessageBox::Ok);
}

void SystemDialogs::ShowError(QWidget* owner, const QString& caption, const QString& text) {
  QMessageBox::critical(owner, caption, DisplayText(text), QMessageBox::Ok);
}

std::optional<FileChoice> SystemDialogs::ChooseFile(QWidget* owner, const OpenRequest& request) {
  QFileDialog dialog(owner, request.title);
  // Qt's own dialog speaks the program's language; the desktop's would
  // follow the desktop's.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(request.name_filters);
  const int index = request.type_position - 1;
  if (index >= 0 && index < request.name_filters.size()) {
    dialog.selectNameFilter(request.name_filters[index]);
  }
  if (!request.initial_file.isEmpty()) {
    dialog.selectFile(request.initial_file);
  } else if (!request.initial_folder.isEmpty() && QDir(request.initial_folder).exists()) {
    dialog.setDirectory(request.initial_folder);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  FileChoice choice;
  choice.path = dialog.selectedFiles().first();
  choice.type_position = request.name_filters.indexOf(dialog.selectedNameFilter()) + 1;
  if (choice.type_position < 1) choice.type_position = 1;
  return choice;
}

std::optional<QString> SystemDialogs::ChooseFolder(QWidget* owner, const QString& prompt,
                                                   const QString& start_folder) {
  const QString start = QDir(start_folder).exists() ? start_folder : QDir::homePath();
  const QString folder = QFileDialog::getExistingDirectory(
      owner, prompt, start, QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void SystemDialogs::ShowModal(QDialog& dialog) {
  CentreOnScreen(dialog);
  dialog.exec();
}

void SystemDialogs::OpenWebPage(const QUrl& url) { QDesktopServices::openUrl(url); }

void CentreOnScreen(QWidget& window) {
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  QRect frame = window.frameGeometry();
  if (!window.isVisible()) frame.setSize(window.size());
  window.move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

}  // namespace tilvex
