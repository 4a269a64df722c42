// What the standard error box says of a failure that no command foresaw: a failure to get
// memory or a thread is the program's out-of-memory message with what it was doing, anything
// else a Russian sentence with the system's own text. No English text of the system's alone.
#include "Unit1.h"
#include "answered_progress.h"
#include "application_tests.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QtTest>

#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

namespace {

using Throw = std::function<void()>;

// Throws inside the named activity, when there is one, and hands the failure to the
// application object as an event handler's failure is.
QStringList boxesFor(const Throw& fail, const QString& doing) {
    testsupport::RecordedBoxes boxes;
    try {
        if (doing.isEmpty())
            fail();
        else
            platform::WhileDoing(doing, fail);
    } catch (...) {
        Application->HandleException();
    }
    return boxes.Errors();
}

std::system_error systemError(std::errc code) {
    return std::system_error(std::make_error_code(code));
}

} // namespace

Q_DECLARE_METATYPE(Throw)

class FailureTests : public QObject {
    Q_OBJECT

private slots:
    void explainsEveryFailure_data() {
        QTest::addColumn<Throw>("fail");
        QTest::addColumn<QString>("doing");
        QTest::addColumn<QString>("shown");
        const QString solving = texts::kOutOfMemoryWhile.arg(texts::kDoingSolve);
        QTest::newRow("no memory while solving")
            << Throw([] { throw std::bad_alloc(); }) << texts::kDoingSolve << solving;
        QTest::newRow("an array too long while solving")
            << Throw([] { throw std::bad_array_new_length(); }) << texts::kDoingSolve << solving;
        QTest::newRow("no thread while solving")
            << Throw([] { throw systemError(std::errc::resource_unavailable_try_again); })
            << texts::kDoingSolve << solving;
        QTest::newRow("no memory for a thread while reshaping")
            << Throw([] { throw systemError(std::errc::not_enough_memory); }) << texts::kDoingOrder
            << texts::kOutOfMemoryWhile.arg(texts::kDoingOrder);
        QTest::newRow("the innermost activity tells") << Throw([] {
            platform::WhileDoing(texts::kDoingSolve, [] { throw std::bad_alloc(); });
        }) << texts::kDoingOrder << solving;
        QTest::newRow("no memory, no activity")
            << Throw([] { throw std::bad_alloc(); }) << QString() << texts::kOutOfMemory;
        QTest::newRow("no thread, no activity")
            << Throw([] { throw systemError(std::errc::resource_unavailable_try_again); })
            << QString() << texts::kOutOfMemory;
        QTest::newRow("another system error")
            << Throw([] { throw systemError(std::errc::invalid_argument); }) << texts::kDoingSolve
            << texts::kUnexpectedError.arg(
                   QString::fromLocal8Bit(systemError(std::errc::invalid_argument).what()));
        QTest::newRow("a logic error")
            << Throw([] { throw std::logic_error("index 7"); }) << texts::kDoingSolve
            << texts::kUnexpectedError.arg("index 7");
        QTest::newRow("the program's own message")
            << Throw([] { throw EConvertError(texts::kNotAnInteger.arg("x")); })
            << texts::kDoingOrder << texts::kNotAnInteger.arg("x");
        QTest::newRow("the program's own out-of-memory message")
            << Throw([] { throw EOutOfMemory(texts::kOutOfMemoryForOrder.arg(9)); })
            << texts::kDoingSolve << texts::kOutOfMemoryForOrder.arg(9);
        QTest::newRow("not an exception at all")
            << Throw([] { throw 42; }) << texts::kDoingSolve << QString();
    }
    void explainsEveryFailure() {
        QFETCH(Throw, fail);
        QFETCH(QString, doing);
        QFETCH(QString, shown);
        QCOMPARE(boxesFor(fail, doing), QStringList{shown});
    }

    // A thread that cannot start during a real solve: the solve's message, and the window as
    // it was, ready for the next command.
    void aThreadThatCannotStartDuringASolve() {
        testsupport::OpenMainWindow();
        testsupport::SetOrder(600);
        for (int r = 0; r < 600; ++r) {
            Form1->StringGrid1->SetCells(r, r, "2");
            Form1->StringGrid3->SetCells(0, r, "4");
            Form1->StringGrid2->SetCells(0, r, "old");
        }
        testsupport::RecordedBoxes boxes;
        {
            testsupport::AnsweredProgress failing([](const platform::ProgressState&) -> bool {
                throw systemError(std::errc::resource_unavailable_try_again);
            });
            testsupport::Solve();
        }
        QCOMPARE(boxes.Errors(), QStringList{texts::kOutOfMemoryWhile.arg(texts::kDoingSolve)});
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), QStringLiteral("old"));
        QVERIFY(Form1->Button2->isEnabled());
        boxes.Clear();
        testsupport::Solve();
        QVERIFY2(boxes.Empty(), qPrintable(boxes.Texts().join('\n')));
        QCOMPARE(Form1->StringGrid2->Cells(0, 599), QStringLiteral("2"));
        testsupport::CloseMainWindow();
    }
};

int main(int argc, char** argv) {
    return testsupport::RunInApplication<FailureTests>(argc, argv);
}

#include "failure_tests.moc"
