// The main window's stored settings: its placement on the screen, in the
// terms the settings file keeps, and the options it restores.
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <algorithm>

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/main_window.h"
#include "app/window/placement.h"

namespace tilvex {
namespace {

// The stored properties' component names, as the settings file keeps them.
constexpr char kShowMoreKey[] = "ShowMore";
constexpr char kSaveJpgKey[] = "SaveJPG";
constexpr char kSaveBmpKey[] = "SaveBMP";
constexpr char kSaveBesidePictureKey[] = "SaveUseImageDir";

}  // namespace

void MainWindow::restoreSettings() {
  // Held as the client height: the frame is not known before the window is
  // first shown, and the options add the same 72 pixels either way.
  baseHeight_ = height();
  settingsStore_ = std::make_unique<FormSettingsStore>(
      *this, QStringList{QLatin1String(kShowMoreKey) + QStringLiteral(".Visible"),
                         QLatin1String(kSaveBmpKey) + QStringLiteral(".Checked"),
                         QLatin1String(kSaveJpgKey) + QStringLiteral(".Checked"),
                         QLatin1String(kSaveBesidePictureKey) + QStringLiteral(".Checked")});
  // A store that cannot be read leaves the window as it is defined.
  if (!RunHandler(dialogs_, nullptr, [this] { settingsStore_->RestoreSettings(); })) return;
  // A stored size already holds the options it was saved with; without
  // one the window grows for them as a click on the arrow makes it.
  if (optionsShown_ && !placementRestored_) setClientHeight(height() + kOptionsExtraHeight);
}

void MainWindow::saveSettings() { settingsStore_->SaveSettings(); }

QSize MainWindow::frameExtra() const { return frameGeometry().size() - geometry().size(); }

void MainWindow::setClientHeight(int height) {
  pendingOuterHeight_.reset();
  // The minimum the controls now shown need.
  layout()->activate();
  resize(width(), height);
}

void MainWindow::setOuterSize(const QSize& outer) {
  const QSize extra = frameExtra();
  resize(std::max(0, outer.width() - extra.width()), std::max(0, outer.height() - extra.height()));
  // Before the window manager has framed the window its frame counts as
  // nothing; the size is put right once the frame is known.
  if (extra.isNull()) {
    pendingOuterWidth_ = outer.width();
    pendingOuterHeight_ = outer.height();
  }
}

bool MainWindow::event(QEvent* event) {
  const bool result = QWidget::event(event);
  const QEvent::Type type = event->type();
  if ((pendingOuterWidth_ || pendingOuterHeight_) &&
      (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
      !frameExtra().isNull()) {
    const QSize extra = frameExtra();
    const int client_width = pendingOuterWidth_ ? *pendingOuterWidth_ - extra.width() : width();
    const int client_height =
        pendingOuterHeight_ ? *pendingOuterHeight_ - extra.height() : height();
    pendingOuterWidth_.reset();
    pendingOuterHeight_.reset();
    resize(std::max(0, client_width), std::max(0, client_height));
  }
  return result;
}

WindowPlacement MainWindow::Placement() const {
  WindowPlacement placement;
  placement.flags = placementFlags_;
  placement.show_cmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
  placement.min_position = minPosition_;
  placement.max_position = maxPosition_;
  QRect outer = frameGeometry();
  if (isMinimized() || isMaximized()) {
    const QRect inner = geometry();
    const QRect normal = normalGeometry();
    outer = normal.adjusted(outer.left() - inner.left(), outer.top() - inner.top(),
                            outer.right() - inner.right(), outer.bottom() - inner.bottom());
  }
  const QPoint origin = WorkArea().topLeft();
  placement.normal =
      Rect{outer.left() - origin.x(), outer.top() - origin.y(),
           outer.left() - origin.x() + outer.width(), outer.top() - origin.y() + outer.height()};
  return placement;
}

void MainWindow::ApplyPlacement(const WindowPlacement& placement) {
  placementFlags_ = placement.flags;
  minPosition_ = placement.min_position;
  maxPosition_ = placement.max_position;
  const Rect& normal = placement.normal;
  const QPoint origin = WorkArea().topLeft();
  if (Placement().normal == normal) return;
  placementRestored_ = true;
  // A stored place off every screen, or a size the screen cannot hold,
  // would leave a window the user cannot see or reach.
  QList<QRect> areas;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    areas.push_back(primary->availableGeometry());
  }
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != QGuiApplication::primaryScreen()) areas.push_back(screen->availableGeometry());
  }
  // Far beyond any screen, yet small enough that no sum below overflows.
  auto near = [](int value) { return std::clamp(value, -(1 << 24), 1 << 24); };
  const QRect stored(
      origin + QPoint(near(normal.left), near(normal.top)),
      QSize(near(normal.right) - near(normal.left), near(normal.bottom) - near(normal.top)));
  const QRect fitted = FitOnScreen(stored, areas, minimumSize() + frameExtra());
  move(fitted.topLeft());
  setOuterSize(fitted.size());
}

QPoint MainWindow::ResizeFrame() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  return QPoint(inner.left() - outer.left(), outer.bottom() - inner.bottom());
}

// The settings file names the four stored properties as the window was
// first drawn ("ShowMore.Visible", "SaveJPG.Checked", ...); those names are
// its keys, whatever the controls are called.
std::optional<BoolProperty> MainWindow::FindBoolProperty(const QString& component,
                                                         const QString& property) {
  if (component == QLatin1String(kShowMoreKey) && property == QLatin1String("Visible")) {
    return BoolProperty{[this] { return !optionsShown_; },
                        [this](bool visible) {
                          optionsShown_ = !visible;
                          updateControls();
                        }};
  }
  const std::pair<const char*, QCheckBox*> boxes[] = {
      {kSaveJpgKey, saveJpgBox_},
      {kSaveBmpKey, saveBmpBox_},
      {kSaveBesidePictureKey, saveBesidePictureBox_}};
  for (const auto& [key, box] : boxes) {
    if (component != QLatin1String(key) || property != QLatin1String("Checked")) continue;
    return BoolProperty{[box] { return box->isChecked(); },
                        [box](bool checked) { box->setChecked(checked); }};
  }
  return std::nullopt;
}

}  // namespace tilvex
