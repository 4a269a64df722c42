#pragma once
// The answer window: the last solve's answer with room to read it, beside the main window
// (non-modal). The head lines of the record, a table of the unknowns, the selected unknown
// whole below it, and the copy commands (text, HTML table, LaTeX) by buttons, a context menu
// and Ctrl+C. Its pages are tabs, the answer first; the second shows the solve step by step
// for the orders up to steps::kMaxOrder, copied whole or one step at a time.

#include "Answer.h"
#include "AnswerModel.h"
#include "StepsFormats.h"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTextBrowser;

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
    // Asks for the exact answer where the solve did not work it out by itself (beyond the order
    // it does, or past the time it waits): shown only then, and not for a stale answer.
    QPushButton* ExactButton() const { return exactButton_; }

signals:
    void ExactRequested();

public:
    // The page of steps: the list of its sections (one item a step, read whole by a screen
    // reader), the run as the reader sees it, and the line that says why there are no steps.
    QWidget* StepsPage() const { return stepsPage_; }
    QListWidget* StepsList() const { return stepsList_; }
    QTextBrowser* StepsView() const { return stepsView_; }
    QLabel* StepsNote() const { return stepsNote_; }
    const std::vector<stepsview::Section>& StepSections() const { return sections_; }
    // Every step, or the current one, in the format given (HTML with its text beside it).
    void CopySteps(Format format, bool all);
    QPushButton* StepsCopyButton(Format format, bool all) const;

private:
    void showHead();
    void showDetail();
    void showMenu(const QPoint& globalPos);
    void buildStepsPage();
    void showSteps();

    AnswerModel* model_;
    QTabWidget* pages_;
    QLabel* staleLine_;
    QPlainTextEdit* head_;
    QTableView* table_;
    QPlainTextEdit* detail_;
    QMenu* menu_;
    QPushButton* copyButtons_[3];
    QPushButton* exactButton_;
    void showExactButton();

    QWidget* stepsPage_ = nullptr;
    QLabel* stepsStale_ = nullptr;
    QLabel* stepsNote_ = nullptr;
    QListWidget* stepsList_ = nullptr;
    QTextBrowser* stepsView_ = nullptr;
    QWidget* stepsButtons_ = nullptr;
    QPushButton* stepsCopyButtons_[2][3] = {};
    std::vector<stepsview::Section> sections_;
};
