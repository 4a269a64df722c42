// The string grid's model and the application object's handling of escaped exceptions.
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Grids.h"
#include "platform/SysUtils.h"

#include <QAbstractItemModelTester>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZED
#endif
#endif

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Texts named after their cell, so a misplaced text shows where it came from.
QString cellName(int col, int row) {
    return QStringLiteral("%1;%2").arg(col).arg(row);
}

void fill(TStringGrid& g) {
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 0; c < g.ColCount(); ++c)
            g.SetCells(c, r, cellName(c, r));
}

struct Boxes {
    QList<std::pair<platform::BoxKind, QString>> shown;
    Boxes() {
        platform::SetBoxHandler([this](platform::BoxKind kind, const QString& text) {
            shown.append({kind, text});
        });
    }
    ~Boxes() { platform::SetBoxHandler({}); }
};

using Range = std::pair<QPoint, QPoint>; // (col, row) of the top-left and bottom-right
using Ranges = QList<Range>;
using GridEdit = std::function<void(TStringGrid&)>;

} // namespace

Q_DECLARE_METATYPE(GridEdit)

class GridTests : public QObject {
    Q_OBJECT

private slots:
    void staysConsistentUnderTheModelTester() {
        TStringGrid g;
        QAbstractItemModelTester tester(&g.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        g.SetRowCount(3);
        g.SetColCount(3);
        fill(g);
        g.SetRowCount(7);
        g.SetColCount(1);
        g.SetColumnTexts(0, {"a", "b", "c", "d", "e", "f", "g", "beyond"});
        g.SetColCount(4);
        g.SetRowCount(0);
        g.SetRowCount(2);
        QVERIFY(g.Model().setData(g.Model().index(1, 3), QStringLiteral("x")));
        g.SetColCount(0);
        g.SetColCount(2);
        QCOMPARE(g.Cells(0, 1), QStringLiteral("b"));
    }

    void announcesShapeChangesExactly_data() {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("inserted"); // first, last inserted, or -1
        QTest::addColumn<int>("removedFirst");
        QTest::addColumn<int>("removedLast");
        QTest::newRow("rows grow") << true << 3 << 5 << 3 << -1 << -1;
        QTest::newRow("rows shrink") << true << 5 << 2 << -1 << 2 << 4;
        QTest::newRow("rows to none") << true << 3 << 0 << -1 << 0 << 2;
        QTest::newRow("rows unchanged") << true << 3 << 3 << -1 << -1 << -1;
        QTest::newRow("rows below zero") << true << 2 << -4 << -1 << 0 << 1;
        QTest::newRow("cols grow") << false << 1 << 4 << 1 << -1 << -1;
        QTest::newRow("cols shrink") << false << 4 << 1 << -1 << 1 << 3;
    }
    void announcesShapeChangesExactly() {
        QFETCH(bool, rows);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, inserted);
        QFETCH(int, removedFirst);
        QFETCH(int, removedLast);
        TStringGrid g;
        auto set = [&](int n) { rows ? g.SetRowCount(n) : g.SetColCount(n); };
        set(from);
        auto& m = g.Model();
        QSignalSpy ins(&m, rows ? &QAbstractItemModel::rowsInserted
                                : &QAbstractItemModel::columnsInserted);
        QSignalSpy rem(&m, rows ? &QAbstractItemModel::rowsRemoved
                                : &QAbstractItemModel::columnsRemoved);
        set(to);
        QCOMPARE(rows ? g.RowCount() : g.ColCount(), std::max(0, to));
        QCOMPARE(ins.size(), inserted < 0 ? 0 : 1);
        if (inserted >= 0) {
            QCOMPARE(ins[0][1].toInt(), inserted);
            QCOMPARE(ins[0][2].toInt(), to - 1);
        }
        QCOMPARE(rem.size(), removedFirst < 0 ? 0 : 1);
        if (removedFirst >= 0) {
            QCOMPARE(rem[0][1].toInt(), removedFirst);
            QCOMPARE(rem[0][2].toInt(), removedLast);
        }
    }

    void reportsExactlyTheChangedCells_data() {
        QTest::addColumn<GridEdit>("edit");
        QTest::addColumn<Ranges>("expected");
        const auto one = [](int c, int r) { return Range{{c, r}, {c, r}}; };
        QTest::newRow("new text") << GridEdit([](TStringGrid& g) { g.SetCells(2, 1, "7"); })
                                  << Ranges{one(2, 1)};
        QTest::newRow("same text")
            << GridEdit([](TStringGrid& g) { g.SetCells(0, 0, "0;0"); }) << Ranges{};
        QTest::newRow("cleared") << GridEdit([](TStringGrid& g) { g.SetCells(1, 2, ""); })
                                 << Ranges{one(1, 2)};
        QTest::newRow("outside the shape") << GridEdit([](TStringGrid& g) {
            g.SetCells(3, 0, "x");
            g.SetCells(0, 3, "x");
            g.SetCells(-1, 0, "x");
        }) << Ranges{};
        QTest::newRow("whole column") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(1, {"a", "b", "c"});
        }) << Ranges{{{1, 0}, {1, 2}}};
        QTest::newRow("column, middle changed") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(2, {"2;0", "new", "2;2"});
        }) << Ranges{one(2, 1)};
        QTest::newRow("column, first and last changed") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"p", "0;1", "q"});
        }) << Ranges{{{0, 0}, {0, 2}}};
        QTest::newRow("column, unchanged") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"0;0", "0;1"});
        }) << Ranges{};
        QTest::newRow("column, more texts than rows") << GridEdit([](TStringGrid& g) {
            g.SetColumnTexts(0, {"a", "b", "c", "d", "e"});
        }) << Ranges{{{0, 0}, {0, 2}}};
        QTest::newRow("column outside the shape")
            << GridEdit([](TStringGrid& g) { g.SetColumnTexts(3, {"a"}); }) << Ranges{};
    }
    void reportsExactlyTheChangedCells() {
        QFETCH(GridEdit, edit);
        QFETCH(Ranges, expected);
        TStringGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        fill(g);
        QSignalSpy spy(&g.Model(), &QAbstractItemModel::dataChanged);
        edit(g);
        Ranges got;
        for (const auto& args : spy) {
            const auto tl = args[0].value<QModelIndex>(), br = args[1].value<QModelIndex>();
            got.append({{tl.column(), tl.row()}, {br.column(), br.row()}});
        }
        QCOMPARE(got, expected);
        // Whatever was announced, the view reads the same texts as the grid.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(g.Model().index(r, c).data().toString(), g.Cells(c, r));
        QCOMPARE(g.Cells(3, 0), QString());
    }

    void keepsHiddenTextsUntilTheShapeGrowsBack() {
        TStringGrid g;
        g.SetColCount(4);
        g.SetRowCount(4);
        fill(g);
        g.SetColCount(2);
        g.SetRowCount(1);
        QCOMPARE(g.Cells(3, 3), QString());
        QCOMPARE(g.Cells(1, 2), QString());
        QCOMPARE(g.CellUtf8(3, 0), std::string_view());
        // An edit while the shape is small leaves the hidden texts alone.
        g.SetCells(1, 0, "seen");
        g.SetRowCount(4);
        g.SetColCount(4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(g.Cells(c, r), c == 1 && r == 0 ? QStringLiteral("seen") : cellName(c, r));
    }

    void readsBackWhatWasSetAsUtf8() {
        TStringGrid g;
        g.SetColCount(2);
        g.SetRowCount(2);
        const QString texts[] = {QStringLiteral("-0,123456789"), QStringLiteral("Ёлка ∑ 1/3"),
                                 QStringLiteral("a text much longer than the inline buffer"),
                                 QString()};
        for (int i = 0; i < 4; ++i)
            g.SetCells(i % 2, i / 2, texts[i]);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(g.CellUtf8(i % 2, i / 2), texts[i].toStdString());
            QCOMPARE(g.Cells(i % 2, i / 2), texts[i]);
        }
        g.SetCells(0, 0, "2");
        QCOMPARE(g.CellUtf8(0, 0), std::string_view("2"));
    }

    void readsFromSeveralThreadsAtOnce() {
        TStringGrid g;
        g.SetColCount(64);
        g.SetRowCount(64);
        fill(g);
        std::vector<int> wrong(4, 0);
        {
            std::vector<std::jthread> readers;
            for (int t = 0; t < 4; ++t)
                readers.emplace_back([&g, &wrong, t] {
                    for (int r = 0; r < 64; ++r)
                        for (int c = 0; c < 64; ++c)
                            if (g.CellUtf8(c, r) != cellName(c, r).toStdString()) ++wrong[t];
                });
        }
        QCOMPARE(wrong, std::vector<int>(4, 0));
    }

    // Four million cells of a typical solution text must fit in 64 bytes a cell.
    void storesCellsCompactly() {
#ifdef ADDRESS_SANITIZED
        QSKIP("The sanitizer's allocator keeps no malloc statistics.");
#endif
        constexpr int n = 2000;
        const std::size_t before = mallinfo2().uordblks;
        {
            platform::CellModel m;
            m.SetRows(n);
            m.SetCols(n);
            const std::vector<QString> column(n, QStringLiteral("-0,123456789"));
            for (int c = 0; c < n; ++c)
                m.SetColumn(c, column);
            const std::size_t used = mallinfo2().uordblks - before;
            QVERIFY2(used <= std::size_t{64} * n * n,
                     qPrintable(QStringLiteral("%1 bytes a cell").arg(double(used) / n / n)));
            QCOMPARE(m.Utf8(n - 1, n - 1), std::string_view("-0,123456789"));
        }
    }
};

class ApplicationTests : public QObject {
    Q_OBJECT

private slots:
    void showsWhatAHandlerThrowsAndGoesOn_data() {
        QTest::addColumn<std::function<void()>>("handler");
        QTest::addColumn<QString>("message");
        QTest::newRow("platform exception")
            << std::function<void()>([] { throw EConvertError(QStringLiteral("Не число")); })
            << QStringLiteral("Не число");
        QTest::newRow("out of memory") << std::function<void()>([] { throw std::bad_alloc(); })
                                       << QStringLiteral("Недостаточно памяти для выполнения "
                                                         "операции.");
        QTest::newRow("standard exception, UTF-8")
            << std::function<void()>([] { throw std::runtime_error("сбой диска"); })
            << QStringLiteral("сбой диска");
        QTest::newRow("anything else") << std::function<void()>([] { throw 42; }) << QString();
    }
    void showsWhatAHandlerThrowsAndGoesOn() {
        QFETCH(std::function<void()>, handler);
        QFETCH(QString, message);
        Boxes boxes;
        QObject target;
        QEventLoop loop;
        bool ranAfter = false;
        QMetaObject::invokeMethod(&target, handler, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &target, [&] { ranAfter = true; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &target, [&] { loop.quit(); }, Qt::QueuedConnection);
        loop.exec();
        QVERIFY(ranAfter);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].first, platform::BoxKind::Error);
        QCOMPARE(boxes.shown[0].second, message);
    }

    void speaksRussianInQtsOwnBoxes() {
        QMessageBox box(QMessageBox::Critical, {}, {}, QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text().remove('&'), QStringLiteral("Отмена"));
    }

    // The forms made here stay till the end of the process: Finalize would end Qt with them.
    void runsTheMainFormUntilTerminatedOrClosed() {
        TForm* first = nullptr;
        TForm* second = nullptr;
        Application->CreateForm(&first);
        Application->CreateForm(&second);
        QCOMPARE(Application->MainForm(), first);

        bool shownWhileRunning = false;
        QMetaObject::invokeMethod(
            first,
            [&] {
                shownWhileRunning = first->isVisible();
                Application->Terminate();
            },
            Qt::QueuedConnection);
        Application->Run();
        QVERIFY(shownWhileRunning);

        // Closing the main form ends the loop as well; closing another form does not.
        bool ranAfterSecondClosed = false;
        QMetaObject::invokeMethod(
            first, [&] { second->close(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            first, [&] { ranAfterSecondClosed = true; }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            first, [&] { first->close(); }, Qt::QueuedConnection);
        Application->Run();
        QVERIFY(ranAfterSecondClosed);
        QVERIFY(!first->isVisible());

        // A request made before the loop starts ends it at once.
        Application->Terminate();
        bool ran = false;
        QMetaObject::invokeMethod(
            first, [&] { ran = true; }, Qt::QueuedConnection);
        Application->Run();
        QVERIFY(!ran);
        QCoreApplication::processEvents();
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::SetArguments(argc, argv);
    Application->Initialize();
    int failed = 0;
    {
        GridTests grids;
        failed += QTest::qExec(&grids, argc, argv);
        ApplicationTests app;
        failed += QTest::qExec(&app, argc, argv);
    }
    Application->Finalize();
    return failed;
}

#include "platform_tests.moc"
