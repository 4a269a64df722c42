#pragma once
// The commands of a window's grids that go through its undo history: typed edits, paste,
// clear, undo and redo, with long cell work run beside the event loop and the progress window.

#include "cells/EditHistory.h"

#include <QString>

#include <functional>

class QWidget;
class TStringGrid;

namespace platform {

// The history of w's window, made on first use.
EditHistory& HistoryOf(QWidget* w);

// Runs work beside the event loop, with the progress window showing phase and "Отмена" once it
// lasts, when large; else here at once. False when the user cancelled: whatever the work made
// is to be thrown away. What work throws is thrown again here.
bool RunCellWork(bool large, const QString& phase, const std::function<void(CellWork&)>& work);

// The commands of one grid, each one step of its window's history. Each makes everything
// ready before the first cell changes: when it fails (out of memory) or the user cancels it,
// every grid and the history are as they were.

// A text typed into a cell.
void RecordEdit(TStringGrid& grid, int col, int row, const QString& text);
// A block of text into the cells from the current one, cut at the grid's edges; a column
// beyond the right edge goes into the grid's spill grid. The block's top-left cell is current
// after it, with nothing selected. False when the text holds no value, only separators and
// line breaks or nothing at all: then no cell changes and the caller says so.
bool PasteText(TStringGrid& grid, const QString& text);
// Empties the selected cells.
void ClearSelection(TStringGrid& grid);
// Undoes (redo false) or redoes the next step of the window's history; the cells it writes in
// this grid become the selection.
void ReplayStep(TStringGrid& grid, bool redo);

} // namespace platform
