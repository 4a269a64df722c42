#pragma once
// The commands of a window's grids that span more than one grid: its undo history, and long
// cell work run beside the event loop with the progress window.

#include "cells/EditHistory.h"

#include <QString>

#include <functional>

class QWidget;

namespace platform {

// The history of w's window, made on first use.
EditHistory& HistoryOf(QWidget* w);

// Runs work beside the event loop, with the progress window showing phase and "Отмена" once it
// lasts, when large; else here at once. False when the user cancelled: whatever the work made
// is to be thrown away. What work throws is thrown again here.
bool RunCellWork(bool large, const QString& phase, const std::function<void(CellWork&)>& work);

} // namespace platform
