#include "AnswerFormats.h"

#include <QStringList>

namespace answer {

namespace {

// A fraction whose numerator and denominator together have more digits than this is written
// p/q with points where a line may break, since \frac{p}{q} never breaks.
constexpr qsizetype kFracDigits = 40;
constexpr qsizetype kBreakEvery = 10;

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isLatinLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isMinus(QChar c) {
    return c == QLatin1Char('-') || c == QChar(0x2212);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

qsizetype digitsEnd(const QString& s, qsizetype i) {
    while (i < s.size() && isDigit(s[i]))
        ++i;
    return i;
}

// The end of the decimal number that starts at i (digits, a decimal mark with digits, an
// exponent), or i when none starts there.
qsizetype numberEnd(const QString& s, qsizetype i) {
    qsizetype j = digitsEnd(s, i);
    if (j == i) return i;
    if (j + 1 < s.size() && (s[j] == QLatin1Char(',') || s[j] == QLatin1Char('.')) &&
        isDigit(s[j + 1]))
        j = digitsEnd(s, j + 1);
    if (j < s.size() && (s[j] == QLatin1Char('E') || s[j] == QLatin1Char('e'))) {
        qsizetype k = j + 1;
        if (k < s.size() && (isMinus(s[k]) || s[k] == QLatin1Char('+'))) ++k;
        if (k < s.size() && isDigit(s[k])) j = digitsEnd(s, k);
    }
    return j;
}

// "1,5E-07" as 1{,}5\cdot 10^{-07}: the comma as a decimal mark, not punctuation.
QString latexNumber(const QString& number) {
    qsizetype e = number.indexOf(QLatin1Char('E'), 0, Qt::CaseInsensitive);
    QString mantissa = e < 0 ? number : number.left(e);
    mantissa.replace(QLatin1Char(','), QStringLiteral("{,}"));
    if (e < 0) return mantissa;
    QString exponent = number.mid(e + 1);
    if (exponent.startsWith(QLatin1Char('+'))) exponent.remove(0, 1);
    if (!exponent.isEmpty() && isMinus(exponent[0])) exponent[0] = QLatin1Char('-');
    return mantissa + QStringLiteral("\\cdot 10^{") + exponent + QLatin1Char('}');
}

QString withBreaks(const QString& digits) {
    QString out;
    for (qsizetype i = 0; i < digits.size(); i += kBreakEvery) {
        if (i > 0) out += QStringLiteral("\\allowbreak ");
        out += digits.mid(i, kBreakEvery);
    }
    return out;
}

void appendBlank(QString& out) {
    if (!out.isEmpty() && !out.endsWith(QLatin1Char(' '))) out += QLatin1Char(' ');
}

// One cell's text on a line of a table: tabs and line ends would split it.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

bool wraps(Column c) {
    return c == Column::Exact || c == Column::General;
}

} // namespace

std::vector<Column> ColumnsOf(const solver::Answer& answer) {
    bool elimination = false, exact = false, rounded = false, digits = false, general = false;
    for (const solver::AnswerUnknown& u : answer.unknowns) {
        elimination = elimination || !u.elimination.isEmpty();
        exact = exact || !u.exact.isEmpty();
        rounded = rounded || !u.rounded.isEmpty();
        digits = digits || u.correctDigits >= 0;
        general = general || !u.general.isEmpty();
    }
    std::vector<Column> columns = {Column::Number};
    if (elimination || !(exact || rounded || digits || general))
        columns.push_back(Column::Elimination);
    if (exact) columns.push_back(Column::Exact);
    if (rounded) columns.push_back(Column::Rounded);
    if (digits) columns.push_back(Column::Digits);
    if (general) columns.push_back(Column::General);
    return columns;
}

QString ColumnTitle(Column column) {
    switch (column) {
    case Column::Number:
        return QStringLiteral("Неизвестное");
    case Column::Elimination:
        return QStringLiteral("По исключению");
    case Column::Exact:
        return QStringLiteral("Точная дробь");
    case Column::Rounded:
        return QStringLiteral("Точное, округлённое");
    case Column::Digits:
        return QStringLiteral("Верных цифр");
    case Column::General:
        return QStringLiteral("Общее решение");
    }
    return {};
}

QString CellText(const solver::Answer& answer, int row, Column column) {
    const solver::AnswerUnknown& u = answer.unknowns[std::size_t(row)];
    switch (column) {
    case Column::Number:
        return QStringLiteral("x%1").arg(row + 1);
    case Column::Elimination:
        return u.elimination;
    case Column::Exact:
        return u.exact;
    case Column::Rounded:
        return u.rounded;
    case Column::Digits:
        if (u.correctDigits < 0) return {};
        return u.correctDigitsIsBound ? QStringLiteral("≥ %1").arg(u.correctDigits)
                                      : QString::number(u.correctDigits);
    case Column::General:
        return u.general;
    }
    return {};
}

std::vector<int> AllRows(const solver::Answer& answer) {
    std::vector<int> rows(answer.unknowns.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    return rows;
}

QString PlainText(const solver::Answer& answer, const std::vector<int>& rows, bool withHead) {
    const std::vector<Column> columns = ColumnsOf(answer);
    QString out;
    if (withHead) {
        const QStringList head = answer.HeadLines();
        for (const QString& line : head)
            out += line + QLatin1Char('\n');
        if (!head.isEmpty()) out += QLatin1Char('\n');
    }
    QStringList titles;
    for (Column c : columns)
        titles << ColumnTitle(c);
    out += titles.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int r : rows) {
        QStringList cells;
        for (Column c : columns)
            cells << oneLine(CellText(answer, r, c));
        out += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return out;
}

QString HtmlTable(const solver::Answer& answer, const std::vector<int>& rows, bool withHead) {
    const std::vector<Column> columns = ColumnsOf(answer);
    QString out = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>\n");
    if (withHead)
        for (const QString& line : answer.HeadLines())
            out += QStringLiteral("<p>") +
                   line.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                   QStringLiteral("</p>\n");
    out += QStringLiteral("<table>\n<tr>");
    for (Column c : columns)
        out += QStringLiteral("<th>") + ColumnTitle(c).toHtmlEscaped() + QStringLiteral("</th>");
    out += QStringLiteral("</tr>\n");
    for (int r : rows) {
        out += QStringLiteral("<tr>");
        for (Column c : columns) {
            // A fraction such as 1/3 is text to a spreadsheet, not a date.
            out += wraps(c) ? QStringLiteral("<td style=\"mso-number-format:'\\@'\">")
                            : QStringLiteral("<td>");
            out += CellText(answer, r, c).toHtmlEscaped() + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table>\n</body></html>\n");
}

QString Latex(const solver::Answer& answer, const std::vector<int>& rows, bool withHead) {
    const std::vector<Column> columns = ColumnsOf(answer);
    QString out;
    if (withHead)
        for (const QString& line : answer.HeadLines())
            for (const QString& part : line.split(QLatin1Char('\n')))
                out += QStringLiteral("% ") + part + QLatin1Char('\n');
    QString columnTypes;
    QStringList titles;
    for (Column c : columns) {
        columnTypes += wraps(c) ? QStringLiteral("p{5cm}") : QStringLiteral("l");
        titles << LatexText(ColumnTitle(c));
    }
    out += QStringLiteral("\\begin{tabular}{") + columnTypes + QStringLiteral("}\n\\hline\n");
    out += titles.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\\n\\hline\n");
    for (int r : rows) {
        QStringList cells;
        for (Column c : columns) {
            const QString text = CellText(answer, r, c);
            cells << (text.isEmpty() ? QString()
                                     : QLatin1Char('$') + LatexMath(text) + QLatin1Char('$'));
        }
        out += cells.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\\n");
    }
    return out + QStringLiteral("\\hline\n\\end{tabular}\n");
}

QString LatexText(const QString& text) {
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\textbackslash{}");
            break;
        case '|':
            out += QStringLiteral("\\textbar{}");
            break;
        case '<':
            out += QStringLiteral("\\textless{}");
            break;
        case '>':
            out += QStringLiteral("\\textgreater{}");
            break;
        case '~':
            out += QStringLiteral("\\textasciitilde{}");
            break;
        case '^':
            out += QStringLiteral("\\textasciicircum{}");
            break;
        case 0x2212:
            out += QStringLiteral("\\textminus{}");
            break;
        case '#':
        case '$':
        case '%':
        case '&':
        case '_':
        case '{':
        case '}':
            out += QLatin1Char('\\');
            out += c;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString LatexMath(const QString& s) {
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (isDigit(c)) {
            const qsizetype j = numberEnd(s, i);
            const qsizetype k = j < s.size() && s[j] == QLatin1Char('/') ? numberEnd(s, j + 1) : j;
            if (k > j + 1) {
                const QString p = s.mid(i, j - i), q = s.mid(j + 1, k - j - 1);
                if (p.size() + q.size() <= kFracDigits)
                    out += QStringLiteral("\\frac{") + latexNumber(p) + QStringLiteral("}{") +
                           latexNumber(q) + QLatin1Char('}');
                else
                    out += withBreaks(p) + QStringLiteral("/\\allowbreak ") + withBreaks(q);
                i = k;
            } else {
                out += latexNumber(s.mid(i, j - i));
                i = j;
            }
            continue;
        }
        if (isLatinLetter(c)) {
            qsizetype j = i;
            while (j < s.size() && isLatinLetter(s[j]))
                ++j;
            const qsizetype k = digitsEnd(s, j);
            out += s.mid(i, j - i);
            if (k > j) out += QStringLiteral("_{") + s.mid(j, k - j) + QLatin1Char('}');
            i = k;
            continue;
        }
        switch (c.unicode()) {
        case 0x2212:
        case '-':
            out += QLatin1Char('-');
            break;
        case 0x00B7:
        case 0x22C5:
            appendBlank(out);
            break; // "3·t1" as textbooks write it
        case 0x2265:
            out += QStringLiteral("\\geq");
            appendBlank(out);
            break;
        case 0x2264:
            out += QStringLiteral("\\leq");
            appendBlank(out);
            break;
        case 0x2248:
            out += QStringLiteral("\\approx");
            appendBlank(out);
            break;
        case 0x221E:
            out += QStringLiteral("\\infty");
            appendBlank(out);
            break;
        case 0x00D7:
            out += QStringLiteral("\\times");
            appendBlank(out);
            break;
        case '\\':
            out += QStringLiteral("\\backslash");
            appendBlank(out);
            break;
        case '~':
            out += QStringLiteral("\\sim");
            appendBlank(out);
            break;
        case '^':
            out += QStringLiteral("\\hat{}");
            break;
        case '#':
        case '$':
        case '%':
        case '&':
        case '_':
        case '{':
        case '}':
            out += QLatin1Char('\\');
            out += c;
            break;
        default:
            if (isBlank(c))
                appendBlank(out);
            else
                out += c;
        }
        ++i;
    }
    return out.trimmed();
}

} // namespace answer
