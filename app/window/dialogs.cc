#include "app/window/dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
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

// A message box that cannot be maximised, wide enough for its whole
// caption: a short question under a long caption would have it cut by the
// window manager.
QMessageBox::StandardButton RunBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                   const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, caption, DisplayText(text), buttons, owner,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The title bar's own buttons and margins take about this much beside
  // the caption.
  constexpr int kTitleBarExtra = 120;
  const int caption_width =
      QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(caption) +
      kTitleBarExtra;
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    grid->addItem(new QSpacerItem(caption_width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

bool SystemDialogs::Ask(QWidget* owner, const QString& caption, const QString& text) {
  return RunBox(owner, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

void SystemDialogs::Warn(QWidget* owner, const QString& caption, const QString& text) {
  RunBox(owner, QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

void SystemDialogs::ShowError(QWidget* owner, const QString& caption, const QString& text) {
  RunBox(owner, QMessageBox::Critical, caption, text, QMessageBox::Ok);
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
