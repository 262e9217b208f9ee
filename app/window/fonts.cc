#include "app/window/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace tilvex {
namespace {

// The metric-compatible free fonts come right after the name asked for, so
// that the fixed layouts of the windows keep their proportions.
QFont FontOf(QStringList families, QFont::StyleHint hint) {
  families.append(hint == QFont::Serif
                      ? QStringLiteral("serif")
                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(hint);
  return font;
}

const QStringList kSans = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                           QStringLiteral("Nimbus Sans")};

}  // namespace

QFont WindowFont() {
  QFont font = FontOf(QStringList{QStringLiteral("Tahoma")} + kSans, QFont::SansSerif);
  font.setPointSize(8);
  return font;
}

QFont ArialFont(int points) {
  QFont font = FontOf(QStringList{QStringLiteral("Arial")} + kSans, QFont::SansSerif);
  font.setPointSize(points);
  return font;
}

QFont TimesFont(int pixels) {
  QFont font = FontOf({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                       QStringLiteral("Tinos"), QStringLiteral("Nimbus Roman")},
                      QFont::Serif);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace tilvex
