#pragma once
// Every text the program itself writes for the user: messages, captions, hints, phases.
// The code and the tests take them from here, so a wording lives in one place.

#include <QString>

namespace texts {

// The two refusals of the solver.
inline const QString kLinearDependence =
    QStringLiteral("Линейная зависимость, поэтому решать не хочу.");
inline const QString kZeroPivot =
    QStringLiteral("Не умею делить на ноль, а на главной диагонали 0.");

// An answer that would not be a number.
inline const QString kLastPivotZero = QStringLiteral(
    "Деление на ноль: после исключения последний элемент главной диагонали равен 0.");
inline const QString kOverflow =
    QStringLiteral("Переполнение: решение не помещается в числа с плавающей точкой.");

// The check of an answer: the largest residual %1 and the same relative to the sizes %2.
inline const QString kResidualCheck =
    QStringLiteral("Проверка: наибольшая |A·X − B| = %1, относительно размеров A, X и B: %2");

// Conversions and the order. %1: the text; %2 and %3: the bounds and the order given.
inline const QString kNotAnInteger = QStringLiteral("«%1» не является целым числом.");
inline const QString kOrderRange =
    QStringLiteral("Порядок системы должен быть целым числом от 1 до %1, а не %2.");

// Memory. %1: the order; %2: megabytes needed.
inline const QString kOutOfMemory = QStringLiteral("Недостаточно памяти для выполнения операции.");
inline const QString kOutOfMemoryForOrder =
    QStringLiteral("Недостаточно памяти, чтобы решить систему порядка %1.");
inline const QString kOutOfMemoryForOrderNeeding =
    QStringLiteral("Недостаточно памяти, чтобы решить систему порядка %1: нужно %2 МБ.");

// What the program was doing when memory or a thread could not be had: "Недостаточно памяти
// для %1." with %1 one of the activities below, in the genitive.
inline const QString kOutOfMemoryWhile = QStringLiteral("Недостаточно памяти для %1.");
inline const QString kDoingOrder = QStringLiteral("изменения порядка системы");
inline const QString kDoingSolve = QStringLiteral("решения системы");
// Any other failure that the program did not foresee; %1: the system's own text.
inline const QString kUnexpectedError =
    QStringLiteral("Непредвиденная ошибка, команда не выполнена. Сообщение системы: %1");

// For screen readers: the solve button's name spelled in Cyrillic throughout (its caption starts
// with a Latin C, which a Russian voice would spell out), and how the keyboard reaches the grids.
inline const QString kSolveSpoken = QStringLiteral("Считать");
inline const QString kDescribeA = QStringLiteral("Коэффициенты системы. Перейти сюда: Alt+A");
inline const QString kDescribeX = QStringLiteral("Решение системы. Перейти сюда: Alt+X");
inline const QString kDescribeB = QStringLiteral("Правые части. Перейти сюда: Alt+B");

// The tooltip of a cell whose text is not a number.
inline const QString kNonNumberHint = QStringLiteral("Не число — считается равным 0");

// The progress window of long work.
inline const QString kCancel = QStringLiteral("Отмена");
inline const QString kCancelling = QStringLiteral("Отмена…");
inline const QString kPhaseReading = QStringLiteral("Чтение таблиц…");
inline const QString kPhaseChecking = QStringLiteral("Проверка строк…");
inline const QString kPhaseEliminating = QStringLiteral("Исключение…");
inline const QString kPhaseWriting = QStringLiteral("Запись ответа…");

} // namespace texts
