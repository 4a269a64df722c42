#pragma once
// The answer window's columns and the forms it copies the answer in: plain text (tab-separated
// rows, as spreadsheets paste them), an HTML table, and LaTeX. Pure functions of the record.

#include "Answer.h"

#include <QString>

#include <vector>

namespace answer {

// The columns the window shows, left to right. The number is always there; the others only
// when some unknown has something to put in them (the elimination's value also when nothing
// else has: a refusal whose exact answer is not known).
enum class Column { Number, Elimination, Exact, Rounded, Digits, General };

std::vector<Column> ColumnsOf(const solver::Answer& answer);
QString ColumnTitle(Column column);
// The text of one cell, whole: "x3", the values as the record has them, "≥ 9" for a bound.
QString CellText(const solver::Answer& answer, int row, Column column);
// Every unknown, in order.
std::vector<int> AllRows(const solver::Answer& answer);

// The rows given (indices of unknowns, in the order to write them) under a line of titles;
// withHead puts the head lines of the answer first. Text ends each line with '\n'.
QString PlainText(const solver::Answer& answer, const std::vector<int>& rows, bool withHead);
QString HtmlTable(const solver::Answer& answer, const std::vector<int>& rows, bool withHead);
// A tabular environment, numbers in math mode, fractions as \frac{p}{q} (long ones as p/q
// with break points, in a paragraph column that wraps them); the head lines as comments.
QString Latex(const solver::Answer& answer, const std::vector<int>& rows, bool withHead);

// Words as LaTeX text, outside math mode: the characters that LaTeX reads as commands escaped,
// and the typeset minus as a text minus.
QString LatexText(const QString& text);

// A number or an expression in the program's texts ("-1,5E-7", "20/7 − 3·t1 + t2", "≥ 9")
// as LaTeX math, without the dollars.
QString LatexMath(const QString& text);

} // namespace answer
