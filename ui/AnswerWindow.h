#pragma once
// The answer window: the last solve's answer with room to read it, beside the main window
// (non-modal). The head lines of the record, a table of the unknowns, the selected unknown
// whole below it, and the copy commands (text, HTML table, LaTeX) by buttons, a context menu
// and Ctrl+C. Its pages are tabs, the answer first.

#include "Answer.h"
#include "AnswerModel.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

class AnswerWindow : public QWidget {
    Q_OBJECT

public:
    enum class Format { Text, Html, Latex };

    explicit AnswerWindow(QWidget* parent = nullptr);

    // The record to show (null: no answer yet); the window is current until SetStale.
    void SetAnswer(std::shared_ptr<const solver::Answer> answer);
    // The system has changed since the answer shown was found.
    void SetStale(bool on);
    bool Stale() const { return model_->Stale(); }
    // Makes unknown `row` current, selected and in view.
    void ShowUnknown(int row);

    // The copy commands: every unknown with the head lines, or the selected rows (the current
    // one when none is selected). Ctrl+C puts the selection as text and as an HTML table.
    void CopyAll(Format format);
    void CopySelection(Format format);
    void CopySelectionForPaste();
    // The rows the selection commands copy, in order.
    std::vector<int> SelectedRows() const;

    AnswerModel& Model() { return *model_; }
    QTabWidget* Pages() const { return pages_; }
    QPlainTextEdit* Head() const { return head_; }
    QTableView* Table() const { return table_; }
    QPlainTextEdit* Detail() const { return detail_; }
    QLabel* StaleLine() const { return staleLine_; }
    QMenu* TableMenu() const { return menu_; }
    QPushButton* CopyButton(Format format) const;

private:
    void showHead();
    void showDetail();
    void showMenu(const QPoint& globalPos);

    AnswerModel* model_;
    QTabWidget* pages_;
    QLabel* staleLine_;
    QPlainTextEdit* head_;
    QTableView* table_;
    QPlainTextEdit* detail_;
    QMenu* menu_;
    QPushButton* copyButtons_[3];
};
