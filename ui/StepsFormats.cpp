#include "StepsFormats.h"

#include "AnswerFormats.h"
#include "exact/numbers.h"
#include "text/SysUtils.h"
#include "text/Texts.h"

#include <algorithm>
#include <cmath>

namespace stepsview {
namespace {

using exact::Rational;

// On the page a long entry may break after every this many characters.
constexpr qsizetype kBreakEvery = 6;
// Up to this order the decimals and the fractions of a matrix stand side by side in HTML.
constexpr std::size_t kSideBySide = 4;

Span words(const QString& text) {
    return {text, {}};
}
Span formula(const QString& text, const QString& latex) {
    return {text, latex};
}
QString decimal(double v) {
    return FloatToStr(v);
}
QString fraction(const Rational& v) {
    return QString::fromStdString(exact::FractionText(v));
}
Span number(double v) {
    const QString t = decimal(v);
    return formula(t, answer::LatexMath(t));
}
Span number(const Rational& v) {
    const QString t = fraction(v);
    return formula(t, answer::LatexMath(t));
}
// A factor after "·" or "/": a negative one or a fraction in parentheses.
Span factor(Span s) {
    if (s.text.startsWith(QLatin1Char('-')) || s.text.contains(QLatin1Char('/'))) {
        s.text = QLatin1Char('(') + s.text + QLatin1Char(')');
        s.latex = QStringLiteral("(") + s.latex + QStringLiteral(")");
    }
    return s;
}
QString rowText(std::size_t r) {
    return QStringLiteral("R%1").arg(r + 1);
}
Span row(std::size_t r) {
    return formula(rowText(r), QStringLiteral("R_{%1}").arg(r + 1));
}
// a21, or a2,10 where an index has two digits.
Span entryName(QChar letter, std::size_t i, std::size_t j, std::size_t n) {
    const QString sub = n < 10 ? QStringLiteral("%1%2").arg(i + 1).arg(j + 1)
                               : QStringLiteral("%1,%2").arg(i + 1).arg(j + 1);
    return formula(letter + sub, QString(letter) + QStringLiteral("_{") + sub + QLatin1Char('}'));
}
Span indexed(QChar letter, std::size_t i) {
    return formula(letter + QString::number(i + 1),
                   QString(letter) + QStringLiteral("_{%1}").arg(i + 1));
}
// Spans joined into one formula.
Span joined(const std::vector<Span>& parts) {
    Span out;
    for (const Span& p : parts) {
        out.text += p.text;
        out.latex += p.latex.isEmpty() ? p.text : p.latex;
    }
    return out;
}
Span op(const QString& text, const QString& latex) {
    return formula(text, latex);
}
const Span kMinus = op(QStringLiteral(" − "), QStringLiteral(" - "));
const Span kPlus = op(QStringLiteral(" + "), QStringLiteral(" + "));
const Span kTimes = op(QStringLiteral("·"), QStringLiteral(" \\cdot "));
const Span kOver = op(QStringLiteral(" / "), QStringLiteral(" / "));
const Span kEquals = op(QStringLiteral(" = "), QStringLiteral(" = "));
const Span kOpen = op(QStringLiteral("("), QStringLiteral("("));
const Span kClose = op(QStringLiteral(")"), QStringLiteral(")"));

QString rowList(const std::vector<std::size_t>& rows) {
    QStringList names;
    for (std::size_t r : rows)
        names << rowText(r);
    return names.join(QStringLiteral(", "));
}

template <class T, class Text> steps::Matrix<QString> texts(const steps::Matrix<T>& m, Text text) {
    steps::Matrix<QString> out;
    for (const auto& r : m) {
        std::vector<QString> row;
        for (const auto& v : r)
            row.push_back(text(v));
        out.push_back(std::move(row));
    }
    return out;
}

Block matrixBlock(const QString& caption, const steps::Matrix<double>& decimals,
                  const steps::Matrix<bool>& changed,
                  const std::optional<steps::Matrix<Rational>>& fractions,
                  const steps::Matrix<bool>& fractionsChanged) {
    MatrixBlock m;
    m.caption = caption;
    m.decimals = texts(decimals, [](double v) { return decimal(v); });
    m.changed = changed;
    if (fractions) {
        m.fractions = texts(*fractions, [](const Rational& v) { return fraction(v); });
        m.fractionsChanged = fractionsChanged;
    }
    return {{}, m};
}

Block line(Line spans) {
    return {std::move(spans), std::nullopt};
}

Section systemSection(const steps::Trace& t) {
    Section s;
    s.title = QStringLiteral("Система [A | B]");
    s.blocks.push_back(line(
        {words(QStringLiteral("Порядок %1. Строки R1 … R%1 — уравнения; за чертой — столбец B.")
                   .arg(t.n))}));
    if (!t.HasExact())
        s.blocks.push_back(line({words(QStringLiteral(
            "Точных дробей нет: значение ячейки слишком близко к нулю, чтобы держать его "
            "точно; шаги только в десятичных."))}));
    s.blocks.push_back(matrixBlock(QStringLiteral("[A | B]"), t.start, {}, t.exactStart, {}));
    if (!t.screened)
        s.blocks.push_back(line({words(QStringLiteral("Решение без проверки строк, как вы просили: "
                                                      "её пары ниже ничего не останавливают."))}));
    return s;
}

Line rowValues(const steps::Trace& t, std::size_t r) {
    Line l = {row(r), words(QStringLiteral(" = (A: "))};
    for (std::size_t c = 0; c < t.n; ++c) {
        if (c > 0) l.push_back(words(QStringLiteral("; ")));
        l.push_back(number(t.start[r][c]));
    }
    l.push_back(words(QStringLiteral(")")));
    return l;
}

Section checkSection(const steps::Trace& t) {
    Section s;
    s.title = t.screened ? QStringLiteral("Проверка строк")
                         : QStringLiteral("Проверка строк (решение без неё)");
    s.blocks.push_back(line({words(QStringLiteral(
        "Пары строк сравниваются по порядку (1 и 2, 1 и 3, …, 2 и 3, …): для каждого столбца "
        "разность «нижняя − верхняя», усечённая к нулю до целого. Пара различна, как только "
        "разность отличается от первой; если все разности равны, проверка отказывает."))}));
    if (t.n == 1) {
        s.blocks.push_back(
            line({words(QStringLiteral("Строка одна: сравнивать нечего, проверка пройдена."))}));
        return s;
    }
    for (const steps::PairCheck& p : t.pairs) {
        QStringList d;
        for (std::int32_t v : p.differences)
            d << QString::number(v);
        QString text = QStringLiteral("Строки %1 и %2: разности %3")
                           .arg(p.upper + 1)
                           .arg(p.lower + 1)
                           .arg(d.join(QStringLiteral(", ")));
        if (p.passed)
            text += QStringLiteral(" — различны в столбце %1.").arg(p.differences.size());
        else
            text += QStringLiteral(" — все равны %1: строки выглядят линейно зависимыми.")
                        .arg(p.differences.front());
        s.blocks.push_back(line({words(text)}));
        if (!p.passed) {
            s.blocks.push_back(line(rowValues(t, p.upper)));
            s.blocks.push_back(line(rowValues(t, p.lower)));
            if (t.screened)
                s.blocks.push_back(
                    line({words(QStringLiteral("Отказ: «%1» Дальше пары не сравниваются.")
                                    .arg(texts::kLinearDependence))}));
            else
                s.blocks.push_back(line(
                    {words(QStringLiteral(
                               "Здесь проверка отказала бы: «%1» Вы попросили решить без неё, и "
                               "исключение идёт дальше.")
                               .arg(texts::kLinearDependence))}));
        }
    }
    if (t.pairs.back().passed)
        s.blocks.push_back(line({words(
            QStringLiteral("Проверка пройдена: все пары (%1) различны.").arg(t.pairs.size()))}));
    return s;
}

Section eliminationSection(const steps::Trace& t, const steps::EliminationStep& st) {
    const std::size_t n = t.n, k = st.k, p = st.pivot;
    Section s;
    s.title = QStringLiteral("Шаг %1: столбец %1").arg(k + 1);
    Line cand = {words(
        QStringLiteral("Кандидаты столбца %1 в строках %2–%3: ").arg(k + 1).arg(k + 1).arg(n))};
    for (std::size_t r = k; r < n; ++r) {
        if (r > k) cand.push_back(words(QStringLiteral("; ")));
        cand.push_back(row(r));
        cand.push_back(words(QStringLiteral(": ")));
        cand.push_back(number(st.candidates[r - k]));
        if (st.exactCandidates &&
            fraction((*st.exactCandidates)[r - k]) != decimal(st.candidates[r - k])) {
            cand.push_back(words(QStringLiteral(" (точно ")));
            cand.push_back(number((*st.exactCandidates)[r - k]));
            cand.push_back(words(QStringLiteral(")")));
        }
    }
    cand.push_back(words(QStringLiteral(".")));
    s.blocks.push_back(line(cand));
    if (st.zeroPivot) {
        s.blocks.push_back(
            line({words(QStringLiteral("Все кандидаты равны 0: ведущего элемента нет. Отказ: «%1»")
                            .arg(texts::kZeroPivot))}));
    } else if (!st.tied.empty()) {
        s.blocks.push_back(line(
            {words(QStringLiteral("Наибольший модуль ")), number(std::fabs(st.candidates[p - k])),
             words(QStringLiteral(" у строк %1; из равных берётся нижняя — %2: поиск идёт "
                                  "снизу вверх и меняет кандидата только на строго "
                                  "больший модуль.")
                       .arg(rowList(st.tied), rowText(p)))}));
    } else {
        s.blocks.push_back(
            line({words(QStringLiteral("Ведущая строка — %1: наибольший модуль, ").arg(rowText(p))),
                  number(std::fabs(st.candidates[p - k])), words(".")}));
    }
    const steps::ExactNotes& notes = st.notes;
    if (notes.wouldPivot)
        s.blocks.push_back(line({words(
            QStringLiteral("Точно наибольший модуль у строки %1: по дробям ведущей была бы она; "
                           "точный ход идёт по строке программы, %2.")
                .arg(rowText(*notes.wouldPivot), rowText(p)))}));
    if (!notes.zerosMissed.empty())
        s.blocks.push_back(line({words(
            QStringLiteral("Точно равны 0 кандидаты строк %1, которые в десятичных не 0: остаток "
                           "округления.")
                .arg(rowList(notes.zerosMissed)))}));
    if (notes.pivotExactlyZero)
        s.blocks.push_back(line({words(QStringLiteral(
            "Точно ведущий элемент равен 0 — десятичные его не заметили. Точный ход здесь "
            "останавливается: делить на 0 нельзя, система точно вырождена."))}));
    if (notes.pivotNotZero)
        s.blocks.push_back(line({words(QStringLiteral(
            "Точно столбец не нулевой: нули в десятичных — результат округления."))}));
    if (st.zeroPivot) return s;

    if (p != k)
        s.blocks.push_back(
            line({words(QStringLiteral("Перестановка строк ")),
                  formula(rowText(k) + QStringLiteral(" ↔ ") + rowText(p),
                          QStringLiteral("R_{%1} \\leftrightarrow R_{%2}").arg(k + 1).arg(p + 1)),
                  words(QStringLiteral("."))}));
    else
        s.blocks.push_back(
            line({words(QStringLiteral("Перестановка не нужна: ведущая строка уже на месте."))}));

    // Column k after the exchange, as the multipliers divide it.
    std::vector<double> column(st.candidates);
    std::swap(column[0], column[p - k]);
    for (const steps::RowOperation& o : st.operations) {
        const double m = o.multiplier;
        const Span sign = std::signbit(m) ? kPlus : kMinus;
        Line l = {joined({row(o.row), sign, number(std::fabs(m)), kTimes, row(k),
                          op(QStringLiteral(" → "), QStringLiteral(" \\to ")), row(o.row)}),
                  words(QStringLiteral(", где m = ")),
                  joined({entryName('a', o.row, k, n), kOver, entryName('a', k, k, n), kEquals,
                          number(column[o.row - k]), kOver, factor(number(column[0])), kEquals,
                          number(m)})};
        if (o.exactMultiplier) {
            l.push_back(words(QStringLiteral("; точно m = ")));
            l.push_back(number(*o.exactMultiplier));
        }
        l.push_back(words(QStringLiteral(".")));
        s.blocks.push_back(line(l));
    }
    s.blocks.push_back(matrixBlock(
        QStringLiteral("[A | B] после шага %1; изменённые элементы отмечены").arg(k + 1), st.after,
        st.changed, st.exactAfter, st.exactChanged));
    return s;
}

// "x = (b − a·x − …) / a = value" with the terms given; "x = b / a = value" without any.
Span substitution(std::size_t k, const Span& b, const std::vector<Span>& coefficients,
                  const std::vector<Span>& xs, const Span& pivot, const Span& x) {
    std::vector<Span> parts = {indexed('x', k), kEquals};
    if (coefficients.empty()) {
        parts.push_back(factor(b));
    } else {
        parts.push_back(kOpen);
        parts.push_back(b);
        for (std::size_t j = 0; j < coefficients.size(); ++j) {
            parts.push_back(kMinus);
            parts.push_back(factor(coefficients[j]));
            parts.push_back(kTimes);
            parts.push_back(factor(xs[j]));
        }
        parts.push_back(kClose);
    }
    parts.insert(parts.end(), {kOver, factor(pivot), kEquals, x});
    return joined(parts);
}

Section backSection(const steps::Trace& t) {
    const std::size_t n = t.n;
    Section s;
    s.title = QStringLiteral("Обратная подстановка");
    s.blocks.push_back(
        line({words(QStringLiteral("Снизу вверх: ")),
              formula(QStringLiteral("xk = (bk − Σ akj·xj) / akk"),
                      QStringLiteral("x_k = (b_k - \\sum_{j>k} a_{kj} x_j) / a_{kk}")),
              words(QStringLiteral(", сумма копится по возрастанию j."))}));
    for (const steps::BackStep& b : t.back) {
        std::vector<Span> coefficients, xs;
        for (std::size_t j = 0; j < b.coefficients.size(); ++j) {
            coefficients.push_back(number(b.coefficients[j]));
            xs.push_back(number(t.x[b.k + 1 + j]));
        }
        Line l = {substitution(b.k, number(b.b), coefficients, xs, number(b.pivot), number(b.x))};
        if (b.exactX) {
            std::vector<Span> ec, ex;
            for (std::size_t j = 0; j < b.exactCoefficients.size(); ++j) {
                ec.push_back(number(b.exactCoefficients[j]));
                ex.push_back(number(t.exactX[b.k + 1 + j]));
            }
            l.push_back(words(QStringLiteral("; точно ")));
            l.push_back(substitution(b.k, number(*b.exactB), ec, ex, number(*b.exactPivot),
                                     number(*b.exactX)));
        }
        l.push_back(words(QStringLiteral(".")));
        s.blocks.push_back(line(l));
        if (b.k == n - 1 && b.pivot == 0)
            s.blocks.push_back(line(
                {words(QStringLiteral("Последний ведущий элемент ")), entryName('a', b.k, b.k, n),
                 words(QStringLiteral(" = 0 не проверяется до деления: ответ не конечен, и "
                                      "программа сообщает об этом вместо X."))}));
    }
    Line answer = {words(QStringLiteral("Ответ: X = ("))};
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) answer.push_back(words(QStringLiteral("; ")));
        answer.push_back(number(t.x[i]));
    }
    answer.push_back(words(QStringLiteral(")")));
    if (!t.exactX.empty()) {
        answer.push_back(words(QStringLiteral("; точно X = (")));
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) answer.push_back(words(QStringLiteral("; ")));
            answer.push_back(number(t.exactX[i]));
        }
        answer.push_back(words(QStringLiteral(")")));
    }
    answer.push_back(words(QStringLiteral(".")));
    s.blocks.push_back(line(answer));
    if (t.exactStoppedAt)
        s.blocks.push_back(line({words(
            QStringLiteral("Точного ответа по этим шагам нет: на шаге %1 точный ведущий элемент "
                           "равен 0, система точно вырождена.")
                .arg(*t.exactStoppedAt + 1))}));
    return s;
}

// ---------------------------------------------------------------------------------------------
// Plain text

QString lineText(const Line& l) {
    QString out;
    for (const Span& s : l)
        out += s.text;
    return out;
}

QString matrixText(const steps::Matrix<QString>& m, const steps::Matrix<bool>& changed) {
    if (m.empty()) return {};
    const std::size_t cols = m[0].size();
    std::vector<qsizetype> width(cols, 0);
    const auto cell = [&](std::size_t r, std::size_t c) {
        const bool mark = !changed.empty() && changed[r][c];
        return m[r][c] + (mark ? QStringLiteral("*") : QString());
    };
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = 0; c < cols; ++c)
            width[c] = std::max(width[c], cell(r, c).size());
    QString out;
    for (std::size_t r = 0; r < m.size(); ++r) {
        QString text = QStringLiteral("  ");
        for (std::size_t c = 0; c < cols; ++c) {
            if (c + 1 == cols) text += QStringLiteral("| ");
            text += cell(r, c).rightJustified(width[c]);
            if (c + 1 < cols) text += QLatin1Char(' ');
            if (c + 2 < cols) text += QLatin1Char(' ');
        }
        out += text + QLatin1Char('\n');
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// HTML

QString breakable(const QString& text) {
    if (text.size() <= kBreakEvery) return text.toHtmlEscaped();
    QString out;
    for (qsizetype i = 0; i < text.size(); i += kBreakEvery) {
        if (i > 0) out += QChar(0x200B);
        out += text.mid(i, kBreakEvery).toHtmlEscaped();
    }
    return out;
}

QString matrixHtml(const steps::Matrix<QString>& m, const steps::Matrix<bool>& changed,
                   bool forScreen) {
    QString out = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n");
    for (std::size_t r = 0; r < m.size(); ++r) {
        out += QStringLiteral("<tr>");
        for (std::size_t c = 0; c < m[r].size(); ++c) {
            if (c + 1 == m[r].size()) out += QStringLiteral("<td>|</td>");
            const QString text = forScreen ? breakable(m[r][c]) : m[r][c].toHtmlEscaped();
            if (!changed.empty() && changed[r][c])
                out += QStringLiteral("<td align=\"right\" style=\"background-color:#fff1c4\">"
                                      "<b>") +
                       text + QStringLiteral("</b>*</td>");
            else
                out += QStringLiteral("<td align=\"right\">") + text + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table>\n");
}

// ---------------------------------------------------------------------------------------------
// LaTeX

QString lineLatex(const Line& l) {
    QString out;
    for (const Span& s : l)
        out += s.latex.isEmpty() ? answer::LatexText(s.text)
                                 : QLatin1Char('$') + s.latex + QLatin1Char('$');
    return out;
}

QString matrixLatex(const steps::Matrix<QString>& m, const steps::Matrix<bool>& changed) {
    if (m.empty()) return {};
    const std::size_t cols = m[0].size();
    QString out = QStringLiteral("\\[\n\\left(\\begin{array}{") +
                  QString(qsizetype(cols - 1), QLatin1Char('c')) + QStringLiteral("|c}\n");
    for (std::size_t r = 0; r < m.size(); ++r) {
        QStringList cells;
        for (std::size_t c = 0; c < cols; ++c) {
            const QString v = answer::LatexMath(m[r][c]);
            cells << (!changed.empty() && changed[r][c]
                          ? QStringLiteral("\\underline{") + v + QLatin1Char('}')
                          : v);
        }
        out += cells.join(QStringLiteral(" & "));
        out += r + 1 < m.size() ? QStringLiteral(" \\\\\n") : QStringLiteral("\n");
    }
    return out + QStringLiteral("\\end{array}\\right)\n\\]\n");
}

} // namespace

std::vector<Section> Sections(const steps::Trace& t) {
    std::vector<Section> out;
    out.push_back(systemSection(t));
    out.push_back(checkSection(t));
    for (const steps::EliminationStep& st : t.steps)
        out.push_back(eliminationSection(t, st));
    if (t.outcome == solver::Outcome::Solved) out.push_back(backSection(t));
    return out;
}

QString NoStepsText(int order) {
    return QStringLiteral("Шаги показываются для систем порядка до %1: у системы порядка %2 их "
                          "слишком много, чтобы читать их на странице. Ответ — на первой "
                          "странице.")
        .arg(steps::kMaxOrder)
        .arg(order);
}

std::vector<int> AllSections(const std::vector<Section>& sections) {
    std::vector<int> all(sections.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = int(i);
    return all;
}

QString PlainText(const std::vector<Section>& sections, const std::vector<int>& which) {
    QString out;
    for (int i : which) {
        const Section& s = sections[std::size_t(i)];
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += s.title + QLatin1Char('\n');
        for (const Block& b : s.blocks) {
            if (!b.matrix) {
                out += lineText(b.line) + QLatin1Char('\n');
                continue;
            }
            const MatrixBlock& m = *b.matrix;
            const bool marks = !m.changed.empty();
            out += m.caption + (marks ? QStringLiteral(" *") : QString()) + QStringLiteral(":\n");
            if (!m.fractions.empty()) out += QStringLiteral("в десятичных:\n");
            out += matrixText(m.decimals, m.changed);
            if (!m.fractions.empty())
                out += QStringLiteral("в дробях:\n") + matrixText(m.fractions, m.fractionsChanged);
        }
    }
    return out;
}

QString Html(const std::vector<Section>& sections, const std::vector<int>& which, bool forScreen) {
    QString out = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\n");
    for (int i : which) {
        const Section& s = sections[std::size_t(i)];
        out += QStringLiteral("<h3><a name=\"step%1\"></a>").arg(i) + s.title.toHtmlEscaped() +
               QStringLiteral("</h3>\n");
        for (const Block& b : s.blocks) {
            if (!b.matrix) {
                out += QStringLiteral("<p>") + lineText(b.line).toHtmlEscaped() +
                       QStringLiteral("</p>\n");
                continue;
            }
            const MatrixBlock& m = *b.matrix;
            const bool marks = !m.changed.empty();
            out += QStringLiteral("<p>") + m.caption.toHtmlEscaped() +
                   (marks ? QStringLiteral(" (<b>жирным</b>, *)") : QString()) +
                   QStringLiteral(":</p>\n");
            if (m.fractions.empty()) {
                out += matrixHtml(m.decimals, m.changed, forScreen);
                continue;
            }
            // Wider systems put the fractions under the decimals, each at its full width.
            if (m.decimals.size() > kSideBySide) {
                out += QStringLiteral("<p><i>в десятичных</i></p>\n") +
                       matrixHtml(m.decimals, m.changed, forScreen) +
                       QStringLiteral("<p><i>в дробях</i></p>\n") +
                       matrixHtml(m.fractions, m.fractionsChanged, forScreen);
                continue;
            }
            out += QStringLiteral("<table cellspacing=\"8\">\n<tr><th>в десятичных</th>"
                                  "<th>в дробях</th></tr>\n<tr><td valign=\"top\">\n");
            out += matrixHtml(m.decimals, m.changed, forScreen);
            out += QStringLiteral("</td><td valign=\"top\">\n");
            out += matrixHtml(m.fractions, m.fractionsChanged, forScreen);
            out += QStringLiteral("</td></tr>\n</table>\n");
        }
    }
    return out + QStringLiteral("</body></html>\n");
}

QString Latex(const std::vector<Section>& sections, const std::vector<int>& which) {
    QString out;
    for (int i : which) {
        const Section& s = sections[std::size_t(i)];
        if (!out.isEmpty()) out += QLatin1Char('\n');
        out += QStringLiteral("\\paragraph{") + answer::LatexText(s.title) + QStringLiteral("}\n");
        for (const Block& b : s.blocks) {
            if (!b.matrix) {
                out += lineLatex(b.line) + QStringLiteral("\n\n");
                continue;
            }
            const MatrixBlock& m = *b.matrix;
            const bool marks = !m.changed.empty();
            const QString caption = answer::LatexText(m.caption) +
                                    (marks ? QStringLiteral(" (подчёркнуты)") : QString());
            if (m.fractions.empty()) {
                out += caption + QStringLiteral(":\n") + matrixLatex(m.decimals, m.changed);
                continue;
            }
            out +=
                caption + QStringLiteral(", в десятичных:\n") + matrixLatex(m.decimals, m.changed);
            out += QStringLiteral("в дробях:\n") + matrixLatex(m.fractions, m.fractionsChanged);
        }
    }
    return out;
}

} // namespace stepsview
