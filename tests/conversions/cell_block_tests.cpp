#include "cells/CellBlock.h"
#include "text/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using platform::CellRows;

namespace {

std::string show(const CellRows& rows) {
    std::string out;
    for (const auto& row : rows) {
        out += '[';
        for (const auto& cell : row)
            out += '<' + cell.toStdString() + '>';
        out += ']';
    }
    return out;
}

TEST(CellBlock, ParsesWhatSpreadsheetsAndEditorsGive) {
    struct Case {
        const char* text;
        CellRows rows;
    };
    const Case cases[] = {
        {"1\t2\n3\t4\n", {{"1", "2"}, {"3", "4"}}},
        {"1\t\t3", {{"1", "", "3"}}},
        {" 1 \t 2,5\r\n", {{"1", "2,5"}}},
        {"1;2,5;3\r\n4;5;6", {{"1", "2,5", "3"}, {"4", "5", "6"}}},
        {"  1   2  \n3 4", {{"1", "2"}, {"3", "4"}}},
        {"1\r2\r", {{"1"}, {"2"}}},
        {"a\n\nb", {{"a"}, {}, {"b"}}},
        {"1\t2\n \n\t\n", {{"1", "2"}, {}, {"", ""}}},
        {"x", {{"x"}}},
        {"", {}},
        // Lines without cells above the block are dropped; below and inside, they are rows.
        {"\n", {}},
        {"\n \r\n1 2\n\n3\n\n", {{"1", "2"}, {}, {"3"}, {}}},
        {"\n\t\n1\t2", {{"", ""}, {"1", "2"}}},
        {"\n;\n1;2", {{"", ""}, {"1", "2"}}},
        // No-break spaces: grouping digits inside a number, else blanks.
        {"1\u00A0234,5 7\n−2\u202F000\u00A0−3", {{"1\u00A0234,5", "7"}, {"−2\u202F000", "−3"}}},
        {"1\u00A02\u00A0345\u00A06789", {{"1", "2\u00A0345", "6789"}}},
        {"12\u00A034\u00A0a\u00A0123", {{"12", "34", "a", "123"}}},
        {"\u00A0\u00A07\u00A0\u00A0", {{"7"}}},
        {"1\u00A0234\u00A0567\u00A08", {{"1\u00A0234\u00A0567", "8"}}},
        {"1,234\u00A0567", {{"1,234\u00A0567"}}},
        {"1\u00A0234\t5\u00A06\t\u00A07\u00A0", {{"1\u00A0234", "5\u00A06", "7"}}},
        {"1\u00A02;3", {{"1\u00A02", "3"}}},
        // Other spaces separate as blanks, never starting or ending a cell.
        {"1\u2009234\u3000\u20295", {{"1", "234", "5"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(platform::ParseCellBlock(QString::fromUtf8(c.text))), show(c.rows))
            << c.text;
}

TEST(CellBlock, KeepsOnlyWhatFits) {
    const QString text = "1\t2\t3\n4\t5\t6\n7\t8\t9\n";
    EXPECT_EQ(show(platform::ParseCellBlock(text, 2, 2)), "[<1><2>][<4><5>]");
    EXPECT_EQ(show(platform::ParseCellBlock("1 2 3\n4 5 6", 5, 1)), "[<1>][<4>]");
    EXPECT_EQ(show(platform::ParseCellBlock(text, 0, 3)), "");
    // Dropped leading lines are not rows that fit.
    EXPECT_EQ(show(platform::ParseCellBlock("\n\n1\t2\n3\t4", 1, 5)), "[<1><2>]");
}

// Every cell of a block is read by StrToFloatDef: grouped numbers as one value, and the
// values that no-break spaces separate one by one.
TEST(CellBlock, NoBreakSpacesGiveTheNumbersSpreadsheetsMean) {
    const QString text = QString::fromUtf8("1\u00A0234,5\u00A0−7\u00A0\u00A012\u00A0345\u00A0678\n"
                                           "\u202F0,5\u202F2\u202F500\u202F−1e3");
    const std::vector<std::vector<double>> want = {{1234.5, -7, 12345678}, {0.5, 2500, -1000}};
    const CellRows rows = platform::ParseCellBlock(text);
    ASSERT_EQ(rows.size(), want.size()) << show(rows);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), want[r].size()) << show(rows);
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            EXPECT_EQ(StrToFloatDef(rows[r][c], NAN), want[r][c]) << show(rows);
    }
}

TEST(CellBlock, FormatReadsBack) {
    const CellRows rows = {{"1", "-2,5", ""}, {"1/3", "x y", "7"}};
    EXPECT_EQ(platform::FormatCellBlock(rows), "1\t-2,5\t\n1/3\tx y\t7\n");
    EXPECT_EQ(show(platform::ParseCellBlock(platform::FormatCellBlock(rows))), show(rows));
}

} // namespace
