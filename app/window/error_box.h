// The error box: what leaves an event handler is shown to the user with the
// program's title as caption, and the program goes on.
#ifndef TILVEX_APP_WINDOW_ERROR_BOX_H_
#define TILVEX_APP_WINDOW_ERROR_BOX_H_

#include <QString>
#include <functional>

class QWidget;

namespace tilvex {

class Dialogs;

// The program's title from its executable path: the file name without its
// folder, cut at its first ".", the first character in upper case (Linux
// programs are named in lower case) and the rest in lower case.
QString ProgramTitle(const QString& executable_path);
// ProgramTitle of the running executable.
QString ErrorCaption();

// The message with a full stop appended when its last character comes after
// "." in character order.
QString ErrorBoxText(const QString& message);

// The message text of the exception in flight (call inside a catch block).
QString CurrentExceptionMessage();

// Runs `handler`; an exception that leaves it is shown in the error box
// owned by `owner`. True when the handler finished without one.
bool RunHandler(Dialogs& dialogs, QWidget* owner, const std::function<void()>& handler);

// Shows `message` in the error box owned by `owner`.
void ShowErrorBox(Dialogs& dialogs, QWidget* owner, const QString& message);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_ERROR_BOX_H_
