#pragma once
// Drives the main window as a user does: the order command, typing into a cell, pasting into a
// grid, the solve button. The window is made afresh for each test and taken down after.

#include "Unit1.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

namespace testsupport {

inline void OpenMainWindow() {
    Dimension = 3;
    Form1 = new TForm1;
    Form1->show();
}

inline void CloseMainWindow() {
    delete Form1;
    Form1 = nullptr;
}

// Types the order into the box and presses "Размерность".
inline void SetOrder(const QString& text) {
    Form1->Edit1->SetText(text);
    QTest::mouseClick(Form1->Button1, Qt::LeftButton);
}
inline void SetOrder(int n) {
    SetOrder(QString::number(n));
}

// Presses "Cчитать".
inline void Solve() {
    QTest::mouseClick(Form1->Button2, Qt::LeftButton);
}

// Clicks the cell and types into it: the first key opens the editor, the rest go to the
// editor, Enter commits.
inline void TypeIntoCell(TStringGrid* g, int col, int row, const QString& text) {
    const QModelIndex cell = g->model()->index(row, col);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::keyClicks(g, text.left(1));
    QWidget* target = g->window()->focusWidget();
    if (text.size() > 1) QTest::keyClicks(target, text.mid(1));
    QTest::keyClick(target, Qt::Key_Return);
    // The delegate commits the editor's text through a queued call.
    QCoreApplication::processEvents();
}

// Puts the text on the clipboard and presses Ctrl+V in the grid with (col, row) current.
inline void PasteInto(TStringGrid* g, const QString& text, int col = 0, int row = 0) {
    QGuiApplication::clipboard()->setText(text);
    g->setFocus();
    g->setCurrentIndex(g->model()->index(row, col));
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
}

} // namespace testsupport
