/*
 * Saves a window's placement and its true/false properties as texts in an INI file and puts them
 * back. The constructor looks the properties up once; RestoreSettings and SaveSettings then each
 * open an OpenStore for a single pass and reach the window through StoredWindow. Saving collects
 * the values in QSettings, and Commit decides whether they reached the file. Positions are kept
 * twice, by screen size and plain, and are not applied when the pixel density has changed.
 */
#include "app/window/settings_store.h"

#include <sys/stat.h>

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QVariant>
#include <cmath>

#include "picture/error.h"
#include "tiling/tile_geometry.h"

namespace tilvex {
namespace {

// Which file a name stands for and when it was last written: a replaced or
// rewritten file differs.
struct FileStamp {
  // False when stat fails. Two stamps of a missing file are equal, so a sync that creates no file
  // does not count as a change.
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  off_t size = 0;

  friend bool operator==(const FileStamp& a, const FileStamp& b) {
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.size == b.size;
  }
};

FileStamp StampOf(const QString& path) {
  struct stat info;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return FileStamp{true, info.st_dev, info.st_ino, info.st_mtim, info.st_size};
}

// The store is open for the length of one restore or save: the section of
// the settings file.
class OpenStore {
 public:
  OpenStore() : settings_(OpenSettingsFile()) {
    settings_->beginGroup(QLatin1String(FormSettingsStore::kSection));
  }
  ~OpenStore() { settings_->endGroup(); }

  // The stored text, or `fallback` when there is no such value. Values are
  // texts; a hand-written list (a text with commas left unquoted) reads as
  // the text it was.
  QString ReadString(const QString& name, const QString& fallback) const {
    if (!settings_->contains(name)) return fallback;
    const QVariant value = settings_->value(name);
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QChar(','));
    // A value of another type ends in Fail, which does not return. RestoreSettings catches the
    // error for a property but lets it through for the placement.
    Fail(Fault::kSettingsInvalidType, {.text = name.toStdString()});
  }

  // A missing value or a text that is no number gives the fallback; a value of the wrong type
  // still fails in ReadString.
  int ReadNumber(const QString& name, int fallback) const {
    return ToNumber(ReadString(name, QString::number(fallback)), fallback);
  }

  // The value with the screen-size suffix, else the plain one.
  QString ReadScreenValue(const QString& name) const {
    const QString sized = ReadString(name + FormSettingsStore::ScreenSuffix(), QString());
    return sized.isEmpty() ? ReadString(name, QString()) : sized;
  }

  void Write(const QString& name, const QString& text) { settings_->setValue(name, text); }

  // Puts the written values into the file. The file is read again as it is
  // written, so a file Qt cannot parse reports a format error although the
  // save replaced it with good values: that one is a failure only when the
  // file stayed as it was.
  void Commit() {
    // Has to be taken before sync, which may replace the file.
    const FileStamp before = StampOf(settings_->fileName());
    settings_->sync();
    const QSettings::Status status = settings_->status();
    if (status == QSettings::NoError) return;
    if (status == QSettings::FormatError && StampOf(settings_->fileName()) != before) return;
    Fail(Fault::kSettingsNotWritten, {.text = first_written_.toStdString()});
  }

  bool Writable() const { return settings_->isWritable(); }
  void NoteFirstWritten(const QString& name) {
    if (first_written_.isEmpty()) first_written_ = name;
  }

  static int ToNumber(const QString& text, int fallback) {
    try {
      return StrToInt(text.toStdString());
    } catch (const Error&) {
      return fallback;
    }
  }

 private:
  std::unique_ptr<QSettings> settings_;
  QString first_written_;
};

// A run of blanks and commas separates once, so "10, 20" is two words. "1,,2" is two as well: an
// empty place is not kept and later numbers move up.
QStringList SplitWords(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[ ,]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

int WordNumber(const QStringList& words, int index, int fallback) {
  return index < words.size() ? OpenStore::ToNumber(words[index], fallback) : fallback;
}

QString FourNumbers(int a, int b, int c, int d) {
  return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

QString TrueFalse(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

std::unique_ptr<QSettings> OpenSettingsFile() {
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("OstrandIT"), QStringLiteral("Tilvex"));
}

FormSettingsStore::FormSettingsStore(StoredWindow& window, const QStringList& stored_properties)
    : window_(window), pixels_per_inch_(ScreenPixelsPerInch()) {
  for (const QString& path : stored_properties) {
    const qsizetype dot = path.indexOf(QChar('.'));
    // The split is at the first dot: "Box.Checked" is stored as "Box_Checked", "A.B.C" looks for
    // property "B.C" of A, and ".B" or "A." is dropped.
    if (dot <= 0 || dot == path.size() - 1) continue;
    const QString component = path.left(dot);
    const QString property = path.mid(dot + 1);
    std::optional<BoolProperty> found = window_.FindBoolProperty(component, property);
    if (!found) continue;
    entries_.push_back(Entry{component + QChar('_') + property, std::move(*found)});
  }
}

QString FormSettingsStore::ScreenSuffix() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Qt gives the screen size in scaled units; times the ratio it is in pixels: 1280x720 at 1.5
  // gives "(1920x1080)". Without a screen the empty QSize gives "(-1x-1)".
  const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize();
  return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

int FormSettingsStore::ScreenPixelsPerInch() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  return static_cast<int>(std::lround(screen->logicalDotsPerInchY() * screen->devicePixelRatio()));
}

void FormSettingsStore::SaveSettings() {
  OpenStore store;
  // Checked before a value is set, so a store that cannot be written fails with its own message
  // and not later in Commit.
  if (!store.Writable()) Fail(Fault::kSettingsKeyNotMade, {.text = FormSettingsStore::kSection});
  auto write = [&store](const QString& name, const QString& text) {
    store.NoteFirstWritten(name);
    store.Write(name, text);
  };
  write(QStringLiteral("FormVersion"), QString::number(kVersion));
  const WindowPlacement placement = window_.Placement();
  write(QStringLiteral("Flags"), QString::number(placement.flags));
  write(QStringLiteral("ShowCmd"), QString::number(placement.show_cmd));
  write(QStringLiteral("PixelsPerInch"), QString::number(pixels_per_inch_));
  const QString suffix = ScreenSuffix();
  const QString min_max = FourNumbers(placement.min_position.x(), placement.min_position.y(),
                                      placement.max_position.x(), placement.max_position.y());
  // The sized name lets each screen size keep its own position; the plain one holds the last
  // position saved and serves a size that has none yet.
  write(QStringLiteral("MinMaxPos") + suffix, min_max);
  write(QStringLiteral("MinMaxPos"), min_max);
  const Rect& normal = placement.normal;
  const QString norm_pos = FourNumbers(normal.left, normal.top, normal.right, normal.bottom);
  write(QStringLiteral("NormPos") + suffix, norm_pos);
  write(QStringLiteral("NormPos"), norm_pos);
  write(QStringLiteral("Visible"), QStringLiteral("0"));
  for (const Entry& entry : entries_) write(entry.value_name, TrueFalse(entry.property.get()));
  store.Commit();
}

void FormSettingsStore::RestoreSettings() {
  {
    OpenStore store;
    // With kVersion 0 a missing version, read as 0, passes too, so a first start also runs this
    // block and the fallbacks keep the window's own values. Raising kVersion would make older
    // files be ignored, properties included.
    if (store.ReadNumber(QStringLiteral("FormVersion"), 0) >= kVersion) {
      WindowPlacement placement = window_.Placement();
      placement.flags = store.ReadNumber(QStringLiteral("Flags"), placement.flags);
      bool position_found = false;
      const QString min_max = store.ReadScreenValue(QStringLiteral("MinMaxPos"));
      if (!min_max.isEmpty()) {
        const QStringList words = SplitWords(min_max);
        // Missing numbers become 0 here, while those of NormPos below fall back to the window's
        // present edges.
        placement.min_position = QPoint(WordNumber(words, 0, 0), WordNumber(words, 1, 0));
        placement.max_position = QPoint(WordNumber(words, 2, 0), WordNumber(words, 3, 0));
        position_found = true;
      }
      const QString norm_pos = store.ReadScreenValue(QStringLiteral("NormPos"));
      if (!norm_pos.isEmpty()) {
        const QStringList words = SplitWords(norm_pos);
        Rect& normal = placement.normal;
        normal = Rect{WordNumber(words, 0, normal.left), WordNumber(words, 1, normal.top),
                      WordNumber(words, 2, normal.right), WordNumber(words, 3, normal.bottom)};
        position_found = true;
      }
      // Positions are in pixels, so one saved at 96 per inch would not fit at 120. A missing value
      // reads as the current density and rejects nothing.
      if (store.ReadNumber(QStringLiteral("PixelsPerInch"), pixels_per_inch_) != pixels_per_inch_) {
        position_found = false;
      }
      // A normal rectangle of no or negative width is not applied. When only MinMaxPos was found,
      // normal is still the window's own.
      if (position_found && placement.normal.right > placement.normal.left) {
        window_.ApplyPlacement(placement);
      }
      for (const Entry& entry : entries_) {
        // One property that cannot be read keeps its value; the others are
        // still restored.
        try {
          // The present value is the fallback, so a missing entry changes nothing; a text that is
          // neither word is passed over.
          const QString text =
              store.ReadString(entry.value_name, TrueFalse(entry.property.get())).trimmed();
          if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
            entry.property.set(false);
          } else if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
            entry.property.set(true);
          }
        } catch (const Error&) {
        }
      }
    }
  }
  // The maximised position that the next save writes: just outside the
  // screen by the width of the sizing frame.
  WindowPlacement placement = window_.Placement();
  const QPoint frame = window_.ResizeFrame();
  // A frame of 8 by 8 gives (-8, -8). This also runs when no position was restored, and it starts
  // from a fresh Placement so that what was applied above is kept.
  placement.max_position = QPoint(-frame.x(), -frame.y());
  window_.ApplyPlacement(placement);
}

}  // namespace tilvex
