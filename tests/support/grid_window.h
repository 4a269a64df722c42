#pragma once
// Grids in a window of their own, as the main window has them: A spills into the grid named
// "B" (a block one column wider than A fills both), and X is read-only. The window is shown.

#include "cells/CellBlock.h"
#include "widgets/Grids.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

namespace testsupport {

struct GridWindow {
    QWidget window;
    TStringGrid* a = new TStringGrid(&window);
    TStringGrid* b = new TStringGrid(&window);
    TStringGrid* x = new TStringGrid(&window);

    // A of cols × rows; B and X of one column of the same rows.
    GridWindow(int cols, int rows) {
        b->setObjectName("B");
        a->SetSpillGrid("B");
        for (TStringGrid* g : {a, b, x}) {
            g->SetRowCount(rows);
            g->SetColCount(g == a ? cols : 1);
        }
        x->SetEditable(false);
        window.show();
    }

    // The clipboard's text into g from (col, row), as Ctrl+V there does.
    static void Paste(TStringGrid* g, int col, int row, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        g->setCurrentIndex(g->model()->index(row, col));
        g->PasteClipboard();
    }
    // The texts of a grid as rows of cells, the way a test states them.
    static platform::CellRows Texts(const TStringGrid* g) {
        platform::CellRows rows(static_cast<std::size_t>(g->RowCount()));
        for (int r = 0; r < g->RowCount(); ++r)
            for (int col = 0; col < g->ColCount(); ++col)
                rows[static_cast<std::size_t>(r)].push_back(g->Cells(col, r));
        return rows;
    }
};

} // namespace testsupport
