/*
 * Turns exceptions into error boxes. RunHandler calls a handler and catches whatever leaves it;
 * CurrentExceptionMessage then finds the text for it, and ShowErrorBox adds the caption and the
 * closing full stop.
 */
#include "app/window/error_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <exception>
#include <new>

#include "app/window/dialogs.h"
#include "app/window/fault_texts.h"
#include "picture/error.h"

namespace tilvex {

// For example, "/opt/tilvex.bin" gives "Tilvex". A name that starts with a dot is cut to nothing
// and gives an empty title.
QString ProgramTitle(const QString& executable_path) {
  QString name = QFileInfo(executable_path).fileName();
  const qsizetype dot = name.indexOf(QChar('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ErrorCaption() { return ProgramTitle(QCoreApplication::applicationFilePath()); }

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(WithFullStop(message.toStdString()));
}

QString CurrentExceptionMessage() {
  try {
    // Rethrown to sort it by type; with no exception in flight this would end the program.
    // std::bad_alloc must be caught before its base std::exception.
    throw;
  } catch (const Error& e) {
    return RussianMessage(e);
  } catch (const std::bad_alloc&) {
    return RussianMessage(Error(Fault::kOutOfMemory));
  } catch (const std::exception& e) {
    // Only a fault of the program itself: every failure of a file or a
    // picture is one of the catalogue's.
    return kInternalErrorText.arg(QString::fromUtf8(e.what()));
  } catch (...) {
    return kUnknownErrorText;
  }
}

void ShowErrorBox(Dialogs& dialogs, QWidget* owner, const QString& message) {
  dialogs.ShowError(owner, ErrorCaption(), ErrorBoxText(message));
}

bool RunHandler(Dialogs& dialogs, QWidget* owner, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    ShowErrorBox(dialogs, owner, CurrentExceptionMessage());
    return false;
  }
}

}  // namespace tilvex
