// The window speaks Russian whatever the desktop's language: Qt's own texts
// (dialog buttons, the file and folder dialogs) are loaded in Russian too.
#ifndef TILVEX_APP_WINDOW_TRANSLATION_H_
#define TILVEX_APP_WINDOW_TRANSLATION_H_

class QCoreApplication;

namespace tilvex {

// Installs Qt's Russian translation in `app` and makes Russian the default
// locale of Qt's widgets. False when the translation is not installed (the
// program then runs with Qt's English texts).
bool InstallRussianTranslation(QCoreApplication& app);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_TRANSLATION_H_
