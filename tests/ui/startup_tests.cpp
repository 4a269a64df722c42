// A user's session through the real start-up: order 2, a system typed into the cells, the
// read button, the answer in X, the exit button, and RunProgram returning 0.
#include "Program.h"
#include "Unit1.h"
#include "recorded_boxes.h"
#include "widgets/Dialogs.h"
#include "widgets/Forms.h"
#include "window_driver.h"

#include <QtTest>

namespace {

// The boxes of the whole run, which outlives every test object.
testsupport::RecordedBoxes* boxes = nullptr;
int failures = -1;

} // namespace

class UserSession : public QObject {
    Q_OBJECT

private slots:
    void solvesATypedSystemAndExits() {
        QVERIFY(Form1);
        QCOMPARE(Application->MainForm(), Form1);
        QVERIFY(Form1->isVisible());

        QTest::mouseClick(Form1->Edit1, Qt::LeftButton);
        QTest::keyClick(Form1->Edit1, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(Form1->Edit1, "2");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        QCOMPARE(Dimension, 2);

        const QString a[2][2] = {{"0", "1"}, {"1", "0"}};
        const QString b[2] = {"2", "3"};
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 2; ++c)
                testsupport::TypeIntoCell(Form1->StringGrid1, c, r, a[r][c]);
            testsupport::TypeIntoCell(Form1->StringGrid3, 0, r, b[r]);
        }
        QCOMPARE(Form1->Button2->Caption(), QStringLiteral("Cчитать"));
        QTest::mouseClick(Form1->Button2, Qt::LeftButton);
        QVERIFY2(boxes->Empty(), qPrintable(boxes->Texts().join('\n')));
        QCOMPARE(Form1->StringGrid2->Cells(0, 0), QStringLiteral("3"));
        QCOMPARE(Form1->StringGrid2->Cells(0, 1), QStringLiteral("2"));

        QCOMPARE(Form1->Button3->Caption(), QStringLiteral("Выход"));
        QTest::mouseClick(Form1->Button3, Qt::LeftButton);
    }
};

// Runs once the program has made its application object: the session is queued for the loop.
static void queueSession() {
    QMetaObject::invokeMethod(
        qApp,
        [] {
            UserSession session;
            char name[] = "startup_tests";
            char* argv[] = {name, nullptr};
            failures = QTest::qExec(&session, 1, argv);
            // Don't leave a failed session's window waiting for a click that will not come.
            if (failures) Application->Terminate();
        },
        Qt::QueuedConnection);
}
Q_COREAPP_STARTUP_FUNCTION(queueSession)

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::RecordedBoxes recorded;
    boxes = &recorded;
    const int code = RunProgram(argc, argv);
    if (failures < 0) {
        qWarning("The session never ran: the program ended before its event loop.");
        return 1;
    }
    if (code != 0) {
        qWarning("RunProgram returned %d, not 0.", code);
        return 1;
    }
    if (Form1) {
        qWarning("The window outlived the program.");
        return 1;
    }
    return failures;
}

#include "startup_tests.moc"
