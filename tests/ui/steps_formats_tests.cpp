// The page of steps as text, HTML and LaTeX: the worked cases read as the program ran them, and
// the textbook 3×3 run against its golden texts.

#include "StepsFormats.h"
#include "text/SysUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>

namespace {

exact::RationalMatrix whole(std::size_t rows, std::size_t cols, const std::vector<double>& v) {
    exact::RationalMatrix m(rows, cols);
    for (std::size_t i = 0; i < v.size(); ++i)
        m.set(i / cols, i % cols, exact::Rational(static_cast<long>(v[i]), 1));
    return m;
}

std::vector<stepsview::Section> sections(std::size_t n, const std::vector<double>& a,
                                         const std::vector<double>& b, bool screen = true) {
    const exact::RationalMatrix ea = whole(n, n, a), eb = whole(n, 1, b);
    return stepsview::Sections(steps::TraceSolve(n, a.data(), b.data(), screen, &ea, &eb));
}

QString text(const std::vector<stepsview::Section>& s, int which) {
    return stepsview::PlainText(s, {which});
}

QStringList titles(const std::vector<stepsview::Section>& s) {
    QStringList out;
    for (const stepsview::Section& section : s)
        out << section.title;
    return out;
}

QString golden(const char* name) {
    QFile file(QStringLiteral(STEPS_GOLDEN_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no golden file %1)").arg(name);
    return QString::fromUtf8(file.readAll());
}

class StepsFormats : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings.DecimalSeparator = ','; }
};

const std::vector<double> kTextbookA = {2, 1, -1, -3, -1, 2, -2, 1, 2};
const std::vector<double> kTextbookB = {8, -11, -3};

// The textbook system's run, whole, as the page copies it; STEPS_DUMP=prefix writes the texts
// out for a reader to compare by eye after a deliberate change.
TEST_F(StepsFormats, TextbookRunMatchesItsGoldenTexts) {
    const auto s = sections(3, kTextbookA, kTextbookB);
    const std::vector<int> all = stepsview::AllSections(s);
    const QString plain = stepsview::PlainText(s, all), html = stepsview::Html(s, all),
                  latex = stepsview::Latex(s, all);
    if (const char* where = std::getenv("STEPS_DUMP")) {
        std::ofstream(std::string(where) + ".txt") << plain.toStdString();
        std::ofstream(std::string(where) + ".html") << html.toStdString();
        std::ofstream(std::string(where) + ".tex") << latex.toStdString();
    }
    EXPECT_EQ(plain.toStdString(), golden("steps_textbook.txt").toStdString());
    EXPECT_EQ(html.toStdString(), golden("steps_textbook.html").toStdString());
    EXPECT_EQ(latex.toStdString(), golden("steps_textbook.tex").toStdString());
}

TEST_F(StepsFormats, TextbookStepsReadAsATextbookWritesThem) {
    const auto s = sections(3, kTextbookA, kTextbookB);
    EXPECT_EQ(titles(s), (QStringList{"Система [A | B]", "Проверка строк", "Шаг 1: столбец 1",
                                      "Шаг 2: столбец 2", "Обратная подстановка"}));
    const QString step1 = text(s, 2), step2 = text(s, 3), back = text(s, 4);
    EXPECT_TRUE(step1.contains("Ведущая строка — R2: наибольший модуль, 3."));
    EXPECT_TRUE(step1.contains("Перестановка строк R1 ↔ R2."));
    EXPECT_TRUE(step1.contains("R2 + 0,666666666666667·R1 → R2"));
    EXPECT_TRUE(step1.contains("точно m = -2/3"));
    EXPECT_TRUE(step1.contains("R3 − 0,666666666666667·R1 → R3"));
    // The second row after step 1 in fractions: 0, 1/3, 1/3 | 2/3, all changed.
    EXPECT_TRUE(step1.contains(QRegularExpression(R"(0\*\s+1/3\*\s+1/3\*\s+\|\s+2/3\*)")));
    EXPECT_TRUE(step2.contains("R3 − 0,2·R2 → R3"));
    EXPECT_TRUE(step2.contains("точно m = 1/5"));
    // The first row is untouched by step 2 and not marked.
    EXPECT_TRUE(step2.contains(QRegularExpression(R"(\n\s+-3\s+-1\s+2 \|\s+-11\n)")));
    EXPECT_TRUE(back.contains("x3 = (-0,2) / 0,2 = -0,999999999999999; точно x3 = (-1/5) / "
                              "(1/5) = -1."));
    EXPECT_TRUE(back.contains("Ответ: X = (2; 3; -0,999999999999999); точно X = (2; 3; -1)."));
}

TEST_F(StepsFormats, WorkedCasesShowTheirExchangeZeroPivotAndRefusal) {
    {
        const auto s = sections(2, {0, 1, 1, 0}, {2, 3});
        ASSERT_EQ(s.size(), 4u);
        const QString step = text(s, 2);
        EXPECT_TRUE(step.contains("Кандидаты столбца 1 в строках 1–2: R1: 0; R2: 1."));
        EXPECT_TRUE(step.contains("Перестановка строк R1 ↔ R2."));
        EXPECT_TRUE(step.contains("R2 − 0·R1 → R2"));
        EXPECT_TRUE(text(s, 3).contains("Ответ: X = (3; 2); точно X = (3; 2)."));
    }
    {
        const auto s = sections(3, {1, 1, 1, 2, 2, 5, 4, 4, 3}, {1, 2, 3});
        EXPECT_EQ(titles(s), (QStringList{"Система [A | B]", "Проверка строк", "Шаг 1: столбец 1",
                                          "Шаг 2: столбец 2"}));
        EXPECT_TRUE(text(s, 2).contains("Ведущая строка — R3"));
        const QString step2 = text(s, 3);
        EXPECT_TRUE(step2.contains("R2: 0; R3: 0."));
        EXPECT_TRUE(step2.contains("Все кандидаты равны 0: ведущего элемента нет. Отказ: «Не "
                                   "умею делить на ноль, а на главной диагонали 0.»"));
        EXPECT_FALSE(step2.contains("→")) << "no row operation after the refusal";
    }
    {
        const auto s = sections(3, std::vector<double>(9, 0), {0, 0, 0});
        EXPECT_EQ(titles(s), (QStringList{"Система [A | B]", "Проверка строк"}));
        const QString check = text(s, 1);
        EXPECT_TRUE(check.contains("Строки 1 и 2: разности 0, 0, 0 — все равны 0"));
        EXPECT_TRUE(check.contains("R1 = (A: 0; 0; 0)\nR2 = (A: 0; 0; 0)\n"));
        EXPECT_TRUE(check.contains("Отказ: «Линейная зависимость, поэтому решать не хочу.»"));
        EXPECT_FALSE(check.contains("Строки 1 и 3")) << "no pair after the refusal";
        // Solved anyway: the check's pair stops nothing, and the first step refuses.
        const auto u = sections(3, std::vector<double>(9, 0), {0, 0, 0}, false);
        EXPECT_EQ(titles(u), (QStringList{"Система [A | B]", "Проверка строк (решение без неё)",
                                          "Шаг 1: столбец 1"}));
        EXPECT_TRUE(text(u, 0).contains("без проверки строк"));
        EXPECT_TRUE(text(u, 1).contains("Здесь проверка отказала бы"));
        EXPECT_FALSE(text(u, 1).contains("Отказ:"));
        EXPECT_TRUE(text(u, 2).contains("Все кандидаты равны 0"));
    }
    {
        const auto s = sections(3, {1, 2, 0, -1, 3, 1, 1, 0, 4}, {1, 4, 2});
        EXPECT_TRUE(text(s, 2).contains("Наибольший модуль 1 у строк R1, R2, R3; из равных "
                                        "берётся нижняя — R3"));
    }
}

TEST_F(StepsFormats, ExactTrackSaysWhereItParts) {
    const std::vector<double> a = {0.3, 0.1, 1, 0.9, 0.3, 2, 0.6, 0.2, 5}, b = {1, 2, 3};
    exact::RationalMatrix ea(3, 3);
    const long num[] = {3, 1, 10, 9, 3, 20, 6, 2, 50};
    for (int i = 0; i < 9; ++i)
        ea.set(std::size_t(i / 3), std::size_t(i % 3), exact::Rational(num[i], 10));
    const exact::RationalMatrix eb = whole(3, 1, b);
    const auto s = stepsview::Sections(steps::TraceSolve(3, a.data(), b.data(), true, &ea, &eb));
    ASSERT_EQ(s.size(), 5u);
    EXPECT_TRUE(text(s, 3).contains("Точно ведущий элемент равен 0"));
    EXPECT_TRUE(text(s, 4).contains("на шаге 2 точный ведущий элемент равен 0"));
    EXPECT_FALSE(text(s, 4).contains("точно X"));
    // Without the exact track the page says why and shows decimals alone.
    const auto d = stepsview::Sections(steps::TraceSolve(3, a.data(), b.data(), true));
    const QString all = stepsview::PlainText(d, stepsview::AllSections(d));
    EXPECT_FALSE(all.contains("в дробях"));
    EXPECT_FALSE(all.contains("точно m"));
    EXPECT_FALSE(all.contains("(точно"));
    EXPECT_TRUE(all.contains("Точных дробей нет"));
}

TEST_F(StepsFormats, LongEntriesBreakOnTheScreenOnly) {
    // 1/3 of 10^20 has a denominator of 21 digits: a long entry in both tracks.
    const double big = 1e20;
    const std::vector<double> a = {3, 1, 1, big}, b = {1, 0};
    exact::RationalMatrix ea = whole(2, 2, {3, 1, 1, 0});
    exact::Rational value;
    fmpz_set_ui(fmpq_numref(value.get()), 10);
    fmpz_pow_ui(fmpq_numref(value.get()), fmpq_numref(value.get()), 20);
    ea.set(1, 1, value);
    const exact::RationalMatrix eb = whole(2, 1, b);
    const auto s = stepsview::Sections(steps::TraceSolve(2, a.data(), b.data(), true, &ea, &eb));
    const std::vector<int> all = stepsview::AllSections(s);
    EXPECT_TRUE(stepsview::Html(s, all, true).contains(QChar(0x200B)));
    EXPECT_FALSE(stepsview::Html(s, all).contains(QChar(0x200B)));
    EXPECT_TRUE(stepsview::PlainText(s, all).contains("299999999999999999999/3"));
}

// Decimals and fractions side by side up to order 4, the fractions under the decimals above.
TEST_F(StepsFormats, WideSystemsStackTheirTwoMatrices) {
    for (std::size_t n : {4u, 5u}) {
        std::vector<double> a(n * n, 1), b(n, 1);
        for (std::size_t i = 0; i < n; ++i)
            a[i * n + i] = 5 + double(i);
        const auto s = sections(n, a, b);
        const QString html = stepsview::Html(s, stepsview::AllSections(s));
        EXPECT_EQ(html.contains("<th>в дробях</th>"), n == 4) << n;
        EXPECT_EQ(html.contains("<p><i>в дробях</i></p>"), n == 5) << n;
    }
}

TEST_F(StepsFormats, LatexIsBalancedWithABarBeforeB) {
    for (std::size_t n : {1u, 2u, 4u, 10u}) {
        std::vector<double> a(n * n), b(n);
        for (std::size_t i = 0; i < n * n; ++i)
            a[i] = double((i * 7 + i / n) % 5) - 2 + (i % (n + 1) == 0 ? 9 : 0);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = double(i);
        const auto s = sections(n, a, b, false);
        const QString latex = stepsview::Latex(s, stepsview::AllSections(s));
        EXPECT_EQ(latex.count("\\left("), latex.count("\\right)"));
        EXPECT_EQ(latex.count("\\begin{array}"), latex.count("\\end{array}"));
        EXPECT_EQ(latex.count("\\["), latex.count("\\]"));
        EXPECT_EQ(latex.count('$') % 2, 0);
        EXPECT_EQ(latex.count('{'), latex.count('}'));
        EXPECT_TRUE(latex.contains("\\begin{array}{" + QString(qsizetype(n), 'c') + "|c}"));
        EXPECT_FALSE(latex.contains(QChar(0x2212))) << "a typeset minus outside math";
    }
}

TEST(StepsNotice, AboveTheOrderLimitSaysWhy) {
    const QString text = stepsview::NoStepsText(11);
    EXPECT_TRUE(text.contains("до 10"));
    EXPECT_TRUE(text.contains("порядка 11"));
}

} // namespace
