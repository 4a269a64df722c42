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
// Their details, numbered from 1 as the user counts. %1 and %2: the rows, %3: their difference.
inline const QString kLinearDependenceDetails =
    QStringLiteral("Строки %1 и %2: в каждом столбце разность элементов строки %2 и строки %1 "
                   "без дробной части равна %3.");
// %1: the step, %2: its column, %3: the last row.
inline const QString kZeroPivotDetails =
    QStringLiteral("Шаг исключения %1: в столбце %2 все элементы строк с %1 по %3 равны 0, "
                   "ведущий элемент выбрать не из чего.");

// An answer that would not be a number. %1: the order, which is the step of the last pivot.
inline const QString kLastPivotZeroAtStep =
    QStringLiteral("Деление на ноль: после исключения последний элемент главной диагонали "
                   "(шаг %1, строка %1, столбец %1) равен 0.");
inline const QString kOverflow =
    QStringLiteral("Переполнение: решение не помещается в числа с плавающей точкой.");

// The check of an answer: the largest residual %1 and the same relative to the sizes %2.
inline const QString kResidualCheck =
    QStringLiteral("Проверка: наибольшая |A·X − B| = %1, относительно размеров A, X и B: %2");
// Beside it, the estimate %1 of the condition number.
inline const QString kConditionEstimate =
    QStringLiteral("Число обусловленности (оценка по 1-норме): %1");
// The first line of the check of an answer not to be trusted: the matrix is nearly singular
// (%1: the estimate of the condition number), or the elimination lost its accuracy (%1: the
// relative residual, %2: the estimate).
inline const QString kNearlySingular =
    QStringLiteral("Внимание: матрица почти вырождена (число обусловленности ≈ %1), "
                   "X может быть сколь угодно неверным.");
inline const QString kInaccurateElimination =
    QStringLiteral("Внимание: исключение потеряло точность (относительная невязка %1 при числе "
                   "обусловленности ≈ %2), X может быть сколь угодно неверным.");
// A condition number beyond every double: the estimate found the matrix singular.
inline const QString kInfiniteCondition = QStringLiteral("∞");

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
inline const QString kDescribeX =
    QStringLiteral("Решение системы. Перейти сюда: Alt+X. Подробный ответ: Ctrl+Enter или двойной "
                   "щелчок.");
inline const QString kDescribeB = QStringLiteral("Правые части. Перейти сюда: Alt+B");

// The tooltip of a cell whose text is not a number.
inline const QString kNonNumberHint = QStringLiteral("Не число — считается равным 0");
// What a screen reader hears of each cell of an answer tinted as not to be trusted, of one that
// counted cells as 0, and of an answer to the previous system.
inline const QString kDoubtfulCell =
    QStringLiteral("Под сомнением: X может быть сколь угодно неверным.");
inline const QString kZeroCellsCell =
    QStringLiteral("Под сомнением: ячейки, которые не являются числами, сочтены равными 0.");
inline const QString kStaleCell =
    QStringLiteral("Прежний ответ: A, B или порядок изменены после решения.");

// A cell's value with all its digits, where its text rounds it. %1: the value.
inline const QString kAllDigits = QStringLiteral("Все цифры числа в ячейке: %1");

// The first line of the answer's hint from an edit of the system until it is solved again.
inline const QString kStaleAnswer =
    QStringLiteral("X решает прежнюю систему: A, B или порядок изменены после решения.");

// The progress window of long work.
inline const QString kCancel = QStringLiteral("Отмена");
inline const QString kCancelling = QStringLiteral("Отмена…");
inline const QString kPhaseReading = QStringLiteral("Чтение таблиц…");
inline const QString kPhaseChecking = QStringLiteral("Проверка строк…");
inline const QString kPhaseEliminating = QStringLiteral("Исключение…");
inline const QString kPhaseEstimating = QStringLiteral("Оценка обусловленности…");
inline const QString kPhaseWriting = QStringLiteral("Запись ответа…");
// The same window for long edits of the grids.
inline const QString kPhasePasting = QStringLiteral("Вставка блока…");
inline const QString kPhaseUndoing = QStringLiteral("Отмена изменения…");
inline const QString kPhaseRedoing = QStringLiteral("Повтор изменения…");

// The exact answer of the system as typed: every number a cell holds is a fraction.
inline const QString kPhaseExact = QStringLiteral("Точное решение…");
// X's hint for one unknown. %1: the fraction in lowest terms; %2: its digits.
inline const QString kExactAnswer = QStringLiteral("Точный ответ: %1");
inline const QString kExactAnswerLong = QStringLiteral("Точный ответ: дробь из %1 цифр");
// %1: the exact answer correctly rounded to 15 digits, where the cell shows other digits.
inline const QString kExactRounded = QStringLiteral("Точный ответ, округлённый: %1");
// %1 of the %2 digits the cell shows are right; a bound when no exact answer is known.
inline const QString kCorrectDigits = QStringLiteral("Верных значащих цифр: %1 из %2");
inline const QString kCorrectDigitsBound =
    QStringLiteral("Верных значащих цифр: не меньше %1 из %2");
inline const QString kNoCorrectDigitsBound =
    QStringLiteral("Сколько цифр верны, оценить нельзя: система слишком плохо обусловлена.");

// What the exact arithmetic found. %1: a rank, %2: the order or the other rank.
inline const QString kExactUnique =
    QStringLiteral("Точное решение единственно: A невырождена (ранг %1).");
inline const QString kExactNone =
    QStringLiteral("Решений нет: ранг A = %1 меньше ранга расширенной матрицы [A|B] = %2.");
inline const QString kExactInfinite = QStringLiteral(
    "Решений бесконечно много: ранг A = ранг [A|B] = %1 < %2; свободных неизвестных: %3. "
    "Общее решение выражает базисные неизвестные через параметры t1, t2, …");
inline const QString kRanks = QStringLiteral("Точный ранг A: %1, ранг [A|B]: %2.");
// %1: the determinant as a fraction, or its length.
inline const QString kDeterminant = QStringLiteral("Определитель A: %1");
inline const QString kDeterminantLong = QStringLiteral("Определитель A: дробь из %1 цифр");
// A row of A that is a combination of others ("строка 3 = строка 1 + строка 2").
inline const QString kRowWord = QStringLiteral("строка");
inline const QString kDependenceNotInB = QStringLiteral(" (для B это равенство не выполняется)");
// Why a refused system is refused, told from its exact answer.
inline const QString kRefusedButNonSingular = QStringLiteral(
    "Но матрица A невырождена (точный ранг %1): строки, разности которых без дробной части "
    "равны, независимы. Кнопка «Решить без проверки строк» решит систему.");
inline const QString kNonSingular = QStringLiteral(
    "Но матрица A невырождена (точный ранг %1): система имеет единственное решение.");
inline const QString kReallySingular =
    QStringLiteral("Матрица A действительно вырождена: точный ранг %1 из %2.");
inline const QString kSolveWithoutRowCheck = QStringLiteral("Решить без проверки строк");
// Why no exact answer is shown. %1: the largest order solved exactly by itself.
inline const QString kExactNotComputed = QStringLiteral(
    "Точное решение не вычислялось: порядок больше %1 (его можно вычислить в окне ответа).");
inline const QString kExactOutOfTime =
    QStringLiteral("Точное решение не получено за %1 с (его можно вычислить в окне ответа).");
// The answer window's button that asks for it.
inline const QString kComputeExact = QStringLiteral("&Точное решение");
inline const QString kExactCancelled = QStringLiteral("Точное решение: вычисление отменено.");
inline const QString kExactOutOfMemory =
    QStringLiteral("Точное решение: недостаточно памяти (предел %1 МБ).");
inline const QString kExactTooLong = QStringLiteral(
    "Точное решение: число в ячейке слишком близко к нулю, чтобы хранить его точно.");
inline const QString kExactFailed = QStringLiteral("Точное решение не получено: %1");
// The cells that were not numbers and counted as 0. %1: how many; %2: the first few.
inline const QString kZeroCells =
    QStringLiteral("Внимание: %1 непустых ячеек не являются числами и считаются равными 0: %2");
// One of them: %1 the grid ("A" or "B"), %2 its row, %3 its column (from 1), %4 its text.
inline const QString kZeroCellA = QStringLiteral("A[%1, %2] «%3»");
inline const QString kZeroCellB = QStringLiteral("B[%1] «%2»");

// The answer window: the last solve's answer laid out for reading and copying.
inline const QString kAnswerTitle = QStringLiteral("Ответ — Лорвик");
inline const QString kAnswerPage = QStringLiteral("&Ответ");
inline const QString kAnswerNone = QStringLiteral("Система ещё не решена: ответа нет.");
// The line over a stale answer; it says it in words, the colour only repeats it.
inline const QString kAnswerStale =
    QStringLiteral("Внимание: ответ решает прежнюю систему — A, B или порядок изменены после "
                   "решения. Нажмите «Cчитать» в главном окне, чтобы обновить его.");
inline const QString kAnswerHeadName = QStringLiteral("Сводка ответа");
inline const QString kAnswerTableName = QStringLiteral("Неизвестные");
inline const QString kAnswerTableDescription =
    QStringLiteral("Стрелки выбирают неизвестное, его значения целиком — в поле под таблицей. "
                   "Ctrl+C копирует выделенные строки текстом и таблицей HTML, Ctrl+A выделяет "
                   "все; клавиша меню или Shift+F10 — копирование в других форматах.");
inline const QString kAnswerDetailName = QStringLiteral("Выбранное неизвестное целиком");
// The head and the detail pane: text to read and select, not to change.
inline const QString kAnswerTextDescription =
    QStringLiteral("Только для чтения. Shift со стрелками выделяет, Ctrl+C копирует выделенное, "
                   "Tab переходит дальше.");
inline const QString kAnswerDetailNone =
    QStringLiteral("Выберите неизвестное в таблице: здесь оно будет целиком.");
// The copy commands: the buttons copy the whole answer, the menu also the selected rows.
inline const QString kCopyAllLabel = QStringLiteral("Копировать всё:");
inline const QString kCopyText = QStringLiteral("&Текст");
inline const QString kCopyHtml = QStringLiteral("&HTML");
inline const QString kCopyLatex = QStringLiteral("&LaTeX");
inline const QString kCopyAllText = QStringLiteral("Копировать всё текстом");
inline const QString kCopyAllHtml = QStringLiteral("Копировать всё таблицей HTML");
inline const QString kCopyAllLatex = QStringLiteral("Копировать всё в LaTeX");
inline const QString kCopySelectedText = QStringLiteral("Копировать выделенное текстом");
inline const QString kCopySelectedHtml = QStringLiteral("Копировать выделенное таблицей HTML");
inline const QString kCopySelectedLatex = QStringLiteral("Копировать выделенное в LaTeX");
inline const QString kSelectAll = QStringLiteral("Выделить всё");
inline const QString kCloseWindow = QStringLiteral("&Закрыть");
// X's context menu.
inline const QString kShowAnswer = QStringLiteral("Подробный ответ…");
inline const QString kCopyCells = QStringLiteral("Копировать");

// A paste into A or B that finds nothing to paste, so no cell changes: the clipboard's text
// holds only separators and line breaks, or the clipboard holds no text at all (only a
// picture, or only an HTML table without its text).
inline const QString kPasteNoValues =
    QStringLiteral("Вставлять нечего: в тексте из буфера обмена нет ни одного значения, только "
                   "разделители и переводы строк. Ячейки не изменены.");
inline const QString kPasteNoText =
    QStringLiteral("Вставлять нечего: в буфере обмена нет текста. Вставляется текст: значения "
                   "через табуляцию, точку с запятой или пробел, строка текста на строку "
                   "таблицы. Ячейки не изменены.");

} // namespace texts
