// Hostile input through the real window: each case says what the user sees (a box, or the
// silent 0 of a cell that is not a number) and checks that no typed text is lost.
#include "Unit1.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "reference_solver.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QClipboard>
#include <QtTest>

#include <sys/resource.h>

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "test_support.h"

namespace {

using Act = std::function<void()>;

// The system every case starts from: A = [[0, 1], [1, 0]], B = [2, 3]; its answer is X = [3, 2].
// Each case puts its text into A's first cell, so that the cell's value decides the answer.
const QString kA[2][2] = {{"0", "1"}, {"1", "0"}};
const QString kB[2] = {"2", "3"};

QStringList answerFor(double first) {
    const reference::Result r = reference::solve(2, {first, 1, 1, 0}, {2, 3});
    if (r.outcome != solver::Outcome::Solved) return {};
    return {FloatToStr(r.x[0]), FloatToStr(r.x[1])};
}

// Rows of tab-separated values: the first two rows differ, the rest repeat, so that the part
// that fits a small grid is a solvable system.
QString hugeBlock(int rows, int cols) {
    QStringList first, second, rest;
    for (int c = 0; c < cols; ++c) {
        first << QString::number(c + 1);
        second << QString::number(2 * c + 3);
        rest << QStringLiteral("9");
    }
    return first.join('\t') + '\n' + second.join('\t') + '\n' +
           (rest.join('\t') + '\n').repeated(rows - 2);
}

long virtualBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ')[0].toLong() * 1024;
    return -1;
}

// The address space of the process, capped a little above what it uses, for one call.
void withLittleMemory(const Act& act) {
    rlimit saved{};
    getrlimit(RLIMIT_AS, &saved);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(virtualBytes() + (128L << 20));
    QVERIFY(setrlimit(RLIMIT_AS, &low) == 0);
    act();
    setrlimit(RLIMIT_AS, &saved);
}

} // namespace

Q_DECLARE_METATYPE(Act)

class HostileInput : public QObject {
    Q_OBJECT

private slots:
    void init() {
        testsupport::OpenMainWindow();
        testsupport::SetOrder("2");
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                Form1->StringGrid1->SetCells(c, r, kA[r][c]);
            Form1->StringGrid3->SetCells(0, r, kB[r]);
        }
    }
    void cleanup() { testsupport::CloseMainWindow(); }

    void neverCrashesNorLosesACell_data() {
        QTest::addColumn<Act>("act");
        QTest::addColumn<QString>("kept");      // A's first cell afterwards
        QTest::addColumn<bool>("marked");       // shown as not a number
        QTest::addColumn<QStringList>("boxes"); // what the user is told
        QTest::addColumn<QStringList>("x");     // X afterwards
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("others"); // A(1,0), A(0,1) and A(1,1) afterwards
        // Caps the address space, which the sanitizers cannot run under.
        QTest::addColumn<bool>("capsAddressSpace");

        const auto typed = [](const QString& text) {
            return Act([text] {
                Form1->StringGrid1->SetCells(0, 0, text);
                testsupport::Solve();
            });
        };
        const auto pasted = [](const QString& text) {
            return Act([text] {
                testsupport::PasteInto(Form1->StringGrid1, text);
                testsupport::Solve();
            });
        };
        const QStringList asZero = answerFor(0), none;
        const QStringList typedOthers{kA[0][1], kA[1][0], kA[1][1]};
        const QString megabyte(1 << 20, QChar('7'));
        const QString letters = QString("x").repeated(1 << 20);
        const QString nul = QStringLiteral("1") + QChar(0) + QStringLiteral("2");

        QTest::newRow("1 MB of digits, typed")
            << typed(megabyte) << megabyte << true << none << asZero << 2 << typedOthers << false;
        QTest::newRow("1 MB of letters, pasted")
            << pasted(letters) << letters << true << none << asZero << 2 << typedOthers << false;
        QTest::newRow("Arabic-Indic digits")
            << typed("١٢٣") << "١٢٣" << true << none << asZero << 2 << typedOthers << false;
        QTest::newRow("a NUL inside")
            << typed(nul) << nul << true << none << asZero << 2 << typedOthers << false;
        QTest::newRow("NUL pasted")
            << pasted(nul) << nul << true << none << asZero << 2 << typedOthers << false;
        QTest::newRow("2147483648") << typed("2147483648") << "2147483648" << false << none
                                    << answerFor(2147483648.0) << 2 << typedOthers << false;
        QTest::newRow("-0") << typed("-0") << "-0" << false << none << answerFor(-0.0) << 2
                            << typedOthers << false;
        QTest::newRow("blanks only")
            << typed("   ") << "   " << true << none << asZero << 2 << typedOthers << false;

        // Only the 2 × 3 corner is read: A takes 2 × 2, and the block is too wide to spill.
        QTest::newRow("5000 × 5000 block pasted")
            << pasted(hugeBlock(5000, 5000)) << "1" << false << none
            << QStringList{FloatToStr(reference::solve(2, {1, 2, 3, 5}, {2, 3}).x[0]),
                           FloatToStr(reference::solve(2, {1, 2, 3, 5}, {2, 3}).x[1])}
            << 2 << QStringList{"2", "3", "5"} << false;

        for (const char* order : {"2147483647", "-5"})
            QTest::newRow(qPrintable(QStringLiteral("order %1").arg(order)))
                << Act([order] {
                       testsupport::SetOrder(order);
                       testsupport::Solve();
                   })
                << "0" << false << QStringList{texts::kOrderRange.arg(kMaxDimension).arg(order)}
                << asZero << 2 << typedOthers << false;

        QTest::newRow("no memory for the solve") << Act([] {
            testsupport::SetOrder(QString::number(kMaxDimension));
            withLittleMemory(testsupport::Solve);
        }) << "0" << false << QStringList{texts::kOutOfMemoryForOrderNeeding.arg(5000).arg(191)}
                                                 << QStringList{"", ""} << kMaxDimension
                                                 << typedOthers << true;

        QTest::newRow("a button's handler throws") << Act([] {
            QObject::connect(Form1->Button2, &TButton::OnClick, Form1,
                             [armed = std::make_shared<bool>(true)] {
                                 if (std::exchange(*armed, false)) throw std::bad_alloc();
                             });
            testsupport::Solve();
        }) << "0" << false << QStringList{texts::kOutOfMemory}
                                                   << asZero << 2 << typedOthers << false;
        QTest::newRow("a grid's key handler throws") << Act([] {
            QObject::connect(
                Form1->StringGrid1, &TStringGrid::OnKeyDown, Form1,
                [armed = std::make_shared<bool>(true)](int key, Qt::KeyboardModifiers) {
                    if (key == Qt::Key_V && std::exchange(*armed, false))
                        throw EConvertError(QStringLiteral("сбой"));
                });
            testsupport::PasteInto(Form1->StringGrid1, "5 5 5\n5 5 5");
            testsupport::Solve();
        }) << "0" << false << QStringList{QStringLiteral("сбой")}
                                                     << asZero << 2 << typedOthers << false;
    }
    void neverCrashesNorLosesACell() {
        QFETCH(Act, act);
        QFETCH(QString, kept);
        QFETCH(bool, marked);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, x);
        QFETCH(int, order);
        QFETCH(QStringList, others);
        QFETCH(bool, capsAddressSpace);
#ifdef ADDRESS_SANITIZED
        if (capsAddressSpace)
            QSKIP("AddressSanitizer reserves more address space than any cap would leave.");
#elif defined(THREAD_SANITIZED)
        if (capsAddressSpace)
            QSKIP("ThreadSanitizer ends the program where the capped allocation would throw.");
#else
        Q_UNUSED(capsAddressSpace);
#endif
        testsupport::RecordedBoxes shown;
        act();
        QCOMPARE(shown.Texts(), boxes);
        QCOMPARE(Dimension, order);
        QCOMPARE(Form1->StringGrid1->RowCount(), order);
        TStringGrid* a = Form1->StringGrid1;
        QCOMPARE(a->Cells(0, 0), kept);
        QCOMPARE(a->model()->index(0, 0).data(Qt::BackgroundRole).isValid(), marked);
        // The cell shows the start of a long text; its editor gets all of it.
        QVERIFY(a->model()->index(0, 0).data().toString().size() <= 4096);
        QCOMPARE(a->model()->index(0, 0).data(Qt::EditRole).toString(), kept);
        QCOMPARE((QStringList{a->Cells(1, 0), a->Cells(0, 1), a->Cells(1, 1)}), others);
        for (int r = 0; r < 2; ++r)
            QCOMPARE(Form1->StringGrid3->Cells(0, r), kB[r]);
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), x.value(0));
        QCOMPARE(Form1->StringGrid2->Cells(0, 1), x.value(1));
        // The window still works: the next solve of the start system answers.
        for (int c = 0; c < 2; ++c)
            a->SetCells(c, 0, kA[0][c]);
        for (int c = 0; c < 2; ++c)
            a->SetCells(c, 1, kA[1][c]);
        testsupport::SetOrder("2");
        shown.Clear();
        testsupport::Solve();
        QCOMPARE(shown.Texts(), QStringList());
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), QStringLiteral("3"));
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<HostileInput>(argc, argv,
                                                       testsupport::ProgressWindows::Answered);
}

#include "hostile_tests.moc"
