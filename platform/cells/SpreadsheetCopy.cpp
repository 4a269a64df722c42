#include "cells/SpreadsheetCopy.h"

#include "text/SysUtils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace platform {

namespace {

// SYLK records end in CR LF, as Excel writes them; LibreOffice reads either end.
constexpr char kRecordEnd[] = "\r\n";

// A text value: in quotes, with each semicolon doubled (a lone one would start the next field
// of the record). Quotes inside stay as they are: the value runs to the record's last quote.
// Control characters (a line break would end the record, ESC starts an escape) become spaces.
void AppendText(QByteArray& out, const QByteArray& utf8) {
    out += '"';
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == ';')
            out += ";;";
        else if (byte < 0x20 || byte == 0x7f)
            out += ' ';
        else
            out += ch;
    }
    out += '"';
}

void AppendWhole(QByteArray& out, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

// "C;Y<row>;X<column>;K", both counted from 1.
void AppendCellHead(QByteArray& out, int row, std::size_t col) {
    out.append("C;Y", 3);
    AppendWhole(out, std::size_t(row));
    out.append(";X", 2);
    AppendWhole(out, col);
    out.append(";K", 2);
}

void AppendNumber(QByteArray& out, double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end - digits);
}

} // namespace

SylkWriter::SylkWriter() {
    Start();
}

void SylkWriter::Start() {
    out_ = QByteArrayLiteral("ID;PLORVIK") + kRecordEnd;
    row_ = 0;
}

void SylkWriter::AddRow(const std::vector<QString>& cells) {
    ++row_;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const QString& text = cells[c];
        if (text.isEmpty()) continue;
        AppendCellHead(out_, row_, c + 1);
        const QByteArray utf8 = text.toUtf8();
        const double value = StrToFloatDef(std::string_view(utf8.constData(), utf8.size()),
                                           std::numeric_limits<double>::quiet_NaN());
        if (std::isnan(value))
            AppendText(out_, utf8);
        else
            AppendNumber(out_, value);
        out_ += kRecordEnd;
    }
}

QByteArray SylkWriter::Finish() {
    out_ += QByteArrayLiteral("E") + kRecordEnd;
    QByteArray done = std::move(out_);
    Start();
    return done;
}

QByteArray CellsToSylk(const std::vector<std::vector<QString>>& rows) {
    SylkWriter writer;
    for (const auto& row : rows)
        writer.AddRow(row);
    return writer.Finish();
}

} // namespace platform
