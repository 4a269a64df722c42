#include "CellBlock.h"

#include <gtest/gtest.h>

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
        {"\n", {{}}},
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
}

TEST(CellBlock, FormatReadsBack) {
    const CellRows rows = {{"1", "-2,5", ""}, {"1/3", "x y", "7"}};
    EXPECT_EQ(platform::FormatCellBlock(rows), "1\t-2,5\t\n1/3\tx y\t7\n");
    EXPECT_EQ(show(platform::ParseCellBlock(platform::FormatCellBlock(rows))), show(rows));
}

} // namespace
