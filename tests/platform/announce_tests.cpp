// What a screen reader is told beyond the control it is on: notifications of outcomes, the
// details of a box when they are opened, and the state of an answer told cell by cell.
#include "widgets/Announce.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"
#include "text/Texts.h"
#include "recorded_announcements.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs `inBox` on the modal box that ShowModalBox opens, then closes the box, whether the
// checks inside passed or not.
void withModalBox(const QString& text, const QString& details,
                  const std::function<void(QMessageBox&)>& inBox) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        struct Close {
            QMessageBox* box;
            ~Close() { box->accept(); }
        } close{box};
        if (!QTest::qWaitForWindowActive(box)) return;
        ran = true;
        inBox(*box);
    });
    platform::ShowModalBox(platform::BoxKind::Message, text, details);
    QVERIFY(ran);
}

QPushButton* detailsButton(QMessageBox& box) {
    for (QPushButton* b : box.findChildren<QPushButton*>())
        if (b != box.button(QMessageBox::Ok)) return b;
    return nullptr;
}

QString cellDescription(TStringGrid& grid, int col, int row) {
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    return table->cellAt(row, col)->text(QAccessible::Description);
}

} // namespace

class AnnounceTests : public QObject {
    Q_OBJECT

private slots:
    // Each announcement shows the window's notification object anew with the text as its name,
    // the same text twice included; each window has its own; a hidden window tells nothing,
    // then or when it is shown later.
    void tellsTheTextAsANotificationOfTheWindow() {
        QWidget window, other, hidden;
        auto* control = new QWidget(&window);
        other.show();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        testsupport::RecordedAnnouncements heard;

        QCOMPARE(platform::Announcer(control), nullptr);
        platform::Announce(control, QStringLiteral("first"));
        platform::Announce(control, QStringLiteral("first"));
        platform::Announce(&window, QStringLiteral("second"));
        platform::Announce(control, QString()); // nothing to say
        QCOMPARE(heard.texts, (QStringList{"first", "first", "second"}));
        QWidget* announcer = platform::Announcer(control);
        QVERIFY(announcer);
        QCOMPARE(announcer->parentWidget(), &window);
        QCOMPARE(platform::Announcer(&window), announcer);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(announcer);
        QCOMPARE(iface->role(), QAccessible::Notification);
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("second"));
        // It takes neither room, nor the focus, nor the mouse.
        QVERIFY(announcer->isVisible());
        QCOMPARE(announcer->size(), QSize(0, 0));
        QCOMPARE(announcer->focusPolicy(), Qt::NoFocus);
        QCOMPARE(window.findChildren<QWidget*>().size(), 2);

        platform::Announce(&hidden, QStringLiteral("unseen"));
        hidden.show();
        QVERIFY(platform::Announcer(&hidden) == nullptr);
        QCOMPARE(heard.texts.size(), 3);
    }

    // In a window that is not active the text waits, so that what a reader says of the
    // window's activation and focus does not cut it short; it is told once the window is
    // active again, or a moment later where the activation does not come back.
    void waitsForTheWindowToBeActive() {
        QWidget window, other;
        window.show();
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        testsupport::RecordedAnnouncements heard;

        // The later of two waiting texts is told, once.
        platform::Announce(&window, QStringLiteral("replaced"));
        platform::Announce(&window, QStringLiteral("after the activation"));
        QCOMPARE(heard.texts, QStringList{});
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(heard.texts, QStringList{"after the activation"});
        QVERIFY(platform::Announcer(&other) == nullptr);

        platform::Announce(&other, QStringLiteral("never activated"));
        QCOMPARE(heard.texts.size(), 1);
        QTRY_COMPARE(heard.texts, (QStringList{"after the activation", "never activated"}));
        QVERIFY(!other.isActiveWindow());
    }

    // The details of a box are told each time they are opened, and not before; a box without
    // details tells nothing of its own (the box itself is what a reader speaks).
    void tellsTheDetailsOfABoxWhenOpened() {
        const QString details = texts::kLinearDependenceDetails.arg(1).arg(2).arg(0);
        testsupport::RecordedAnnouncements heard;
        withModalBox(texts::kLinearDependence, details, [&](QMessageBox& box) {
            QCOMPARE(heard.texts, QStringList{});
            QPushButton* more = detailsButton(box);
            QVERIFY(more);
            more->click();
            QCOMPARE(heard.texts, QStringList{details});
            QCOMPARE(QAccessible::queryAccessibleInterface(platform::Announcer(&box))->role(),
                     QAccessible::Notification);
            more->click(); // closed
            more->click(); // and opened again
            QCOMPARE(heard.texts, QStringList(2, details));
        });
        heard.texts.clear();
        withModalBox(texts::kZeroPivot, QString(), [&](QMessageBox& box) {
            QCOMPARE(detailsButton(box), nullptr);
            QCOMPARE(heard.texts, QStringList{});
        });
    }

    // A reader moving through the cells hears what the tint or the grey shows: each cell that
    // holds a text says that the answer is in doubt, or stale, after its own hint, for as long
    // as the grid is in that state.
    void cellsTellTheStateOfTheAnswer() {
        QWidget window;
        auto* x = new TStringGrid(&window);
        auto* a = new TStringGrid(&window);
        x->SetColCount(1);
        x->SetRowCount(3);
        x->SetEditable(false);
        a->SetColCount(2);
        a->SetRowCount(1);
        a->SetMarkNonNumbers(true);
        window.show();
        x->SetColumnTexts(0, {"1", "", "3"});
        a->SetCells(0, 0, QStringLiteral("abc"));
        a->SetCells(1, 0, QStringLiteral("2"));
        const auto column = [&] {
            return QStringList{cellDescription(*x, 0, 0), cellDescription(*x, 0, 1),
                               cellDescription(*x, 0, 2)};
        };
        const QString doubt = texts::kDoubtfulCell, stale = texts::kStaleCell;
        QCOMPARE(column(), (QStringList{"", "", ""}));
        x->SetWarning(true);
        QCOMPARE(column(), (QStringList{doubt, "", doubt}));
        x->SetStale(true);
        QCOMPARE(column(), (QStringList{stale + '\n' + doubt, "", stale + '\n' + doubt}));
        x->SetWarning(false);
        QCOMPARE(column(), (QStringList{stale, "", stale}));
        // A new answer is trusted and current.
        x->SetWarning(true);
        x->SetColumnTexts(0, {"4", "5", "6"});
        QCOMPARE(column(), (QStringList{"", "", ""}));
        // A cell's own hint comes first.
        QCOMPARE(cellDescription(*a, 0, 0), texts::kNonNumberHint);
        a->SetWarning(true);
        QCOMPARE(cellDescription(*a, 0, 0), texts::kNonNumberHint + '\n' + doubt);
        QCOMPARE(cellDescription(*a, 1, 0), doubt);
    }
};

QTEST_MAIN(AnnounceTests)
#include "announce_tests.moc"
