#include "CellBlock.h"

#include <gtest/gtest.h>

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

} // namespace
