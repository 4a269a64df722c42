#include "Unit1.h"

#include "Answer.h"
#include "AnswerWindow.h"
#include "ExactAnswer.h"
#include "ScrollTogether.h"
#include "SolveSystem.h"
#include "cells/TextBlock.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "ui_Unit1.h"

#include <QMenu>
#include <QShortcut>

int Dimension = 3;
TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
    Ui::TForm1 ui;
    ui.setupUi(this);
    Edit1 = ui.Edit1;
    Button1 = ui.Button1;
    Button3 = ui.Button3;
    StringGrid1 = ui.StringGrid1;
    StringGrid2 = ui.StringGrid2;
    StringGrid3 = ui.StringGrid3;
    Label1 = ui.Label1;
    Label2 = ui.Label2;
    Label3 = ui.Label3;
    Label4 = ui.Label4;
    Label5 = ui.Label5;
    Button2 = ui.Button2;

    // X answers the system it was solved from: a change of A, B or the order makes it the
    // answer of the previous system until a solve writes X again (SetColumnTexts ends the
    // state) or the system is again the one solved, by undo or by typing the same texts.
    const auto stale = [this] { systemChanged(); };
    // X written by anything but the solve command answers a system whose fingerprint is not
    // known: only a new solve makes it fresh.
    connect(StringGrid2->model(), &QAbstractItemModel::dataChanged, this, [this] {
        if (!solving_) xSystem_.reset();
    });
    for (TStringGrid* input : {StringGrid1, StringGrid3}) {
        const QAbstractItemModel* cells = input->model();
        connect(cells, &QAbstractItemModel::dataChanged, this, stale);
        connect(cells, &QAbstractItemModel::rowsInserted, this, stale);
        connect(cells, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(cells, &QAbstractItemModel::columnsInserted, this, stale);
        connect(cells, &QAbstractItemModel::columnsRemoved, this, stale);
    }
    // The rows of A, X and B are the same equations: they scroll together.
    new ScrollTogether({StringGrid1, StringGrid2, StringGrid3}, this);
    // Tab leaves A out, so the keyboard reaches each grid by a shortcut of its own.
    const struct {
        TStringGrid* grid;
        Qt::Key key;
        const QString& description;
    } grids[] = {{StringGrid1, Qt::Key_A, texts::kDescribeA},
                 {StringGrid2, Qt::Key_X, texts::kDescribeX},
                 {StringGrid3, Qt::Key_B, texts::kDescribeB}};
    for (const auto& g : grids) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | g.key), this);
        TStringGrid* grid = g.grid;
        connect(shortcut, &QShortcut::activated, grid,
                [grid] { grid->setFocus(Qt::ShortcutFocusReason); });
        grid->setAccessibleDescription(g.description);
    }
    Button2->setAccessibleName(texts::kSolveSpoken);

    // The answer window, from X: a double-click on a cell, Ctrl+Enter, or X's context menu.
    connect(StringGrid2, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& cell) { ShowAnswerWindow(cell.row()); });
    const auto showFromX = [this] { ShowAnswerWindow(StringGrid2->currentIndex().row()); };
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), StringGrid2);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, showFromX);
    }
    xMenu_ = new QMenu(this);
    QAction* show = xMenu_->addAction(texts::kShowAnswer);
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(show, &QAction::triggered, this, showFromX);
    QAction* copy = xMenu_->addAction(texts::kCopyCells);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, StringGrid2, &TStringGrid::CopySelection);
    StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { xMenu_->popup(StringGrid2->viewport()->mapToGlobal(at)); });
}

void TForm1::ShowAnswerWindow(int row) {
    if (!answerWindow_) {
        answerWindow_ = new AnswerWindow(this);
        connect(answerWindow_, &AnswerWindow::ExactRequested, this, &TForm1::ComputeExactAnswer);
        answerWindow_->SetAnswer(answer_);
        answerWindow_->SetStale(answerStale_);
    }
    answerWindow_->show();
    answerWindow_->raise();
    answerWindow_->activateWindow();
    answerWindow_->ShowUnknown(row);
    answerWindow_->Table()->setFocus(Qt::OtherFocusReason);
}

AnswerWindow* TForm1::AnswerView() const {
    return answerWindow_.data();
}

void TForm1::ComputeExactAnswer() {
    if (!answer_ || answerStale_) return;
    platform::WhileDoing(texts::kDoingSolve, [this] {
        std::shared_ptr<const solver::Answer> more =
            solver::AddExactAnswer(*answer_, *StringGrid1, *StringGrid3, StringGrid2);
        // The grids take no input while the exact work runs, so the answer is still current.
        keepAnswer(std::move(more), answerSystem_);
    });
}

void TForm1::keepAnswer(std::shared_ptr<const solver::Answer> answer, std::uint64_t system) {
    answer_ = std::move(answer);
    answerSystem_ = system;
    answerStale_ = false;
    if (answerWindow_) answerWindow_->SetAnswer(answer_);
}

std::uint64_t TForm1::SystemFingerprint() const {
    // Each part through the mix in turn: the same texts in A and in B are different systems.
    std::uint64_t print = platform::MixHash(static_cast<std::uint64_t>(Dimension));
    print = platform::MixHash(print ^ StringGrid1->Model().Fingerprint());
    return platform::MixHash(print ^ StringGrid3->Model().Fingerprint());
}

void TForm1::systemChanged() {
    // Each grid keeps its fingerprint as its cells change: comparing costs nothing.
    const std::uint64_t now = SystemFingerprint();
    StringGrid2->SetStale(!xSystem_ || now != *xSystem_);
    setAnswerStale(now != answerSystem_);
}

void TForm1::setAnswerStale(bool on) {
    if (!answer_ || on == answerStale_) return;
    answerStale_ = on;
    if (answerWindow_) answerWindow_->SetStale(on);
}

void TForm1::Button3Click() {
    Application->Terminate();
}

void TForm1::Button1Click() {
    const int n = StrToInt(Edit1->Text());
    // Refused before anything changes, so a bad order leaves the window as it was.
    if (n < 1 || n > kMaxDimension)
        throw EConvertError(texts::kOrderRange.arg(kMaxDimension).arg(n));
    platform::WhileDoing(texts::kDoingOrder, [this, n] {
        Dimension = n;
        StringGrid1->SetRowCount(Dimension);
        StringGrid1->SetColCount(Dimension);
        StringGrid2->SetRowCount(Dimension);
        StringGrid3->SetRowCount(Dimension);
    });
}

void TForm1::Button2Click() {
    solver::SolveResult result;
    // The grids take no edit while the solve runs: the system it reads is the one now here.
    const std::uint64_t system = SystemFingerprint();
    solving_ = true;
    std::shared_ptr<const solver::Answer> found;
    try {
        platform::WhileDoing(texts::kDoingSolve, [&] { result = SolveSystem(&found); });
    } catch (...) {
        solving_ = false;
        // An answer that is not finite: X keeps its texts, the answer window shows the steps
        // and what the exact answer says of the system.
        if (found) keepAnswer(found, system);
        throw;
    }
    solving_ = false;
    if (result.written) xSystem_ = system;
    // The solve leaves the check of its answer (a warning first, when there is one) as X's
    // description; the way there follows on a line of its own.
    const QString check = StringGrid2->toolTip();
    StringGrid2->setAccessibleDescription(check.isEmpty() ? texts::kDescribeX
                                                          : check + '\n' + texts::kDescribeX);
    // The answer window shows what the solve found; a refusal or Cancel that found nothing
    // leaves the previous answer as X keeps it.
    if (result.answer) keepAnswer(result.answer, system);
}

void TForm1::FormMouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton) StartMove();
}
