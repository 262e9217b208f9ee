#include "app/window/fault_texts.h"

#include <optional>

namespace tilvex {

namespace {

// The Russian text of each fault that has one, its values filled in;
// nothing for the others. A fault added to the core is given its text here.
std::optional<QString> RussianText(Fault fault, const FaultValues& v) {
  switch (fault) {
    case Fault::kTileHeightInvalid:
      return QStringLiteral("Недопустимое значение высоты фрагмента!");
    case Fault::kTileWidthInvalid:
      return QStringLiteral("Недопустимое значение ширины фрагмента!");
    case Fault::kNothingToWrite:
      return QStringLiteral("Не выбран формат фрагментов. Отметьте «в JPG» или «в BMP»");
    case Fault::kSourceWouldBeReplaced:
      return QStringLiteral(
                 "Файл \"%1\" с исходным изображением был бы заменён фрагментом с тем же именем. "
                 "Укажите другую папку для сохранения фрагментов")
          .arg(QString::fromStdString(v.file));
    case Fault::kAnimatedTilesTooLarge:
      return QStringLiteral(
                 "Анимированные фрагменты заняли бы не меньше %1 ГБ: больше 1 ГБ и в 1000 с "
                 "лишним раз больше самого файла. Увеличьте фрагменты или откажитесь от "
                 "анимированных GIF")
          .arg(QString::number(static_cast<double>(v.amount) / (1 << 30), 'f', 1));
    default:
      return std::nullopt;
  }
}

}  // namespace

QString RussianMessage(const Error& error) {
  if (std::optional<QString> text = RussianText(error.fault(), error.values())) return *text;
  return QString::fromUtf8(error.what());
}

bool HasRussianText(Fault fault) { return RussianText(fault, {}).has_value(); }

}  // namespace tilvex
