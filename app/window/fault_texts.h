// The window's words for the core's faults: each fault the window can show
// rendered in Russian, from the fault and its values, as the error box and
// the warnings show it.
#ifndef TILVEX_APP_WINDOW_FAULT_TEXTS_H_
#define TILVEX_APP_WINDOW_FAULT_TEXTS_H_

#include <QString>

#include "picture/error.h"

namespace tilvex {

// The fault's Russian text with its values; the English text (what()) for
// a fault that has none yet.
QString RussianMessage(const Error& error);

// Whether the fault has a Russian text of its own.
bool HasRussianText(Fault fault);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_FAULT_TEXTS_H_
