// What the window remembers from one start to the next besides its
// placement and save options: the folder pictures were last opened from,
// the folder tiles last went to, the pictures opened last and the size the
// preview was last given. They live in the settings file beside the rest
// and are written as they change, so that a program that is killed keeps
// them too.
#ifndef TILVEX_APP_WINDOW_REMEMBERED_H_
#define TILVEX_APP_WINDOW_REMEMBERED_H_

#include <QSize>
#include <QString>
#include <QStringList>

namespace tilvex {

struct Remembered {
  QString picture_folder;
  QString output_folder;
  // Newest first, at most kRecentPictureCount.
  QStringList recent_pictures;
  // Empty when never stored (or stored as no size at all).
  QSize preview_size;
};

inline constexpr int kRecentPictureCount = 8;

// What the settings file holds; empty values where it holds none.
Remembered ReadRemembered();

// `picture` opened: it heads the recent pictures (once) and its folder is
// the one the open dialog starts in.
void RememberOpenedPicture(const QString& picture);
void RememberOutputFolder(const QString& folder);
void RememberPreviewSize(const QSize& size);

// `recent` with `picture` at its head, any older mention of it gone, cut
// to `count` entries.
QStringList WithRecentPicture(QStringList recent, const QString& picture, int count);

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_REMEMBERED_H_
