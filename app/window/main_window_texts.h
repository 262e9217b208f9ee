// The main window's words, as the user reads them, in one place for the
// files that make up the window.
#ifndef TILVEX_APP_WINDOW_MAIN_WINDOW_TEXTS_H_
#define TILVEX_APP_WINDOW_MAIN_WINDOW_TEXTS_H_

#include <QString>

namespace tilvex {

inline const QString kInputErrorCaption = QStringLiteral("Ошибка ввода");
inline const QString kFolderPrompt = QStringLiteral("Укажите папку для сохранения фрагментов");
inline const QString kProcessing = QStringLiteral("Идёт обработка изображения...");
inline const QString kSaving = QStringLiteral("Идёт сохранение фрагментов...");
inline const QString kCommitting =
    QStringLiteral("Фрагменты переносятся в папку, остановить уже нельзя...");
inline const QString kStopping = QStringLiteral("Остановка...");
inline const QString kTitle = QStringLiteral("Обработка изображения");
inline const QString kGifTiles = QStringLiteral("анимированные GIF");
inline const QString kDoneTiles = QStringLiteral("фрагментов: %1");
inline const QString kDoneEmpty = QStringLiteral("Изображение пустое: фрагменты не записаны");
inline const QString kDoneStopped = QStringLiteral("Остановлено. Фрагменты не записаны");
// The line names the picture of the cut it tells of: another picture may
// have been opened since the cut started.
inline const QString kDoneSeparator = QStringLiteral(" — ");
inline const QString kDoneLine = QStringLiteral("%1") + kDoneSeparator + QStringLiteral("%2");
inline const QString kOpenFolder = QStringLiteral("Папка");
inline const QString kOpenFolderTip = QStringLiteral("Открыть папку с фрагментами");
inline const QString kOpenMosaic = QStringLiteral("Мозаика");
inline const QString kOpenMosaicTip = QStringLiteral("Открыть мозаику из фрагментов");
inline const QString kHelpCaption = QStringLiteral("Справка");
inline const QString kHelpText =
    QStringLiteral("Справка установлена на этом компьютере вместе с программой.\rОткрыть справку?");
inline const QString kNoRecentPictures = QStringLiteral("Недавних изображений нет");
inline const QString kHelpMissing = QStringLiteral(
    "Справка не найдена: её страница должна лежать в файле «%1». Установите программу заново.");
inline const QString kStop = QStringLiteral("Остановить");
inline const QString kStopQuestion = QStringLiteral("Прервать разбиение?");

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_MAIN_WINDOW_TEXTS_H_
