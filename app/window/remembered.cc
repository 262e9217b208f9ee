/*
 * Keeps a few values between starts as texts in one group of the settings file. Each read or write
 * opens the file afresh and lets go of it when its QSettings object is destroyed, which is also
 * when Qt writes pending changes out. A value that is missing or malformed reads as empty.
 */
#include "app/window/remembered.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "app/window/settings_store.h"

namespace tilvex {
namespace {

constexpr char kPictureFolder[] = "LastPictureFolder";
constexpr char kOutputFolder[] = "LastOutputFolder";
// One value a picture, "RecentPicture1" the newest: a file name may hold
// any character a list would need to quote.
constexpr char kRecentPicture[] = "RecentPicture%1";
constexpr char kPreviewSize[] = "PreviewSize";

// The settings file's section, open for one read or write.
std::unique_ptr<QSettings> OpenSection() {
  std::unique_ptr<QSettings> settings = OpenSettingsFile();
  settings->beginGroup(QLatin1String(FormSettingsStore::kSection));
  return settings;
}

// Qt reads an unquoted INI value with commas as a string list; such a value, like a missing one,
// gives an empty text here.
QString Text(const QSettings& settings, const QString& name) {
  const QVariant value = settings.value(name);
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString RecentName(int index) { return QString::fromLatin1(kRecentPicture).arg(index + 1); }

}  // namespace

Remembered ReadRemembered() {
  const std::unique_ptr<QSettings> settings = OpenSection();
  Remembered remembered;
  remembered.picture_folder = Text(*settings, QLatin1String(kPictureFolder));
  remembered.output_folder = Text(*settings, QLatin1String(kOutputFolder));
  for (int i = 0; i < kRecentPictureCount; ++i) {
    const QString picture = Text(*settings, RecentName(i));
    // Gaps and repeats in the file are skipped: with only slots 1 and 3 filled, the list has
    // entries 0 and 1.
    if (!picture.isEmpty() && !remembered.recent_pictures.contains(picture)) {
      remembered.recent_pictures.append(picture);
    }
  }
  // "640x480"; anything else is no size.
  const QStringList sides = Text(*settings, QLatin1String(kPreviewSize)).split(QChar('x'));
  bool width_ok = false;
  bool height_ok = false;
  // An empty text splits into one part and "1x2x3" into three; both leave preview_size as it was
  // made.
  if (sides.size() == 2) {
    const int width = sides[0].toInt(&width_ok);
    const int height = sides[1].toInt(&height_ok);
    if (width_ok && height_ok && width > 0 && height > 0) {
      remembered.preview_size = QSize(width, height);
    }
  }
  return remembered;
}

void RememberOpenedPicture(const QString& picture) {
  const QStringList recent =
      WithRecentPicture(ReadRemembered().recent_pictures, picture, kRecentPictureCount);
  const std::unique_ptr<QSettings> settings = OpenSection();
  settings->setValue(QLatin1String(kPictureFolder), QFileInfo(picture).absolutePath());
  for (int i = 0; i < kRecentPictureCount; ++i) {
    if (i < recent.size()) {
      settings->setValue(RecentName(i), recent[i]);
    } else {
      // Slots past the end of the list are cleared, or entries of an older, longer list would come
      // back on the next read.
      settings->remove(RecentName(i));
    }
  }
}

void RememberOutputFolder(const QString& folder) {
  OpenSection()->setValue(QLatin1String(kOutputFolder), folder);
}

void RememberPreviewSize(const QSize& size) {
  OpenSection()->setValue(QLatin1String(kPreviewSize),
                          QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}

QStringList WithRecentPicture(QStringList recent, const QString& picture, int count) {
  // With count 3, opening C over A, B, C gives C, A, B; opening D gives D, A, B.
  recent.removeAll(picture);
  recent.prepend(picture);
  while (recent.size() > count) recent.removeLast();
  return recent;
}

}  // namespace tilvex
