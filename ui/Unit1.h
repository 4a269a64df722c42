#pragma once
// The main window: the order box, the grids A, X, B and the commands.

#include "widgets/Forms.h"
#include "widgets/Grids.h"
#include "widgets/StdCtrls.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <optional>

namespace solver {
struct Answer;
}
class AnswerWindow;
class QMenu;

// The order of the system.
extern int Dimension;

// The largest order the window accepts. A then has 25 million cells: the grids stay quick to
// reshape and scroll, and with every cell filled with short numbers the program takes about
// half a gigabyte at its peak while solving (some 500 MiB in the window benchmark's solve),
// well within a desktop's memory.
inline constexpr int kMaxDimension = 5000;

class TForm1 : public TForm {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

    TEdit* Edit1;
    TButton* Button1;
    TButton* Button3;
    TStringGrid* StringGrid1; // A
    TStringGrid* StringGrid2; // X
    TStringGrid* StringGrid3; // B
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TButton* Button2;

public slots:
    void Button3Click();
    void Button1Click();
    void Button2Click();
    void FormMouseDown(Qt::MouseButton button);

public:
    // The answer window over the last solve's answer, made on first use; row: the unknown to
    // make current, or -1 to keep the window's.
    void ShowAnswerWindow(int row = -1);
    // The exact answer of the last solve's system, on request, where the solve did not work it
    // out by itself; the answer window shows it.
    void ComputeExactAnswer();
    // The answer window, or null until it is first opened.
    AnswerWindow* AnswerView() const;
    // The record of the last solve that found one (null before), and whether the system has
    // changed since.
    const std::shared_ptr<const solver::Answer>& LastAnswer() const { return answer_; }
    bool AnswerStale() const { return answerStale_; }
    // X's context menu.
    QMenu* XMenu() const { return xMenu_; }

    // The fingerprint of the system now in the window: the order, A and B.
    std::uint64_t SystemFingerprint() const;

private:
    void keepAnswer(std::shared_ptr<const solver::Answer> answer, std::uint64_t system);
    // After a change of A, B or the order: X is stale unless the system is again the one
    // it was solved from.
    void systemChanged();
    void setAnswerStale(bool on);

    std::shared_ptr<const solver::Answer> answer_;
    bool answerStale_ = false;
    // The fingerprints of the systems that X's texts and answer_ answer; none before the first.
    // They differ after a refusal, which leaves X as it was.
    std::optional<std::uint64_t> xSystem_;
    std::uint64_t answerSystem_ = 0;
    bool solving_ = false;                // within the solve command
    QPointer<AnswerWindow> answerWindow_; // owned as a child
    QMenu* xMenu_;                        // owned as a child
};

extern TForm1* Form1;
