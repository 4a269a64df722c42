#include "cells/CellBlock.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

using platform::CellPatch;
using platform::PlanPaste;

namespace {

// "(col,row cols×rows)[<a><b>][<c><d>]", or "(col,row cols×rows) empty" for a patch that
// only clears.
std::string show(const CellPatch& p) {
    std::ostringstream out;
    out << '(' << p.col << ',' << p.row << ' ' << p.cols << 'x' << p.rows << ')';
    if (p.Empty()) {
        out << " empty";
        return out.str();
    }
    for (int r = 0; r < p.rows; ++r) {
        out << '[';
        for (int c = 0; c < p.cols; ++c)
            out << '<' << p.Text(c, r) << '>';
        out << ']';
    }
    return out.str();
}

TEST(PastePlan, FitsCutsAndSpillsTheBlock) {
    struct Case {
        const char* name;
        const char* text;
        int col, row, fitCols, fitRows;
        std::optional<int> spillRows;
        const char* target; // nullptr: nothing to paste
        const char* spill;  // nullptr: no spill patch
    };
    const Case cases[] = {
        {"fits from the current cell", "1\t2\n3\t4", 1, 1, 2, 2, std::nullopt,
         "(1,1 2x2)[<1><2>][<3><4>]", nullptr},
        {"cut at the right and bottom edges", "1 2 3\n4 5 6\n7 8 9", 0, 0, 2, 2, std::nullopt,
         "(0,0 2x2)[<1><2>][<4><5>]", nullptr},
        {"ragged rows empty the cells they lack", "1\t2\n3", 0, 0, 3, 3, std::nullopt,
         "(0,0 2x2)[<1><2>][<3><>]", nullptr},
        {"one column more fills the spill grid", "1 2 5\n3 4 6", 0, 0, 2, 2, 2,
         "(0,0 2x2)[<1><2>][<3><4>]", "(0,0 1x2)[<5>][<6>]"},
        {"from a lower row, the spill starts there too", "1 2 5", 0, 1, 2, 1, 1,
         "(0,1 2x1)[<1><2>]", "(0,1 1x1)[<5>]"},
        {"the spill is cut at its own bottom", "1 2 5\n3 4 6", 0, 0, 2, 2, 1,
         "(0,0 2x2)[<1><2>][<3><4>]", "(0,0 1x1)[<5>]"},
        {"a spill grid with no rows left takes nothing", "1 2 5", 0, 0, 2, 1, 0,
         "(0,0 2x1)[<1><2>]", nullptr},
        {"two columns more is cut, not spilled", "1 2 5 7\n3 4 6 8", 0, 0, 2, 2, 2,
         "(0,0 2x2)[<1><2>][<3><4>]", nullptr},
        {"no spill grid: the extra column is cut", "1 2 5\n3 4 6", 0, 0, 2, 2, std::nullopt,
         "(0,0 2x2)[<1><2>][<3><4>]", nullptr},
        {"a short row beside a spilling one leaves its spill cell empty", "1 2 5\n3", 0, 0, 2, 2, 2,
         "(0,0 2x2)[<1><2>][<3><>]", "(0,0 1x2)[<5>][<>]"},
        {"empty cells only: a patch that clears", "\t\n\t", 0, 0, 3, 3, std::nullopt,
         "(0,0 2x2) empty", nullptr},
        {"texts other than ASCII keep their bytes", "п\t€", 0, 0, 2, 1, std::nullopt,
         "(0,0 2x1)[<п><€>]", nullptr},
        {"no cell at all", "\n\n", 0, 0, 3, 3, 3, nullptr, nullptr},
        {"a grid with no room", "1", 0, 0, 0, 3, std::nullopt, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan =
            PlanPaste(QString::fromUtf8(c.text), c.col, c.row, c.fitCols, c.fitRows, c.spillRows);
        if (!c.target) {
            EXPECT_FALSE(plan.has_value());
            continue;
        }
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(show(plan->target), c.target);
        if (c.spill) {
            ASSERT_TRUE(plan->spill.has_value());
            EXPECT_EQ(show(*plan->spill), c.spill);
        } else {
            EXPECT_FALSE(plan->spill.has_value()) << show(*plan->spill);
        }
    }
}

// A text long enough to be read in pieces on several threads, as a whole reading of it by the
// block parser would: the separators, blank rows and line breaks of one piece hold for all.
TEST(PastePlan, ReadsALongTextInPiecesAsAWholeReadingDoes) {
    struct Case {
        const char* name;
        std::function<QString(int row)> line; // the text of each line, its break included
        int col, row, fitCols, fitRows;
        std::optional<int> spillRows;
    };
    const auto cells = [](int r, int count, const QString& sep) {
        QStringList out;
        for (int c = 0; c < count; ++c)
            out << QStringLiteral("%1,%2").arg(r * 7 + c).arg(c, 10, 10, QChar('0'));
        return out.join(sep);
    };
    const Case cases[] = {
        // Only the last line has tabs: every other line is one cell with blanks and ';' in it.
        {"tabs in the last line only",
         [&](int r) { return r == 399 ? cells(r, 60, "\t") + '\n' : cells(r, 60, " ; ") + '\n'; },
         0, 0, 40, 500, std::nullopt},
        {"semicolons, blank rows, CR LF",
         [&](int r) { return r % 11 == 5 ? QStringLiteral("  \r\n") : cells(r, 60, ";") + "\r\n"; },
         2, 30, 40, 300, std::nullopt},
        {"blanks, lone CR breaks, ragged rows",
         [&](int r) { return cells(r, 40 + r % 40, r % 2 ? "   " : " ") + '\r'; }, 0, 5, 40, 350,
         std::nullopt},
        {"blank lines above the table, one column more spills",
         [&](int r) { return r < 4 ? QStringLiteral("\n") : cells(r, 61, "\t") + '\n'; }, 0, 70, 60,
         330, 100},
        {"letters other than ASCII, cut at both edges",
         [&](int r) {
             return QStringLiteral("−%1\tп€%2\t").arg(r).arg(r) + cells(r, 60, "\t") + '\n';
         },
         3, 63, 20, 129, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text;
        for (int r = 0; r < 400; ++r)
            text += c.line(r);
        ASSERT_GT(text.size(), 1 << 18) << "short enough to be read at once";
        const auto plan = PlanPaste(text, c.col, c.row, c.fitCols, c.fitRows, c.spillRows);
        ASSERT_TRUE(plan.has_value());

        const auto fit = static_cast<std::size_t>(c.fitCols);
        const platform::CellRows rows = platform::ParseCellBlock(
            text, static_cast<std::size_t>(c.fitRows), c.spillRows ? fit + 2 : fit);
        std::size_t width = 0;
        for (const auto& r : rows)
            width = std::max(width, r.size());
        ASSERT_EQ(plan->target.rows, static_cast<int>(rows.size()));
        ASSERT_EQ(plan->target.cols, static_cast<int>(std::min(width, fit)));
        ASSERT_EQ(plan->spill.has_value(), c.spillRows && width == fit + 1);
        const auto cell = [&](std::size_t r, std::size_t col) {
            return col < rows[r].size() ? rows[r][col].toStdString() : std::string();
        };
        int wrong = 0;
        for (int r = 0; r < plan->target.rows; ++r)
            for (int col = 0; col < plan->target.cols; ++col)
                if (plan->target.Text(col, r) !=
                        cell(static_cast<std::size_t>(r), static_cast<std::size_t>(col)) &&
                    ++wrong <= 3)
                    ADD_FAILURE() << "cell " << col << ", " << r << ": "
                                  << plan->target.Text(col, r);
        if (plan->spill) {
            EXPECT_EQ(plan->spill->rows, std::min(plan->target.rows, *c.spillRows));
            for (int r = 0; r < plan->spill->rows; ++r)
                if (plan->spill->Text(0, r) != cell(static_cast<std::size_t>(r), fit) &&
                    ++wrong <= 3)
                    ADD_FAILURE() << "spill " << r << ": " << plan->spill->Text(0, r);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A block gives back every text it was built from, whichever index its texts need; its memory
// says which it chose: 16 bytes of header, the index, the texts.
TEST(TextBlock, KeepsEveryTextWithTheSmallestIndexThatHoldsThem) {
    using platform::kBlockRows;
    struct Case {
        const char* name;
        std::function<std::size_t(int row)> length;
        std::size_t index; // 0: a null block
    };
    constexpr std::size_t grouped = 8 + 64, shortIndex = 128, longIndex = 512;
    const Case cases[] = {
        {"every text empty", [](int) { return std::size_t{0}; }, 0},
        {"one digit each", [](int) { return std::size_t{1}; }, grouped},
        {"short numbers", [](int r) { return std::size_t(r % 2 ? 14 : 11); }, grouped},
        {"one text, the others empty", [](int r) { return std::size_t(r == 37 ? 5 : 0); }, grouped},
        {"a group of exactly 255 bytes", [](int r) { return std::size_t(r < 15 ? 17 : 0); },
         grouped},
        {"a group of 256 bytes", [](int r) { return std::size_t(r == 16  ? 0
                                                                : r < 17 ? 16
                                                                         : 0); },
         shortIndex},
        {"texts of exactly 64 KiB less a byte",
         [](int r) { return std::size_t(r == 63 ? 65535 - 63 * 1000 : 1000); }, shortIndex},
        {"texts of 64 KiB", [](int r) { return std::size_t(r == 63 ? 65536 - 63 * 1000 : 1000); },
         longIndex},
        {"one long text among empty ones", [](int r) { return std::size_t(r == 0 ? 70000 : 0); },
         longIndex},
    };
    const auto textOf = [](int r, std::size_t length) {
        std::string t(length, char('a' + r % 26));
        if (length) t.back() = char('0' + r % 10);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TextBlockBuilder builder;
        std::size_t total = 0;
        for (int r = 0; r < kBlockRows; ++r) {
            builder.Append(textOf(r, c.length(r)));
            total += c.length(r);
        }
        const platform::TextBlockRef block = builder.Build();
        ASSERT_EQ(static_cast<bool>(block), c.index != 0);
        if (!block) continue;
        EXPECT_EQ(block.Memory(), 16 + c.index + total);
        for (int r = 0; r < kBlockRows; ++r)
            ASSERT_EQ(block.Text(r), textOf(r, c.length(r))) << "row " << r;

        // Rows 10 to 49 from another block, the others from this one.
        platform::TextBlockBuilder other;
        other.AppendEmpty(10);
        for (int r = 10; r < kBlockRows; ++r)
            other.Append(std::to_string(r));
        const platform::TextBlockRef merged = platform::MergeBlocks(block, other.Build(), 10, 50);
        for (int r = 0; r < kBlockRows; ++r)
            ASSERT_EQ(merged.Text(r),
                      r >= 10 && r < 50 ? std::to_string(r) : textOf(r, c.length(r)))
                << "merged row " << r;
        EXPECT_FALSE(platform::TextBlock::SameTexts(block.get(), merged.get()));
        const platform::TextBlockRef back = platform::MergeBlocks(merged, block, 10, 50);
        EXPECT_TRUE(platform::TextBlock::SameTexts(block.get(), back.get()));
        EXPECT_FALSE(platform::TextBlock::SameTexts(block.get(), nullptr));
    }
}

} // namespace
