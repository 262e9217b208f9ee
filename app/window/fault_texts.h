// The window's words for the core's faults: each fault the window can show
// rendered in Russian, from the fault and its values, as the error box and
// the warnings show it.
#ifndef TILVEX_APP_WINDOW_FAULT_TEXTS_H_
#define TILVEX_APP_WINDOW_FAULT_TEXTS_H_

#include <QString>

#include "picture/error.h"

namespace tilvex {

// The fault's Russian text with its values, the file it concerns named.
QString RussianMessage(const Error& error);

// What the window says of a failure that is no fault of the catalogue.
inline const QString kUnknownErrorText = QStringLiteral("Неизвестная ошибка");
inline const QString kInternalErrorText = QStringLiteral("Внутренняя ошибка: %1");

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_FAULT_TEXTS_H_
