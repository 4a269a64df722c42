// A copied block as SYLK: numbers as locale-free values that read back to the very same double,
// texts as texts with the format's own escapes, empty cells left out.
#include "cells/SpreadsheetCopy.h"
#include "number_test_helpers.h"
#include "text/SysUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::CellsToSylk;
using platform::SylkWriter;
using Rows = std::vector<std::vector<QString>>;

using testsupport::bits;
using testsupport::DecimalMark;

// The value of the one record of a one-cell block ("C;Y1;X1;K<value>").
std::string onlyValue(const QByteArray& sylk) {
    const std::string s = sylk.toStdString();
    const std::string head = "ID;PLORVIK\r\nC;Y1;X1;K";
    EXPECT_EQ(s.substr(0, head.size()), head) << s;
    const auto end = s.find("\r\n", head.size());
    EXPECT_EQ(s.substr(end), "\r\nE\r\n") << s;
    return s.substr(head.size(), end - head.size());
}

TEST(SylkWriter, WritesNumbersTextsAndGaps) {
    const QString minus = QChar(0x2212), nbsp = QChar(0x00A0);
    const Rows rows = {
        {"1,5", "1/7", "abc", ""},
        {"", "-2", "a;b \"c\" <&>", "Ноль"},
        {},
        {"", ""},
        {minus + "2,5e-3", "1" + nbsp + "234,5", "  ", "1/0", "a\tb\nc\x1b"},
    };
    const QByteArray expected = "ID;PLORVIK\r\n"
                                "C;Y1;X1;K1.5\r\n"
                                "C;Y1;X2;K0.14285714285714285\r\n"
                                "C;Y1;X3;K\"abc\"\r\n"
                                "C;Y2;X2;K-2\r\n"
                                "C;Y2;X3;K\"a;;b \"c\" <&>\"\r\n"
                                "C;Y2;X4;K\"\xd0\x9d\xd0\xbe\xd0\xbb\xd1\x8c\"\r\n"
                                "C;Y5;X1;K-0.0025\r\n"
                                "C;Y5;X2;K1234.5\r\n"
                                "C;Y5;X3;K\"  \"\r\n"
                                "C;Y5;X4;K\"1/0\"\r\n"
                                "C;Y5;X5;K\"a b c \"\r\n"
                                "E\r\n";
    EXPECT_EQ(CellsToSylk(rows).toStdString(), expected.toStdString());
    // Row by row gives the same, and the writer then starts the next block afresh.
    SylkWriter writer;
    for (int round = 0; round < 2; ++round) {
        for (const auto& row : rows)
            writer.AddRow(row);
        EXPECT_EQ(writer.Finish().toStdString(), expected.toStdString()) << "round " << round;
    }
    EXPECT_EQ(CellsToSylk({}).toStdString(), "ID;PLORVIK\r\nE\r\n");
}

// Whatever a cell holds that reads as a number goes over as a value that reads back, in the C
// locale and so in any spreadsheet's, to the very double StrToFloatDef reads from the cell.
TEST(SylkWriter, ValuesReadBackToTheCellsDouble) {
    std::vector<QString> texts = {
        "0,1",
        "0.1",
        "1/3",
        "-2,5/4",
        "22/7",
        "0,142857142857143",
        "-1,5E-7",
        "1E15",
        "123456789012345",
        "9007199254740993",
        "1,79769313486231E308",
        "4,94065645841247E-324",
        "2,2250738585072E-308",
        "-0",
        "1e-400",
        "0,30000000000000004",
        "1" + QString(QChar(0x00A0)) + "000",
    };
    // X's cells as the window writes them, with either decimal mark.
    std::mt19937_64 random(20);
    for (int i = 0; i < 400; ++i) {
        const double v = std::bit_cast<double>(random());
        if (!std::isfinite(v)) continue;
        DecimalMark mark(i % 2 ? QChar(',') : QChar('.'));
        texts.push_back(FloatToStr(v));
    }
    for (const QString& text : texts) {
        const double cell = StrToFloatDef(text, std::nan(""));
        ASSERT_FALSE(std::isnan(cell)) << text.toStdString();
        const std::string value = onlyValue(CellsToSylk({{text}}));
        double back = std::nan("");
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), back);
        ASSERT_TRUE(error == std::errc() && end == value.data() + value.size())
            << text.toStdString() << " -> " << value;
        EXPECT_EQ(bits(back), bits(cell)) << text.toStdString() << " -> " << value;
        EXPECT_LE(value.size(), 24u) << value;
    }
}

// A block copied from a window with a decimal comma and one with a decimal point is the same
// SYLK: nothing of the window's locale goes over.
TEST(SylkWriter, OneBlockWhateverTheDecimalMark) {
    const double values[] = {0.5, -1.0 / 7, 1e-7, 12345.678, 1e300, 3};
    Rows comma(1), point(1);
    for (const double v : values) {
        {
            DecimalMark mark(',');
            comma[0].push_back(FloatToStr(v));
        }
        DecimalMark mark('.');
        point[0].push_back(FloatToStr(v));
    }
    ASSERT_NE(comma, point);
    const QByteArray sylk = CellsToSylk(comma);
    EXPECT_EQ(sylk, CellsToSylk(point));
    EXPECT_FALSE(sylk.contains(',')) << sylk.toStdString();
    EXPECT_FALSE(sylk.contains('"')) << sylk.toStdString();
}

} // namespace
