/*
 * Turns an Error into the Russian text the user reads. RussianMessage picks the text by the
 * error's fault and fills it with the values the error carries, which the small helpers first
 * bring into readable form: sizes with units, system error numbers as sentences, kinds of picture
 * by their Russian names. A JPEG fault takes one step more, as JpegText first sorts the library's
 * message code into a kind of trouble and then words that. Nothing here keeps state between calls.
 */
#include "app/window/fault_texts.h"

#include <cerrno>
#include <cstring>

#include "picture/messages.h"

namespace tilvex {

namespace {

// The text is read as UTF-8, which is what fromStdString expects.
QString Quoted(const std::string& text) {
  return QStringLiteral("\"%1\"").arg(QString::fromStdString(text));
}

// The numbers are made into strings because the form of arg that takes several values at once
// works on strings only: given two integers, it would read the second as a field width. A plain
// int fits both overloads equally well and does not compile without a cast.
QString Number(std::int64_t value) { return QString::number(value); }
QString Number(std::uint64_t value) { return QString::number(value); }

// A byte count as a person reads it: "1,25 ГиБ", "700 МиБ", "512 байт".
QString SizeText(std::uint64_t bytes) {
  // Largest unit first, since the loop takes the first one that the count reaches. Sizes beyond it
  // stay in ГиБ: 5 × 2^40 bytes read "5120 ГиБ".
  static constexpr struct {
    std::uint64_t unit;
    const char16_t* name;
  } kUnits[] = {{std::uint64_t{1} << 30, u"ГиБ"}, {std::uint64_t{1} << 20, u"МиБ"}, {1024, u"КиБ"}};
  for (const auto& u : kUnits) {
    if (bytes < u.unit) continue;
    // Two decimals, with trailing zeros removed: 1342177280 bytes give "1.25". QString::number
    // writes a point whatever the locale, so the comma is put in below.
    QString number = QString::number(static_cast<double>(bytes) / u.unit, 'f', 2);
    while (number.endsWith(QChar('0'))) number.chop(1);
    // "700.00" has become "700." by now: the point stopped the loop before it could eat the zeros
    // of 700 itself.
    if (number.endsWith(QChar('.'))) number.chop(1);
    number.replace(QChar('.'), QChar(','));
    return number + QChar(' ') + QString::fromUtf16(u.name);
  }
  // Counts below 1024, zero included, pass every unit by and are shown exactly.
  return QString::number(bytes) + QStringLiteral(" байт");
}

// The system's reason for a failed file operation, in the words the
// desktop's own programs use; the system's English words for a rare one.
QString SystemReason(int error) {
  // Each reason is a whole sentence with its own full stop, because RussianMessage places it after
  // another sentence. Numbers that mean the same to the user share one text.
  switch (error) {
    case ENOENT:
      return QStringLiteral("Нет такого файла или папки.");
    case EACCES:
    case EPERM:
      return QStringLiteral("Доступ запрещён.");
    case EEXIST:
      return QStringLiteral("Файл уже существует.");
    case EISDIR:
      return QStringLiteral("Это папка, а не файл.");
    case ENOTDIR:
      return QStringLiteral("Часть пути не является папкой.");
    case ENOSPC:
      return QStringLiteral("На диске не осталось места.");
    case EDQUOT:
      return QStringLiteral("Превышена квота диска.");
    case EROFS:
      return QStringLiteral("Диск доступен только для чтения.");
    case ENAMETOOLONG:
      return QStringLiteral("Слишком длинное имя файла.");
    case ELOOP:
      return QStringLiteral("Слишком много символических ссылок в пути.");
    case EMFILE:
    case ENFILE:
      return QStringLiteral("Открыто слишком много файлов.");
    case EIO:
      return QStringLiteral("Ошибка ввода-вывода.");
    case EBUSY:
      return QStringLiteral("Файл занят.");
    case ENOMEM:
      return QStringLiteral("Недостаточно памяти.");
    case EFBIG:
      return QStringLiteral("Файл слишком большой.");
    case ENXIO:
    case ENODEV:
      return QStringLiteral("Устройство недоступно.");
    default:
      // The number stays in the text so that the error can be looked up. strerror answers in the
      // encoding of the current locale, hence fromLocal8Bit.
      return QStringLiteral("Ошибка системы %1 (%2).")
          .arg(error)
          .arg(QString::fromLocal8Bit(std::strerror(error)));
  }
}

// The kinds the readers name in their faults, in Russian.
QString KindName(const std::string& kind) {
  static constexpr struct {
    const char* kind;
    const char16_t* name;
  } kKinds[] = {{"icon", u"значок"},
                {"animated cursor", u"анимированный курсор"},
                {"JPEG image", u"изображение JPEG"},
                {"GIF image", u"изображение GIF"}};
  // The comparison is exact, including case, so an entry must be spelled just as the fault carries
  // it.
  for (const auto& k : kKinds) {
    if (kind == k.kind) return QString::fromUtf16(k.name);
  }
  // A kind with no entry is shown in the words it came with.
  return QString::fromStdString(kind);
}

// The caller gives the limit and the words after it, since a limit may count the pixels of the
// whole picture or those of one side.
QString TooLarge(const FaultValues& v, std::uint64_t limit, const QString& unit) {
  return QStringLiteral("Изображение слишком большое: %1 × %2 (предел: %3 %4)")
      .arg(Number(v.width), Number(v.height), Number(limit), unit);
}

// libjpeg's refusal of a file, by the library's message code, which is
// kept so that it can be looked up.
QString JpegText(const FaultValues& v) {
  QString meaning;
  // Most cases only set the meaning, which is joined with the code after the switch.
  switch (JpegTroubleOf(v.code)) {
    case JpegTrouble::kTooLarge:
      // This case returns at once: the size and the limit tell the user more than the message
      // code, which is left out. The cast gives the limit the type TooLarge takes.
      return TooLarge(v, static_cast<std::uint64_t>(JpegMaxSide()),
                      QStringLiteral("пикселей по каждой стороне"));
    case JpegTrouble::kEmpty:
      meaning = QStringLiteral("пустой файл");
      break;
    case JpegTrouble::kCutShort:
      meaning = QStringLiteral("файл обрезан (он кончается раньше изображения)");
      break;
    case JpegTrouble::kNotJpeg:
      meaning = QStringLiteral("это не файл JPEG (нет метки начала изображения)");
      break;
    case JpegTrouble::kNoImage:
      meaning = QStringLiteral("в файле нет изображения");
      break;
    case JpegTrouble::kUnsupportedCoding:
      meaning =
          QStringLiteral("такой вид JPEG не поддерживается (сжатие без потерь или иерархическое)");
      break;
    case JpegTrouble::kUnsupportedPrecision:
      meaning = QStringLiteral("такая точность отсчётов не поддерживается (читаются только 8 бит)");
      break;
    case JpegTrouble::kUnknownMarker:
      meaning = QStringLiteral("файл повреждён (неизвестная метка)");
      break;
    case JpegTrouble::kNoHeight:
      meaning = QStringLiteral("файл повреждён (нет высоты изображения)");
      break;
    case JpegTrouble::kMarkersOutOfOrder:
      meaning = QStringLiteral("файл повреждён (метки идут не по порядку)");
      break;
    case JpegTrouble::kSegmentEndsEarly:
      meaning = QStringLiteral("файл повреждён (блок данных обрывается раньше времени)");
      break;
    case JpegTrouble::kCorruptData:
      meaning = QStringLiteral("файл повреждён (испорчены данные изображения)");
      break;
    case JpegTrouble::kDataLost:
      meaning =
          QStringLiteral("файл повреждён (данные изображения потеряны перед меткой перезапуска)");
      break;
    case JpegTrouble::kOutOfMemory:
      meaning = QStringLiteral("недостаточно памяти");
      break;
    // For this group the code in the final text is the only detail that tells one failure from
    // another.
    case JpegTrouble::kOther:
      meaning = QStringLiteral("файл повреждён или не читается");
      break;
  }
  return QStringLiteral("Ошибка JPEG № %1: %2").arg(v.code).arg(meaning);
}

// Columns come before rows, in the same order as width × height: 3 columns and 2 rows give "3 ×
// 2".
QString Tiles(const FaultValues& v) {
  return QStringLiteral("%1 × %2").arg(Number(v.columns), Number(v.rows));
}

}  // namespace

// Every fault of the catalogue has its text here: the switch names them all,
// so a fault added to the core without one is a compiler warning, and the
// window's tests go through the whole catalogue.
QString RussianMessage(const Error& error) {
  // What a field means depends on the fault. For instance, v.text holds a kind of picture for
  // kCutShort but a setting's name for kSettingsInvalidType, and v.code may be a library's code, a
  // list index or a number of bits.
  const FaultValues& v = error.values();
  switch (error.fault()) {
    case Fault::kCannotOpen:
      // Both values go into one arg call, which replaces the markers in a single pass. With two
      // calls in a row, a file name containing "%2" would have the reason written into it.
      return QStringLiteral("Не удаётся открыть файл %1. %2")
          .arg(Quoted(v.file), SystemReason(v.system_error));
    case Fault::kCannotCreate:
      return QStringLiteral("Не удаётся создать файл %1. %2")
          .arg(Quoted(v.file), SystemReason(v.system_error));
    case Fault::kStreamRead:
      return QStringLiteral("Ошибка чтения файла");
    case Fault::kFileTooLarge:
      return QStringLiteral("Файл слишком большой: %1 (предел: %2)")
          .arg(SizeText(v.amount), SizeText(v.limit));
    case Fault::kInputTooLarge:
      return QStringLiteral("Слишком много данных на стандартном вводе: больше %1")
          .arg(SizeText(v.limit));
    case Fault::kFolderOutside:
      return QStringLiteral("Папка %1 лежит вне папки для фрагментов %2")
          .arg(Quoted(v.file), Quoted(v.other));
    case Fault::kFolderNameReserved:
      return QStringLiteral("Имя папки %1 занято под скрытые папки разбиений").arg(Quoted(v.file));
    case Fault::kFolderMoved:
      return QStringLiteral(
                 "Папка %1 перемещена или заменена во время разбиения; фрагменты не сохранены")
          .arg(Quoted(v.file));
    case Fault::kThreadStart:
      return QStringLiteral("Не удаётся запустить поток: %1").arg(QString::fromStdString(v.text));
    case Fault::kOutOfMemory:
      return QStringLiteral("Недостаточно памяти");
    case Fault::kUnknownExtension:
      // The dot is part of the text, so v.text has to come without one: "xyz" is shown as
      // "(.xyz)".
      return QStringLiteral("Неизвестное расширение файла изображения (.%1)")
          .arg(QString::fromStdString(v.text));
    case Fault::kUnknownKind:
      return QStringLiteral("Это не изображение: программа не знает файлов такого вида");
    case Fault::kPictureTooLarge:
      // Here the limit is the number of pixels in the whole picture; in the next case it is the
      // length of a side.
      return TooLarge(v, v.limit, QStringLiteral("пикселей"));
    case Fault::kPictureSideTooLarge:
      return TooLarge(v, v.limit, QStringLiteral("пикселей по каждой стороне"));
    case Fault::kFramesTooLarge:
      return QStringLiteral("Анимация слишком большая: её кадры занимают %1 (предел: %2)")
          .arg(SizeText(v.amount), SizeText(v.limit));
    case Fault::kCutShort:
      return QStringLiteral("Файл обрезан (%1): он кончается раньше изображения")
          .arg(KindName(v.text));
    case Fault::kCutShortOfDeclared:
      // Exact byte counts, not SizeText: a file of 2097151 bytes out of 2097152 would otherwise
      // read as "2 МиБ" of "2 МиБ".
      return QStringLiteral("Файл обрезан (%1): в нём %2 из %3 байт, заявленных в заголовке")
          .arg(KindName(v.text), Number(v.amount), Number(v.limit));
    case Fault::kBitmapNotValid:
      return QStringLiteral("Файл BMP повреждён");
    case Fault::kInvalidPng:
      return QStringLiteral("Файл PNG повреждён");
    case Fault::kInvalidWebp:
      return QStringLiteral("Файл WebP повреждён");
    case Fault::kInvalidIcon:
      return QStringLiteral("Файл значка повреждён");
    case Fault::kInvalidAni:
      return QStringLiteral("Файл анимированного курсора повреждён");
    case Fault::kInvalidMetafile:
      return QStringLiteral("Метафайл повреждён");
    case Fault::kJpegError:
      return JpegText(v);
    case Fault::kTooManyScans:
      return QStringLiteral("В файле JPEG слишком много проходов (предел: %1)")
          .arg(Number(v.limit));
    case Fault::kUnknownGifVersion:
      return QStringLiteral("Неизвестная версия GIF");
    case Fault::kNoGifData:
      return QStringLiteral("Нет данных GIF для записи");
    case Fault::kGifEncodingError:
      return QStringLiteral("Ошибка кодирования GIF");
    case Fault::kWrongColorCount:
      return QStringLiteral("Неверное число цветов: нужна степень двойки");
    case Fault::kListIndexOutOfBounds:
      return QStringLiteral("Индекс списка вне границ (%1)").arg(v.code);
    case Fault::kOperationCancelled:
      return QStringLiteral("Операция отменена");
    case Fault::kPixelFormatNotImplemented:
      return QStringLiteral("Такой формат пикселей не поддерживается");
    case Fault::kCannotResize:
      return QStringLiteral("Нельзя изменить размер: %1").arg(KindName(v.text));
    case Fault::kGifSizeFixed:
      return QStringLiteral("Нельзя изменить размер изображения GIF");
    case Fault::kCannotAssign:
      return QStringLiteral("Нельзя присвоить %1 объекту %2")
          .arg(QString::fromStdString(v.text), QString::fromStdString(v.other));
    case Fault::kCannotDrawOnto:
    case Fault::kCannotDrawInto:
      // Both drawing faults share this text; v.code is the number of bits per pixel.
      return QStringLiteral("Нельзя рисовать в растре с %1 битами на пиксель").arg(v.code);
    case Fault::kPngEncodingError:
      return QStringLiteral("Ошибка кодирования PNG: %1").arg(QString::fromStdString(v.text));
    case Fault::kWebpEncodingError:
      return QStringLiteral("Ошибка кодирования WebP № %1").arg(v.code);
    case Fault::kNotInteger:
      return QStringLiteral("«%1» не является целым числом").arg(QString::fromStdString(v.text));
    case Fault::kTileHeightInvalid:
      // The "!" comes before "." in character order, so ErrorBoxText adds no full stop after it.
      return QStringLiteral("Недопустимое значение высоты фрагмента!");
    case Fault::kTileWidthInvalid:
      return QStringLiteral("Недопустимое значение ширины фрагмента!");
    case Fault::kGridFinerThanPicture:
      return QStringLiteral("Сетка %1 фрагментов мельче изображения %2 × %3 пикселей")
          .arg(Tiles(v), Number(v.width), Number(v.height));
    case Fault::kTooManyTiles:
      return QStringLiteral("Слишком много фрагментов: %1 (предел: %2)")
          .arg(Tiles(v), Number(v.limit));
    case Fault::kNothingToWrite:
      return QStringLiteral("Не выбран формат фрагментов. Отметьте «в JPG» или «в BMP»");
    case Fault::kSourceWouldBeReplaced:
      return QStringLiteral(
                 "Файл %1 с исходным изображением был бы заменён фрагментом с тем же именем. "
                 "Укажите другую папку для сохранения фрагментов")
          .arg(Quoted(v.file));
    case Fault::kAnimatedTilesTooLarge:
      // Only the size is filled in, in units of 2^30 bytes with one decimal: 1610612736 gives
      // "1.5". The bounds "1 ГБ" and "1000" are fixed words of the text, not values from the
      // error, so they do not follow a change of the limits elsewhere.
      return QStringLiteral(
                 "Анимированные фрагменты заняли бы не меньше %1 ГБ: больше 1 ГБ и в 1000 с "
                 "лишним раз больше самого файла. Увеличьте фрагменты или откажитесь от "
                 "анимированных GIF")
          .arg(QString::number(static_cast<double>(v.amount) / (1 << 30), 'f', 1));
    case Fault::kWebpTileTooLarge:
      return QStringLiteral(
                 "Фрагменты слишком велики для WebP: %1 × %2 (предел: %3 пикселей по "
                 "каждой стороне)")
          .arg(Number(v.width), Number(v.height), Number(v.limit));
    case Fault::kSettingsInvalidType:
      return QStringLiteral("Неверный тип данных параметра «%1» в файле настроек")
          .arg(QString::fromStdString(v.text));
    case Fault::kSettingsNotWritten:
      return QStringLiteral("Не удаётся записать параметр «%1» в файл настроек")
          .arg(QString::fromStdString(v.text));
    case Fault::kSettingsKeyNotMade:
      return QStringLiteral("Не удаётся создать раздел %1 в файле настроек")
          .arg(QString::fromStdString(v.text));
  }
  // Each case above returns, so only a value the switch does not name gets here. A default label
  // would do the same but would silence the compiler's warning about a fault left out.
  return kUnknownErrorText;
}

}  // namespace tilvex
