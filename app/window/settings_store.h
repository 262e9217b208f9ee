// The main window's settings store: its placement, the visibility of the
// options and the three save options, kept from one start to the next in
// the user's settings file (group "v1") as texts.
#ifndef TILVEX_APP_WINDOW_SETTINGS_STORE_H_
#define TILVEX_APP_WINDOW_SETTINGS_STORE_H_

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "picture/geometry.h"

class QSettings;

namespace tilvex {

// A window's placement in the terms the store keeps: the normal rectangle is
// the outer rectangle of the window when neither minimised nor maximised,
// in coordinates relative to the work area of the primary screen.
struct WindowPlacement {
  int flags = 0;
  int show_cmd = 1;  // 1 normal, 2 minimised, 3 maximised
  QPoint min_position{-1, -1};
  QPoint max_position{-1, -1};
  Rect normal;
};

// A true/false property of a window's component.
struct BoolProperty {
  std::function<bool()> get;
  std::function<void(bool)> set;
};

// What the store needs of the window it serves.
class StoredWindow {
 public:
  virtual ~StoredWindow() = default;
  virtual WindowPlacement Placement() const = 0;
  virtual void ApplyPlacement(const WindowPlacement& placement) = 0;
  // Width and height of the window's sizing frame.
  virtual QPoint ResizeFrame() const = 0;
  // The property `property` of the component named `component`, if both exist.
  virtual std::optional<BoolProperty> FindBoolProperty(const QString& component,
                                                       const QString& property) = 0;
};

class FormSettingsStore {
 public:
  // `stored_properties` names each property as "Component.Property"; names
  // without a "." between two texts, or naming nothing, are dropped here.
  FormSettingsStore(StoredWindow& window, const QStringList& stored_properties);

  // Sets the window's placement and the stored properties from the stored
  // values. Fails with the store's message when the store or a placement
  // value cannot be read; a property that cannot be read is skipped.
  void RestoreSettings();
  // Writes the placement and the properties. Fails with "Failed to create
  // key %s" or "Failed to set data for '%s'".
  void SaveSettings();

  // "(WxH)" of the primary screen in pixels, the suffix of the values that
  // depend on the screen size.
  static QString ScreenSuffix();
  // The screen's logical pixels per inch, vertical.
  static int ScreenPixelsPerInch();

  static constexpr int kVersion = 0;
  // The group of the settings file that holds every value.
  static constexpr char kSection[] = "v1";

 private:
  struct Entry {
    QString value_name;  // "Component_Property"
    BoolProperty property;
  };

  StoredWindow& window_;
  std::vector<Entry> entries_;
  int pixels_per_inch_;  // taken when the store is made, at start-up
};

// The settings file of the program: the user's "OstrandIT/Tilvex" INI file.
std::unique_ptr<QSettings> OpenSettingsFile();

}  // namespace tilvex

#endif  // TILVEX_APP_WINDOW_SETTINGS_STORE_H_
