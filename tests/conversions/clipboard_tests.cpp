#include "cells/CellModel.h"
#include "cells/Clipboard.h"

#include <gtest/gtest.h>

// The SYLK form goes with a copy up to a million cells and is left out beyond; the text form
// always holds every cell.
TEST(Clipboard, LeavesTheSpreadsheetFormOutOfCopiesBeyondAMillionCells) {
    platform::CellModel m;
    m.SetRows(1001);
    m.SetCols(1000);
    m.SetText(999, 1000, "last");
    m.SetText(0, 0, "<first>");
    const platform::ClipboardTexts within = platform::FormatClipboard(m, 0, 0, 999, 999);
    EXPECT_TRUE(within.sylk.startsWith("ID;"));
    EXPECT_TRUE(within.sylk.contains("C;Y1;X1;K\"<first>\""));
    EXPECT_EQ(within.text.count('\n'), 1000);
    const platform::ClipboardTexts beyond = platform::FormatClipboard(m, 0, 0, 999, 1000);
    EXPECT_TRUE(beyond.sylk.isEmpty());
    EXPECT_EQ(beyond.text.count('\n'), 1001);
    EXPECT_TRUE(beyond.text.endsWith("\tlast\n"));
    EXPECT_TRUE(beyond.text.startsWith("<first>\t"));
}
