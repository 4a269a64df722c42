#include "cells/CellBlock.h"
#include "cells/CellModel.h"
#include "cells/EditHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using platform::CellModel;

namespace {

// The value of each cell of column 0, "-" where the model gives none.
std::string values(const CellModel& m) {
    std::string out;
    for (int r = 0; r < m.rowCount(); ++r) {
        const QVariant v = m.data(m.index(r, 0), CellModel::ExactValueRole);
        out += v.isValid() ? std::to_string(static_cast<int>(v.toDouble())) : std::string("-");
    }
    return out;
}

} // namespace

// An answer's values stand for its texts until a text changes, by whatever way it changes;
// the cells whose text stays keep theirs.
TEST(ExactValue, LastsAsLongAsItsText) {
    struct Case {
        const char* name;
        std::function<void(CellModel&, platform::EditHistory&)> change;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"nothing", [](CellModel&, platform::EditHistory&) {}, "1234"},
        {"one cell set", [](CellModel& m, platform::EditHistory&) { m.SetText(0, 1, "9"); },
         "1-34"},
        {"the same text set again",
         [](CellModel& m, platform::EditHistory&) { m.SetText(0, 1, "b"); }, "1234"},
        {"another column", [](CellModel& m, platform::EditHistory&) { m.SetText(1, 1, "9"); },
         "1234"},
        {"a typed edit, then undone",
         [](CellModel& m, platform::EditHistory& h) {
             h.Do({m.PrepareText(0, 2, "9")});
             h.Undo();
         },
         "12-4"},
        {"a paste over two cells",
         [](CellModel& m, platform::EditHistory& h) {
             const auto plan = platform::PlanPaste("7\n8", 0, 1, 2, 3, std::nullopt);
             ASSERT_TRUE(plan);
             h.Do({m.PreparePatch(plan->target)});
         },
         "1--4"},
        {"a clear",
         [](CellModel& m, platform::EditHistory& h) { h.Do({m.PrepareClear(0, 3, 1, 1)}); },
         "123-"},
        {"the column again without values",
         [](CellModel& m, platform::EditHistory&) {
             m.SetColumn(0, {"a", "b"});
         },
         "--34"},
        {"the column again with new values",
         [](CellModel& m, platform::EditHistory&) {
             m.SetColumn(0, {"a", "b"}, {5, 6});
         },
         "5634"},
        {"hidden and shown again",
         [](CellModel& m, platform::EditHistory&) {
             m.SetRows(2);
             m.SetRows(4);
         },
         "1234"},
    };
    for (const Case& c : cases) {
        CellModel m;
        m.SetRows(4);
        m.SetCols(2);
        m.SetColumn(0, {"a", "b", "c", "d"}, {1, 2, 3, 4});
        platform::EditHistory history;
        c.change(m, history);
        EXPECT_EQ(values(m), c.after) << c.name;
    }
}
