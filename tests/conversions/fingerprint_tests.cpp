// The fingerprint a cell model keeps of the texts inside its shape: kept up to date by every
// kind of change, it must equal the fingerprint of a model made afresh with the same texts
// at the same places, and differ from it once any one text differs.
#include "cells/CellBlock.h"
#include "cells/CellModel.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using platform::CellModel;
using platform::kBlockRows;

// A model of the shape with the texts that `from` shows inside its shape, written one by one.
std::unique_ptr<CellModel> madeAfresh(const CellModel& from) {
    auto fresh = std::make_unique<CellModel>();
    fresh->SetRows(from.rowCount());
    fresh->SetCols(from.columnCount());
    for (int c = 0; c < from.columnCount(); ++c)
        for (int r = 0; r < from.rowCount(); ++r) {
            const std::string_view text = from.Utf8(c, r);
            if (!text.empty())
                fresh->SetText(c, r, QString::fromUtf8(text.data(), qsizetype(text.size())));
        }
    return fresh;
}

void putIn(CellModel& model, platform::CellChange change) {
    platform::RestoredBlocks blocks = model.Restore(change, true);
    model.MakeRoom(change);
    model.Install(change, blocks);
}

} // namespace

// Texts typed, pasted, cleared, written as a column and put back by an undo, with the shape
// shrinking and growing across the edges of the blocks of rows: after each step the kept
// fingerprint is the one of the same texts written afresh.
TEST(Fingerprint, IsThatOfTheSameTextsWrittenAfreshAfterAnyChange) {
    std::mt19937 rng(20);
    const auto pick = [&](int below) { return int(rng() % unsigned(below)); };
    const QString words[] = {"1", "-2,5", "1/3", "abc", "", "1 234,5", "0"};
    CellModel model;
    model.SetRows(3 * kBlockRows + 5);
    model.SetCols(7);
    // The steps that an undo could take back, to take one back now and then.
    std::vector<platform::CellChange> done;
    for (int step = 0; step < 250; ++step) {
        SCOPED_TRACE(step);
        // Sometimes outside the shape: such a cell is written but does not count.
        const int c = pick(10), r = pick(4 * kBlockRows);
        switch (pick(7)) {
        case 0:
            model.SetRows(pick(4 * kBlockRows + 1));
            break;
        case 1:
            model.SetCols(pick(10));
            break;
        case 2: {
            const int rows = 1 + pick(2 * kBlockRows), cols = 1 + pick(3);
            platform::CellRows block(static_cast<std::size_t>(rows));
            for (auto& line : block)
                for (int k = 0; k < cols; ++k)
                    line.push_back(words[pick(7)]);
            const std::optional<platform::PastePlan> plan =
                platform::PlanPaste(platform::FormatCellBlock(block), c, r, cols, rows, {});
            if (!plan) break; // every text empty: no cell to paste
            done.push_back(model.PreparePatch(plan->target));
            putIn(model, done.back());
            break;
        }
        case 3:
            done.push_back(model.PrepareClear(c, r, 1 + pick(3), 1 + pick(2 * kBlockRows)));
            putIn(model, done.back());
            break;
        case 4: {
            std::vector<QString> column(static_cast<std::size_t>(pick(3 * kBlockRows)));
            for (QString& text : column)
                text = words[pick(7)];
            model.SetColumn(pick(std::max(model.columnCount(), 1)), column);
            break;
        }
        case 5:
            if (!done.empty()) {
                platform::RestoredBlocks blocks = model.Restore(done.back(), false);
                model.MakeRoom(done.back());
                model.Install(done.back(), blocks);
                done.pop_back();
            }
            break;
        default:
            model.SetText(c, r, words[pick(7)]);
        }
        ASSERT_EQ(model.Fingerprint(), madeAfresh(model)->Fingerprint());
    }
}

// Any one text that differs, in place or in content, gives another fingerprint; the same
// texts elsewhere, or a text moved to another cell, too. Only the cells inside the shape count.
TEST(Fingerprint, TellsApartTextsThatDifferAnywhere) {
    const int rows = 2 * kBlockRows + 3;
    CellModel base;
    base.SetRows(rows);
    base.SetCols(3);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < rows; ++r)
            if ((c + r) % 3) base.SetText(c, r, QString::number(c * 1000 + r));
    const std::uint64_t print = base.Fingerprint();
    EXPECT_NE(print, CellModel().Fingerprint());

    struct Case {
        const char* name;
        std::function<void(CellModel&)> change;
    };
    const Case cases[] = {
        {"one text changed", [](CellModel& m) { m.SetText(1, kBlockRows + 2, "1066.0"); }},
        {"one text in the last, partial block",
         [&](CellModel& m) {
             m.SetText(2, rows - 1, m.data(m.index(rows - 1, 2)).toString() + "1");
         }},
        {"an empty cell filled", [](CellModel& m) { m.SetText(0, 0, "0"); }},
        {"a text cleared", [](CellModel& m) { m.SetText(0, 1, ""); }},
        {"two texts swapped",
         [](CellModel& m) {
             const QString a = m.data(m.index(1, 0)).toString();
             const QString b = m.data(m.index(2, 0)).toString();
             m.SetText(0, 1, b);
             m.SetText(0, 2, a);
         }},
        {"the same texts a column further",
         [](CellModel& m) {
             for (int r = 0; r < m.rowCount(); ++r) {
                 m.SetText(2, r, m.data(m.index(r, 1)).toString());
                 m.SetText(1, r, m.data(m.index(r, 0)).toString());
                 m.SetText(0, r, "");
             }
         }},
        {"a row less", [](CellModel& m) { m.SetRows(m.rowCount() - 1); }},
        {"a column less", [](CellModel& m) { m.SetCols(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CellModel> changed = madeAfresh(base);
        ASSERT_EQ(changed->Fingerprint(), print);
        c.change(*changed);
        EXPECT_NE(changed->Fingerprint(), print);
    }

    // Texts outside the shape are hidden: they do not count, and count again once shown.
    const std::unique_ptr<CellModel> hidden = madeAfresh(base);
    hidden->SetRows(rows + kBlockRows);
    EXPECT_EQ(hidden->Fingerprint(), print) << "empty rows shown";
    hidden->SetText(1, rows + 2, "7");
    EXPECT_NE(hidden->Fingerprint(), print);
    hidden->SetRows(rows);
    EXPECT_EQ(hidden->Fingerprint(), print) << "a text in a row no longer shown";
    hidden->SetCols(4);
    EXPECT_EQ(hidden->Fingerprint(), print) << "an empty column shown";
    hidden->SetText(3, 0, "8");
    EXPECT_NE(hidden->Fingerprint(), print);
    hidden->SetCols(3);
    EXPECT_EQ(hidden->Fingerprint(), print) << "a text in a column no longer shown";
    hidden->SetRows(rows + 3);
    hidden->SetCols(4);
    EXPECT_NE(hidden->Fingerprint(), print) << "both shown again";
}
