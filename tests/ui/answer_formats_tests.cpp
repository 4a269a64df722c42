// The forms the answer window copies an answer in, against texts written out by hand: plain
// text, an HTML table and LaTeX, for a unique answer with fractions, a general solution, no
// solution, and an answer with only the elimination's values.
#include "AnswerFormats.h"
#include "answer_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const QString& s, std::ostream* os) {
    *os << s.toStdString();
}

namespace {

using solver::Answer;
using testsupport::generalSolution;
using testsupport::uniqueWithFractions;

TEST(AnswerFormats, UniqueAnswerWithFractions) {
    const Answer a = uniqueWithFractions();
    EXPECT_EQ(answer::PlainText(a, answer::AllRows(a), true),
              "Проверка: наибольшая |A·X − B| = 4,44E-16, относительно размеров A, X и B: "
              "2,2E-17\n"
              "Число обусловленности (оценка по 1-норме): 12,5\n"
              "Ранг A = 3, ранг [A|B] = 3\n"
              "Определитель: 7/4\n"
              "Единственное решение\n"
              "\n"
              "Неизвестное\tПо исключению\tТочная дробь\tТочное, округлённое\tВерных цифр\n"
              "x1\t2,85714285714286\t20/7\t2,85714285714286\t15\n"
              "x2\t-1,28571428571429\t-9/7\t-1,28571428571429\t15\n"
              "x3\t-0,999999999999999\t-1\t-1\t≥ 9\n");
    // A selection: the rows given, in their order, with the titles and without the head.
    EXPECT_EQ(answer::HtmlTable(a, {0, 2}, false),
              "<html><head><meta charset=\"utf-8\"></head><body>\n"
              "<table>\n"
              "<tr><th>Неизвестное</th><th>По исключению</th><th>Точная дробь</th>"
              "<th>Точное, округлённое</th><th>Верных цифр</th></tr>\n"
              "<tr><td>x1</td><td>2,85714285714286</td>"
              "<td style=\"mso-number-format:'\\@'\">20/7</td><td>2,85714285714286</td>"
              "<td>15</td></tr>\n"
              "<tr><td>x3</td><td>-0,999999999999999</td>"
              "<td style=\"mso-number-format:'\\@'\">-1</td><td>-1</td><td>≥ 9</td></tr>\n"
              "</table>\n"
              "</body></html>\n");
    EXPECT_EQ(answer::Latex(a, answer::AllRows(a), true),
              "% Проверка: наибольшая |A·X − B| = 4,44E-16, относительно размеров A, X и B: "
              "2,2E-17\n"
              "% Число обусловленности (оценка по 1-норме): 12,5\n"
              "% Ранг A = 3, ранг [A|B] = 3\n"
              "% Определитель: 7/4\n"
              "% Единственное решение\n"
              "\\begin{tabular}{llp{5cm}ll}\n"
              "\\hline\n"
              "Неизвестное & По исключению & Точная дробь & Точное, округлённое & Верных цифр "
              "\\\\\n"
              "\\hline\n"
              "$x_{1}$ & $2{,}85714285714286$ & $\\frac{20}{7}$ & $2{,}85714285714286$ & $15$ "
              "\\\\\n"
              "$x_{2}$ & $-1{,}28571428571429$ & $-\\frac{9}{7}$ & $-1{,}28571428571429$ & $15$ "
              "\\\\\n"
              "$x_{3}$ & $-0{,}999999999999999$ & $-1$ & $-1$ & $\\geq 9$ \\\\\n"
              "\\hline\n"
              "\\end{tabular}\n");
}

TEST(AnswerFormats, GeneralSolution) {
    const Answer a = generalSolution();
    // The elimination wrote nothing: its empty column is left out, the parameters stay.
    EXPECT_EQ(answer::PlainText(a, answer::AllRows(a), true),
              "Линейная зависимость, поэтому решать не хочу.\n"
              "Строки 1 и 2: разность 3.\n"
              "Ранг A = 2, ранг [A|B] = 2\n"
              "Бесконечно много решений, параметр t1 = x3\n"
              "строка 3 = строка 1 + строка 2\n"
              "\n"
              "Неизвестное\tОбщее решение\n"
              "x1\t-1/3 + t1\n"
              "x2\t2/3 − 2·t1\n"
              "x3\tt1\n");
    EXPECT_EQ(answer::HtmlTable(a, {1}, true),
              "<html><head><meta charset=\"utf-8\"></head><body>\n"
              "<p>Линейная зависимость, поэтому решать не хочу.<br>Строки 1 и 2: разность 3.</p>\n"
              "<p>Ранг A = 2, ранг [A|B] = 2</p>\n"
              "<p>Бесконечно много решений, параметр t1 = x3</p>\n"
              "<p>строка 3 = строка 1 + строка 2</p>\n"
              "<table>\n"
              "<tr><th>Неизвестное</th><th>Общее решение</th></tr>\n"
              "<tr><td>x2</td><td style=\"mso-number-format:'\\@'\">2/3 − 2·t1</td></tr>\n"
              "</table>\n"
              "</body></html>\n");
    EXPECT_EQ(answer::Latex(a, answer::AllRows(a), true),
              "% Линейная зависимость, поэтому решать не хочу.\n"
              "% Строки 1 и 2: разность 3.\n"
              "% Ранг A = 2, ранг [A|B] = 2\n"
              "% Бесконечно много решений, параметр t1 = x3\n"
              "% строка 3 = строка 1 + строка 2\n"
              "\\begin{tabular}{lp{5cm}}\n"
              "\\hline\n"
              "Неизвестное & Общее решение \\\\\n"
              "\\hline\n"
              "$x_{1}$ & $-\\frac{1}{3} + t_{1}$ \\\\\n"
              "$x_{2}$ & $\\frac{2}{3} - 2 t_{1}$ \\\\\n"
              "$x_{3}$ & $t_{1}$ \\\\\n"
              "\\hline\n"
              "\\end{tabular}\n");
}

// No solution: nothing to put in any column but the number and the (empty) elimination, and
// a head whose "<" must reach HTML escaped.
TEST(AnswerFormats, NoSolutionEscapesTheHead) {
    Answer a;
    a.order = 2;
    a.exact = solver::ExactKind::None;
    a.unknowns.resize(2);
    a.classificationLine = "Решений нет: ранг A = 1 < ранг [A|B] = 2";
    EXPECT_EQ(answer::HtmlTable(a, answer::AllRows(a), true),
              "<html><head><meta charset=\"utf-8\"></head><body>\n"
              "<p>Решений нет: ранг A = 1 &lt; ранг [A|B] = 2</p>\n"
              "<table>\n"
              "<tr><th>Неизвестное</th><th>По исключению</th></tr>\n"
              "<tr><td>x1</td><td></td></tr>\n"
              "<tr><td>x2</td><td></td></tr>\n"
              "</table>\n"
              "</body></html>\n");
    EXPECT_EQ(answer::Latex(a, {}, false), "\\begin{tabular}{ll}\n"
                                           "\\hline\n"
                                           "Неизвестное & По исключению \\\\\n"
                                           "\\hline\n"
                                           "\\hline\n"
                                           "\\end{tabular}\n");
}

// Before the exact answer is known, or beyond the order it is computed for: the elimination's
// values alone, and no empty columns for the rest.
TEST(AnswerFormats, EliminationOnly) {
    Answer a;
    a.order = 2;
    a.written = true;
    a.unknowns.resize(2);
    a.unknowns[0].elimination = "1,5E-7";
    a.unknowns[1].elimination = "-2";
    a.checkLine = "Проверка";
    EXPECT_EQ(answer::PlainText(a, answer::AllRows(a), false), "Неизвестное\tПо исключению\n"
                                                               "x1\t1,5E-7\n"
                                                               "x2\t-2\n");
    EXPECT_EQ(answer::Latex(a, {1, 0}, true), "% Проверка\n"
                                              "\\begin{tabular}{ll}\n"
                                              "\\hline\n"
                                              "Неизвестное & По исключению \\\\\n"
                                              "\\hline\n"
                                              "$x_{2}$ & $-2$ \\\\\n"
                                              "$x_{1}$ & $1{,}5\\cdot 10^{-7}$ \\\\\n"
                                              "\\hline\n"
                                              "\\end{tabular}\n");
}

TEST(AnswerFormats, LatexMathOfTheProgramsTexts) {
    const struct {
        const char* text;
        const char* latex;
    } cases[] = {
        {"2", "2"},
        {"-1,28571428571429", "-1{,}28571428571429"},
        {"0.5", "0.5"},
        {"1,5E-7", "1{,}5\\cdot 10^{-7}"},
        {"1.5e+300", "1.5\\cdot 10^{300}"},
        {"−2,5E−12", "-2{,}5\\cdot 10^{-12}"}, // the typeset minus, in the exponent too
        {"−20/7", "-\\frac{20}{7}"},
        {"1/3", "\\frac{1}{3}"},
        {"-1/3 + t1", "-\\frac{1}{3} + t_{1}"},
        {"5/2 − 3/4·t1 + t12", "\\frac{5}{2} - \\frac{3}{4} t_{1} + t_{12}"},
        {"≥ 9", "\\geq 9"},
        {"x10", "x_{10}"},
        {"1, 2", "1, 2"}, // a comma before a blank is punctuation
        {"a_b % c&d {e}", "a\\_b \\% c\\&d \\{e\\}"},
        // Forty digits in all still make a \frac; one more, and the fraction breaks every ten.
        {"1234567890123456789012345/123456789012345", "\\frac{1234567890123456789012345}"
                                                      "{123456789012345}"},
        {"-1234567890123456789012345/1234567890123456",
         "-1234567890\\allowbreak 1234567890\\allowbreak 12345/\\allowbreak "
         "1234567890\\allowbreak 123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answer::LatexMath(QString::fromUtf8(c.text)), QString::fromUtf8(c.latex))
            << c.text;
}

TEST(AnswerFormats, CellsOfTheRecord) {
    const Answer a = uniqueWithFractions();
    using answer::Column;
    EXPECT_EQ(answer::ColumnsOf(a),
              (std::vector<Column>{Column::Number, Column::Elimination, Column::Exact,
                                   Column::Rounded, Column::Digits}));
    EXPECT_EQ(answer::CellText(a, 2, Column::Number), "x3");
    EXPECT_EQ(answer::CellText(a, 2, Column::Digits), "≥ 9");
    EXPECT_EQ(answer::CellText(a, 1, Column::Digits), "15");
    EXPECT_EQ(answer::CellText(a, 1, Column::Exact), "-9/7");
    // A tab or a line end inside a cell would split the row of a plain-text copy.
    Answer odd = a;
    odd.unknowns[0].elimination = "1\t2\n3";
    EXPECT_EQ(answer::PlainText(odd, {0}, false).split('\n')[1],
              "x1\t1 2 3\t20/7\t2,85714285714286\t15");
}

} // namespace
