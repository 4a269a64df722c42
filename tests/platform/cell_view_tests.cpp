// What a grid shows of its cells and how it takes keys: numbers drawn rounded rather than cut,
// tooltips with the whole text, the answer's warning and stale states, Enter moving on, copy as
// SYLK, the cell after a paste, a paste that finds no value, and an editor of any length. Run at
// the screen's own density and again at twice it.
#include "application_tests.h"
#include "cells/SpreadsheetCopy.h"
#include "grid_window.h"
#include "recorded_boxes.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/CellDelegate.h"
#include "widgets/GridCommands.h"
#include "widgets/Grids.h"

#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QModelIndex at(const TStringGrid* g, int col, int row) {
    return g->model()->index(row, col);
}

// The contrast ratio of two colours as WCAG 2 defines it, from their relative luminances.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](int channel) {
            const double v = channel / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Where a cell is drawn: the grid's own viewport, or an image of the given density.
struct Device {
    qreal ratio = 0; // 0: the viewport
    std::unique_ptr<QImage> image;
    explicit Device(qreal r) : ratio(r) {
        if (r > 0) {
            image = std::make_unique<QImage>(8, 8, QImage::Format_ARGB32_Premultiplied);
            image->setDevicePixelRatio(r);
        }
    }
    const QPaintDevice* of(const TStringGrid& g) const {
        return image ? static_cast<const QPaintDevice*>(image.get()) : g.viewport();
    }
    qreal dpr(const TStringGrid& g) const { return ratio > 0 ? ratio : g.devicePixelRatioF(); }
};

// The cell (0, 0) of a grid, drawn through its delegate in a cell of the given width.
struct Cell {
    TStringGrid& g;
    QStyleOptionViewItem option;
    Cell(TStringGrid& grid, int width) : g(grid), option(grid.CellOption(0, 0)) {
        option.rect = QRect(0, 0, width, grid.DefaultRowHeight());
        option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    }
    QString drawn(const QString& text, const Device& device) {
        g.SetCells(0, 0, text);
        return g.Delegate().DrawnText(option, at(&g, 0, 0), device.of(g));
    }
    QImage picture(const QString& text, const Device& device) {
        g.SetCells(0, 0, text);
        const qreal dpr = device.dpr(g);
        QImage image(qCeil(option.rect.width() * dpr), qCeil(option.rect.height() * dpr),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        QPainter painter(&image);
        g.Delegate().paint(&painter, option, at(&g, 0, 0));
        return image;
    }
};

// The narrowest cell in which the text is drawn whole.
int narrowestShowing(TStringGrid& g, const QString& text, const Device& device) {
    for (int width = 1; width < 1000; ++width)
        if (Cell(g, width).drawn(text, device) == text) return width;
    return -1;
}

// A (3×3, non-numbers marked) and the answer grid X below it; B is not needed here.
struct Grids : testsupport::GridWindow {
    Grids() : GridWindow(3, 3) {
        b->hide();
        a->SetMarkNonNumbers(true);
        x->move(0, 120);
        window.resize(400, 300);
    }
};

QString withLines(const QStringList& lines) {
    return lines.join('\n');
}

QString accessibleDescription(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
}

} // namespace

class CellDrawingTests : public QObject {
    Q_OBJECT

private slots:
    // Each case: the text, a text that just fits the cell, and what the cell shows.
    void drawsWhatFitsTheCell_data() {
        QTest::addColumn<qreal>("ratio"); // 0: the grid's own screen
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fit");
        QTest::addColumn<QString>("drawn");
        const struct {
            const char* name;
            const char* text;
            const char* fit;
            const char* drawn;
        } cases[] = {
            {"just above an integer", "2.0000000000000004", "2.9", "2"},
            {"just below an integer", "2.9999999999999996", "2.9", "3"},
            {"negative, rounds up to -1", "-0.9999999999999991", "-0.9", "-1"},
            {"fewer decimals", "3.14159265358979", "3.1416", "3.1416"},
            {"fewer decimals, comma", "3,14159265358979", "3,142", "3,142"},
            {"negative, comma", "-2,71828182845905", "-2,718", "-2,718"},
            {"typeset minus", "\u22123,14159265358979", "\u22123,142", "\u22123,142"},
            {"digit groups", "1\u00a0234\u00a0567,891", "1234568", "1234568"},
            {"small, fixed", "0,000123456", "0,00012", "0,00012"},
            {"small, exponent", "0.0000123456", "1.23E-5", "1.23E-5"},
            {"exponent as written", "-1.5000000000e-7", "-1.5E-7", "-1.5E-7"},
            {"largest double", "1.7976931348623157e308", "1.8E308", "1.8E308"},
            {"integer part too wide", "123456789012", "1,2E11", "1,2E11"},
            {"negative, exponent only", "-123456789", "-1E8", "-1E8"},
            {"negative, locale mark", "-123456789", "-1,2E8", "-1,2E8"},
            {"rounds up past the width", "99.99", "99", "#"},
            {"rounds up to fit", "99.99", "100", "100"},
            {"fraction, locale mark", "10000000/30000000", "0,3333", "0,3333"},
            {"zero with many places", "0,000000000000000", "0", "0"},
            {"negative zero", "-0,0000000000000", "0", "0"},
            {"number that fits as typed", "+2,50", "+2,50", "+2,50"},
            {"text", "abcdefghij", "abc…", "abc…"},
            {"Cyrillic text", "Не число вовсе", "Не ч…", "Не ч…"},
            {"digits and a letter", "12x45678901234", "12x4…", "12x4…"},
            {"empty", "", "", ""},
        };
        for (qreal ratio : {0.0, 1.0, 2.0})
            for (const auto& c : cases)
                QTest::addRow("%s, %s",
                              ratio == 0   ? "screen"
                              : ratio == 1 ? "x1"
                                           : "x2",
                              c.name)
                    << ratio << QString::fromUtf8(c.text) << QString::fromUtf8(c.fit)
                    << QString::fromUtf8(c.drawn);
    }
    void drawsWhatFitsTheCell() {
        QFETCH(qreal, ratio);
        QFETCH(QString, text);
        QFETCH(QString, fit);
        QFETCH(QString, drawn);
        Grids w;
        // The drawings compared below, "#" or "1.8E308", are not numbers: no mark for them.
        w.a->SetMarkNonNumbers(false);
        const Device device(ratio);
        const int width = fit.isEmpty() ? 24 : narrowestShowing(*w.a, fit, device);
        QVERIFY(width > 0);
        Cell cell(*w.a, width);
        QCOMPARE(cell.drawn(text, device), drawn);
        // The cell keeps the text as it was written.
        QCOMPARE(w.a->Cells(0, 0), text);
        // The case is worth its name: the text as typed would not fit.
        if (drawn != text) QVERIFY(narrowestShowing(*w.a, text, device) > width);
        // What is painted is that drawing, and nothing of the text beyond it.
        QCOMPARE(cell.picture(text, device), cell.picture(drawn, device));
    }

    // The textbook system's answer, in the window's 24-pixel cells, reads 2, 3 and -1 whether
    // its texts carry every digit or are rounded already.
    void theTextbookAnswerReadsTwoThreeMinusOne() {
        Grids w;
        w.x->SetDefaultColWidth(24);
        const double answer[] = {2.0000000000000004, 2.9999999999999996, -0.9999999999999991};
        const QStringList shown = {"2", "3", "-1"};
        for (bool rounded : {false, true}) {
            std::vector<QString> texts;
            for (double v : answer)
                texts.push_back(rounded ? FloatToStr(v) : FloatToStrExact(v));
            w.x->SetColumnTexts(0, texts);
            for (int r = 0; r < 3; ++r) {
                QCOMPARE(w.x->DrawnText(0, r), shown[r]);
                QCOMPARE(w.x->Cells(0, r), texts[static_cast<std::size_t>(r)]);
            }
        }
        // The grid paints its cells that way: on screen, the long text looks like the short.
        w.x->clearSelection();
        w.x->setCurrentIndex({});
        const QRect cell = w.x->visualRect(at(w.x, 0, 1));
        w.x->SetCells(0, 1, FloatToStrExact(answer[1]));
        const QImage longText = w.x->viewport()->grab(cell).toImage();
        w.x->SetCells(0, 1, shown[1]);
        QCOMPARE(longText, w.x->viewport()->grab(cell).toImage());
    }

    // A screen reader reads what the cell holds, however it is drawn.
    void screenReadersGetTheWholeText() {
        Grids w;
        w.a->SetDefaultColWidth(24);
        const QString texts[] = {"3,14159265358979", "abcdefghijklmnop", QString(5000, 'x')};
        QAccessibleTableInterface* table =
            QAccessible::queryAccessibleInterface(w.a)->tableInterface();
        QVERIFY(table);
        for (const QString& text : texts) {
            w.a->SetCells(1, 2, text);
            QVERIFY(w.a->DrawnText(1, 2) != text);
            QCOMPARE(table->cellAt(2, 1)->text(QAccessible::Name), text);
        }
    }

    // A long cell is drawn from the start of its text, yet read as the whole: a 40 001-character
    // fraction that reads as 1 is drawn as its value.
    void aLongNumberIsDrawnAsItsValue() {
        Grids w;
        w.a->SetDefaultColWidth(24);
        const QString zeros(19999, '0');
        const QString one = "1" + zeros + "/1" + zeros;
        QCOMPARE(one.size(), 40001);
        w.a->SetCells(0, 0, one);
        QCOMPARE(w.a->DrawnText(0, 0), QStringLiteral("1"));
        const QString word = QString(40001, 'w');
        w.a->SetCells(0, 1, word);
        QVERIFY(w.a->DrawnText(0, 1).endsWith(QStringLiteral("…")));
    }
};

class CellHintTests : public QObject {
    Q_OBJECT

private slots:
    // Hovering a cell shows the grid's own hint, then what the cell adds.
    void tellsWhatTheDrawingLeavesOut_data() {
        QTest::addColumn<bool>("answer"); // the read-only grid X
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("exact"); // NaN: none given
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("lines");
        const double none = std::numeric_limits<double>::quiet_NaN();
        const QString check = QStringLiteral("check of the answer");
        QTest::newRow("fits") << false << "2" << none << "" << QStringList{};
        QTest::newRow("rounded") << false << "3,14159265358979" << none << ""
                                 << QStringList{"3,14159265358979"};
        QTest::newRow("non-number, fits")
            << false << "ab" << none << "" << QStringList{texts::kNonNumberHint};
        QTest::newRow("non-number, elided") << false << "abcdefghijkl" << none << ""
                                            << QStringList{texts::kNonNumberHint, "abcdefghijkl"};
        QTest::newRow("markup stays text") << false << "<b>bold</b>" << none << ""
                                           << QStringList{texts::kNonNumberHint, "<b>bold</b>"};
        QTest::newRow("answer that fits, exact") << true << "3" << 3.0 << check << QStringList{};
        QTest::newRow("answer that fits, rounded")
            << true << "3" << 2.9999999999999996 << check
            << QStringList{check, texts::kAllDigits.arg("2,9999999999999996")};
        QTest::newRow("answer cut, exact as written")
            << true << "2,0000000000000004" << 2.0000000000000004 << check
            << QStringList{check, "2,0000000000000004"};
        QTest::newRow("answer cut, rounded")
            << true << "-0,999999999999999" << -0.9999999999999991 << ""
            << QStringList{"-0,999999999999999", texts::kAllDigits.arg("-0,9999999999999991")};
        QTest::newRow("answer without a value")
            << true << "2,0000000000000004" << none << "" << QStringList{"2,0000000000000004"};
    }
    void tellsWhatTheDrawingLeavesOut() {
        QFETCH(bool, answer);
        QFETCH(QString, text);
        QFETCH(double, exact);
        QFETCH(QString, own);
        QFETCH(QStringList, lines);
        Grids w;
        TStringGrid* g = answer ? w.x : w.a;
        g->SetDefaultColWidth(40);
        g->setToolTip(own);
        if (std::isnan(exact))
            g->SetColumnTexts(0, {text});
        else
            g->SetColumnTexts(0, {text}, {exact});
        QCOMPARE(g->CellToolTip(0, 0), lines.isEmpty() ? own : withLines(lines));
        // Another cell, empty, shows the grid's own hint alone.
        QCOMPARE(g->CellToolTip(0, 1), own);
        // A value no longer stands for a text that has changed.
        g->SetCells(0, 0, QStringLiteral("7"));
        QCOMPARE(g->CellToolTip(0, 0), own);
    }

    // The hint is what the mouse brings up; a text that looks like markup is shown as typed.
    void hoveringShowsTheHint() {
        Grids w;
        w.a->SetDefaultColWidth(40);
        w.a->SetCells(0, 0, QStringLiteral("3,14159265358979"));
        w.a->SetCells(1, 0, QStringLiteral("2"));
        w.a->SetCells(2, 0, QStringLiteral("<b>bold</b>"));
        const auto hover = [&](int col) {
            const QPoint pos = w.a->visualRect(at(w.a, col, 0)).center();
            QHelpEvent event(QEvent::ToolTip, pos, w.a->viewport()->mapToGlobal(pos));
            QCoreApplication::sendEvent(w.a->viewport(), &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(hover(0), QStringLiteral("3,14159265358979"));
        // A cell drawn whole has nothing to add: the hint goes.
        hover(1);
        QTRY_VERIFY(!QToolTip::isVisible());
        // Shown as the tooltip shows it: markup where the text would pass for markup.
        const auto seen = [](const QString& shown) {
            if (!Qt::mightBeRichText(shown)) return shown;
            QTextDocument document;
            document.setHtml(shown);
            return document.toPlainText();
        };
        QCOMPARE(seen(hover(2)), withLines({texts::kNonNumberHint, "<b>bold</b>"}));
        w.a->SetMarkNonNumbers(false);
        QVERIFY(Qt::mightBeRichText(w.a->CellToolTip(2, 0)));
        QCOMPARE(seen(hover(2)), QStringLiteral("<b>bold</b>"));
        QToolTip::hideText();
    }

    // A text too long to lay out in a tooltip is shown in lines, from its start.
    void breaksALongTextIntoLines() {
        Grids w;
        const QString text = QString(200, 'a') + QString(5000, 'b');
        w.a->SetCells(0, 0, text);
        const QStringList lines = w.a->CellToolTip(0, 0).split('\n');
        QCOMPARE(lines.front(), texts::kNonNumberHint);
        const QString shown = lines.mid(1).join(QString());
        QVERIFY(shown.endsWith(QStringLiteral("…")));
        QVERIFY(text.startsWith(shown.chopped(1)));
        QVERIFY(shown.size() > 4000);
        for (const QString& line : lines.mid(1))
            QVERIFY(line.size() <= 80);
    }
};

class AnswerStateTests : public QObject {
    Q_OBJECT

    // The colour at the middle of the cell's right part, where no text is drawn.
    static QColor background(TStringGrid* g, int col, int row) {
        const QRect rect = g->visualRect(at(g, col, row));
        return g->viewport()->grab(rect).toImage().pixelColor(
            qRound((rect.width() - 4) * g->devicePixelRatioF()),
            qRound(rect.height() / 2 * g->devicePixelRatioF()));
    }
    // The darkest pixel of the cell: the colour of its text.
    static int darkest(TStringGrid* g, int col, int row) {
        const QImage image = g->viewport()->grab(g->visualRect(at(g, col, row))).toImage();
        int least = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() - 2; ++x)
                least = std::min(least, qGray(image.pixel(x, y)));
        return least;
    }

private slots:
    // The tint marks every cell without a colour of its own, in a colour apart from the
    // non-numbers' amber and from a plain cell's.
    void tintsAnAnswerThatCannotBeTrusted() {
        Grids w;
        w.x->SetColumnTexts(0, {"1", "2", "3"});
        w.a->SetCells(0, 0, "abc");
        w.x->clearSelection();
        w.a->clearSelection();
        w.x->setCurrentIndex({});
        w.a->setCurrentIndex({});
        const QColor plain = background(w.x, 0, 1);
        const QColor amber = background(w.a, 0, 0);
        w.x->SetWarning(true);
        QVERIFY(w.x->Warning());
        const QColor tint = background(w.x, 0, 1);
        QVERIFY2(tint != plain && tint != amber, qPrintable(tint.name()));
        QCOMPARE(background(w.x, 0, 2), tint);
        // A new answer is trusted until told otherwise.
        w.x->SetColumnTexts(0, {"4", "5", "6"});
        QVERIFY(!w.x->Warning());
        QCOMPARE(background(w.x, 0, 1), plain);
    }

    // The warning's line comes first in the tooltip and the description, once, and goes with
    // the warning; the program's own hint stays.
    void saysFirstWhyTheAnswerIsNotTrusted() {
        Grids w;
        w.x->SetColumnTexts(0, {"1", "2", "3"});
        const QString check = QStringLiteral("check"), warning = QStringLiteral("nearly singular");
        w.x->setToolTip(check);
        w.x->setAccessibleDescription(check);
        w.x->SetWarning(true, warning);
        QCOMPARE(w.x->toolTip(), withLines({warning, check}));
        QCOMPARE(accessibleDescription(w.x), withLines({warning, check}));
        // A hint that already starts with the warning gets it no second time.
        w.x->setToolTip(withLines({warning, check}));
        w.x->setAccessibleDescription(withLines({warning, check}));
        w.x->SetWarning(true, warning);
        QCOMPARE(w.x->toolTip(), withLines({warning, check}));
        w.x->setToolTip(check);
        w.x->setAccessibleDescription(check);
        w.x->SetWarning(true, warning);
        w.x->SetWarning(false);
        QCOMPARE(w.x->toolTip(), check);
        QCOMPARE(accessibleDescription(w.x), check);
    }

    // From a change of the system to the next answer: grey text, and the hint says so first.
    void greysAnAnswerOfThePreviousSystem() {
        Grids w;
        // Nothing to grey while there is no answer.
        w.x->SetStale(true);
        QVERIFY(!w.x->Stale());
        QCOMPARE(w.x->toolTip(), QString());

        w.x->SetColumnTexts(0, {"8", "8", "8"}, {8, 8, 8});
        const QString check = QStringLiteral("check");
        w.x->setToolTip(check);
        w.x->setAccessibleDescription(check);
        w.x->clearSelection();
        w.x->setCurrentIndex({});
        const int fresh = darkest(w.x, 0, 1);
        w.x->SetWarning(true, QStringLiteral("warning"));
        w.x->SetStale(true);
        QVERIFY(w.x->Stale());
        QVERIFY2(darkest(w.x, 0, 1) > fresh + 40,
                 qPrintable(QStringLiteral("%1 %2").arg(darkest(w.x, 0, 1)).arg(fresh)));
        const QString stale = withLines({texts::kStaleAnswer, "warning", check});
        QCOMPARE(w.x->toolTip(), stale);
        QCOMPARE(accessibleDescription(w.x), stale);
        // A cell's own hint comes after the grid's.
        w.x->SetDefaultColWidth(8);
        QCOMPARE(w.x->CellToolTip(0, 0), withLines({stale, "8"}));
        w.x->SetDefaultColWidth(64);
        // Staying stale adds nothing.
        w.x->SetStale(true);
        QCOMPARE(w.x->toolTip(), stale);

        // The next answer is current: the program's new hint alone.
        w.x->SetColumnTexts(0, {"1", "2", "3"});
        QVERIFY(!w.x->Stale());
        QCOMPARE(w.x->toolTip(), check);
        w.x->setToolTip(QStringLiteral("new check"));
        QVERIFY(darkest(w.x, 0, 1) < fresh + 20);
        w.x->SetStale(true);
        w.x->SetStale(false);
        QCOMPARE(w.x->toolTip(), QStringLiteral("new check"));
    }

    // A stale answer's text keeps a contrast of 4.5:1 (WCAG's least for normal text) against
    // the cell's background, plain or tinted, and is told apart from a fresh one by its shape
    // too: its glyphs are slanted, not only lighter.
    void staleTextIsLegibleAndSlantedOnEveryBackground_data() {
        QTest::addColumn<bool>("warning");
        QTest::addColumn<bool>("zeroCells");
        QTest::newRow("plain") << false << false;
        QTest::newRow("warning") << true << false;
        QTest::newRow("zero cells") << false << true;
        QTest::newRow("both") << true << true;
    }
    void staleTextIsLegibleAndSlantedOnEveryBackground() {
        QFETCH(bool, warning);
        QFETCH(bool, zeroCells);
        Grids w;
        // Without antialiasing every pixel of a glyph has the colour the text is drawn in.
        QFont font = w.x->font();
        font.setStyleStrategy(QFont::NoAntialias);
        w.x->setFont(font);
        w.x->SetColumnTexts(0, {"1", "-2,5", "3"});
        w.x->clearSelection();
        w.x->setCurrentIndex({});
        w.x->SetWarning(warning);
        w.x->SetZeroCells(zeroCells);
        const QColor base = background(w.x, 0, 1);
        const QColor plainBase = w.x->palette().color(QPalette::Base);
        QVERIFY2((base == plainBase) == (!warning && !zeroCells), qPrintable(base.name()));
        const auto ink = [&](QList<QColor>* colours) {
            const QImage image = w.x->viewport()->grab(w.x->visualRect(at(w.x, 0, 1))).toImage();
            QList<QPoint> where;
            // The grid's lines run along the right and the bottom edges.
            for (int y = 0; y < image.height() - 2; ++y)
                for (int x = 0; x < image.width() - 2; ++x)
                    if (image.pixelColor(x, y) != base) {
                        where << QPoint(x, y);
                        if (colours) *colours << image.pixelColor(x, y);
                    }
            return where;
        };
        const QList<QPoint> fresh = ink(nullptr);
        QVERIFY(!fresh.isEmpty());

        w.x->SetStale(true);
        QList<QColor> colours;
        const QList<QPoint> stale = ink(&colours);
        QVERIFY(!stale.isEmpty());
        double least = 21;
        for (const QColor& c : colours)
            least = std::min(least, contrastRatio(c, base));
        QVERIFY2(least >= 4.5, qPrintable(QStringLiteral("%1 on %2").arg(least).arg(base.name())));
        // Greyed: lighter than the fresh text, which is the palette's.
        const QColor text = w.x->palette().color(QPalette::Text);
        QVERIFY2(contrastRatio(colours.front(), base) < contrastRatio(text, base) - 1,
                 qPrintable(colours.front().name()));
        // Not the same glyphs in another colour.
        QVERIFY(stale != fresh);
    }

    // The grey on themes of any kind: lighter or darker towards the background, never below
    // 4.5:1, and the text itself where the theme leaves no room for a grey.
    void staleTextColourKeepsItsContrastOnAnyTheme() {
        const struct {
            QColor text, background;
        } themes[] = {{Qt::black, Qt::white},
                      {Qt::white, QColor(0x20, 0x20, 0x20)},
                      {QColor(0x1a, 0x1a, 0x40), QColor(0xff, 0xcd, 0xd2)},
                      {Qt::black, QColor(0xff, 0xf1, 0xa8)},
                      {QColor(0x70, 0x70, 0x70), Qt::white}};
        for (const auto& t : themes) {
            const QColor grey = platform::StaleTextColor(t.text, t.background);
            const QByteArray what = (t.text.name() + " on " + t.background.name()).toLatin1();
            QVERIFY2(contrastRatio(grey, t.background) >= 4.5, what);
            if (contrastRatio(t.text, t.background) > 7)
                QVERIFY2(contrastRatio(grey, t.background) <
                             contrastRatio(t.text, t.background) - 1,
                         what);
            else if (contrastRatio(t.text, t.background) < 4.6)
                QCOMPARE(grey, t.text);
        }
    }
};

class CellKeyTests : public QObject {
    Q_OBJECT

    static QPoint current(const TStringGrid* g) {
        return {g->currentIndex().column(), g->currentIndex().row()};
    }
    static QLineEdit* editorOf(TStringGrid* g) {
        return qobject_cast<QLineEdit*>(g->window()->focusWidget());
    }

private slots:
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    // "2 Enter 7 Enter" fills two cells of a row and goes on; Shift+Enter goes back.
    void enterCommitsAndMovesOn() {
        Grids w;
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, 1, 0));
        QTest::keyClicks(w.a, "2");
        QVERIFY(editorOf(w.a));
        QTest::keyClick(editorOf(w.a), Qt::Key_Return);
        QCOMPARE(current(w.a), QPoint(2, 0));
        QTest::keyClicks(w.a, "7");
        QTest::keyClick(editorOf(w.a), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.a->Cells(1, 0), QStringLiteral("2"));
        QCOMPARE(w.a->Cells(2, 0), QStringLiteral("7"));
        // The end of a row leads to the next row's first cell.
        QCOMPARE(current(w.a), QPoint(0, 1));
        QTest::keyClicks(w.a, "5");
        QTest::keyClick(editorOf(w.a), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w.a->Cells(0, 1), QStringLiteral("5"));
        QCOMPARE(current(w.a), QPoint(2, 0));
        QCOMPARE(w.a->selectionModel()->selectedIndexes(), QModelIndexList{at(w.a, 2, 0)});
        // One step for each edit.
        QCOMPARE(platform::HistoryOf(w.a).UndoCount(), std::size_t{3});
    }

    // Enter moves on without an editor too; the first and the last cells end the walk.
    void enterWalksTheCells_data() {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("right") << QPoint(0, 0) << false << QPoint(1, 0);
        QTest::newRow("wraps") << QPoint(2, 0) << false << QPoint(0, 1);
        QTest::newRow("last cell") << QPoint(2, 2) << false << QPoint(2, 2);
        QTest::newRow("back") << QPoint(2, 1) << true << QPoint(1, 1);
        QTest::newRow("back, wraps") << QPoint(0, 2) << true << QPoint(2, 1);
        QTest::newRow("back, first cell") << QPoint(0, 0) << true << QPoint(0, 0);
    }
    void enterWalksTheCells() {
        QFETCH(QPoint, from);
        QFETCH(bool, back);
        QFETCH(QPoint, to);
        Grids w;
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, from.x(), from.y()));
        QTest::keyClick(w.a, Qt::Key_Return, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(current(w.a), to);
        QVERIFY(!editorOf(w.a));
        // In the one column of X, Enter goes down.
        w.x->setFocus();
        w.x->setCurrentIndex(at(w.x, 0, 0));
        QTest::keyClick(w.x, Qt::Key_Return);
        QCOMPARE(current(w.x), QPoint(0, 1));
    }

    // The editor opens on the whole of a long cell; committed unchanged, the cell stays byte
    // for byte and the history takes no step; a change is kept whole too.
    void editsACellOfAnyLength() {
        Grids w;
        const QString zeros(19999, '0');
        const QString one = "1" + zeros + "/1" + zeros;
        QCOMPARE(one.size(), 40001);
        w.a->SetCells(0, 0, one);
        const std::string before(w.a->CellUtf8(0, 0));
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, 0, 0));
        QTest::keyClick(w.a, Qt::Key_F2);
        QLineEdit* editor = editorOf(w.a);
        QVERIFY(editor);
        QCOMPARE(editor->text().size(), 40001);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(std::string(w.a->CellUtf8(0, 0)), before);
        QCOMPARE(platform::HistoryOf(w.a).UndoCount(), std::size_t{0});

        w.a->setCurrentIndex(at(w.a, 0, 0));
        QTest::keyClick(w.a, Qt::Key_F2);
        editor = editorOf(w.a);
        QVERIFY(editor);
        editor->end(false);
        QTest::keyClick(editor, Qt::Key_0);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(w.a->Cells(0, 0), one + "0");
        QCOMPARE(StrToFloatDef(w.a->Cells(0, 0), -1), 0.1);
        QTest::keyClick(w.a, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(std::string(w.a->CellUtf8(0, 0)), before);
    }

    // Copy gives tab-separated rows and the same cells as SYLK, numbers as values; no HTML
    // table, which spreadsheets paste only through an import dialog.
    void copiesAsTextAndAsSylk() {
        Grids w;
        const QString cells[3][3] = {{"1", "-2,5", "a<b & c"}, {"", "x\"y", "1/8"}, {"", "", ""}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                w.a->SetCells(c, r, cells[r][c]);
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, 0, 0));
        w.a->selectionModel()->select(QItemSelection(at(w.a, 0, 0), at(w.a, 2, 1)),
                                      QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(w.a, Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(data->text(), QStringLiteral("1\t-2,5\ta<b & c\n\tx\"y\t1/8\n"));
        QVERIFY(!data->hasHtml());
        QCOMPARE(data->data(platform::kSylkMimeType),
                 QByteArray("ID;PLORVIK\r\nC;Y1;X1;K1\r\nC;Y1;X2;K-2.5\r\nC;Y1;X3;K\"a<b & c\"\r\n"
                            "C;Y2;X2;K\"x\"y\"\r\nC;Y2;X3;K0.125\r\nE\r\n"));
    }

    // After a paste the block's first cell is current and nothing is selected, so the marks
    // of the cells just pasted show.
    void aPasteLeavesTheFirstCellCurrent() {
        Grids w;
        QGuiApplication::clipboard()->setText(QStringLiteral("1\tabc\n2\t3\n"));
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, 1, 1));
        QTest::keyClick(w.a, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.a->Cells(2, 1), QStringLiteral("abc"));
        QCOMPARE(current(w.a), QPoint(1, 1));
        QVERIFY(w.a->selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(!(w.a->CellOption(2, 1).state & QStyle::State_Selected));
        QVERIFY(at(w.a, 2, 1).data(Qt::BackgroundRole).isValid());
    }

    // A paste that finds no value in the clipboard says which way it found none and changes
    // no cell; one value among the separators is a block to paste.
    void aPasteWithNoValueSaysSo_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing") << QString() << QString() << texts::kPasteNoText;
        QTest::newRow("an HTML table alone")
            << QString() << QStringLiteral("<table><tr><td>5</td><td>6</td></tr></table>")
            << texts::kPasteNoText;
        QTest::newRow("tabs") << QStringLiteral("\t\t\n\t\n") << QString() << texts::kPasteNoValues;
        QTest::newRow("a column more than A, empty")
            << QStringLiteral("\t\t\t\n") << QString() << texts::kPasteNoValues;
        QTest::newRow("semicolons")
            << QStringLiteral(" ; ;\r\n;") << QString() << texts::kPasteNoValues;
        QTest::newRow("blank lines")
            << QStringLiteral("  \n\n \u00a0\n") << QString() << texts::kPasteNoValues;
        QTest::newRow("a semicolon among tabs is a value")
            << QStringLiteral("\t;\n") << QString() << QString();
        QTest::newRow("one value among separators")
            << QStringLiteral(";\n;7\n") << QString() << QString();
    }
    void aPasteWithNoValueSaysSo() {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QFETCH(QString, said);
        testsupport::RecordedBoxes boxes;
        Grids w;
        w.a->SetCells(0, 0, "1");
        w.a->SetCells(1, 1, "2");
        w.b->SetCells(0, 0, "3");
        const platform::CellRows a = testsupport::GridWindow::Texts(w.a);
        const platform::CellRows b = testsupport::GridWindow::Texts(w.b);
        auto* data = new QMimeData;
        if (!text.isNull()) data->setText(text);
        if (!html.isNull()) data->setHtml(html);
        QGuiApplication::clipboard()->setMimeData(data);
        w.a->setFocus();
        w.a->setCurrentIndex(at(w.a, 0, 0));
        QTest::keyClick(w.a, Qt::Key_V, Qt::ControlModifier);
        if (said.isEmpty()) {
            QVERIFY(boxes.Empty());
            QVERIFY(testsupport::GridWindow::Texts(w.a) != a);
            return;
        }
        QCOMPARE(boxes.Messages(), QStringList{said});
        QVERIFY(boxes.Errors().isEmpty());
        QVERIFY(testsupport::GridWindow::Texts(w.a) == a);
        QVERIFY(testsupport::GridWindow::Texts(w.b) == b);
    }
};

int main(int argc, char** argv) {
    // Texts without a decimal mark of their own are drawn with the locale's: a comma here.
    FormatSettings.DecimalSeparator = ',';
    return testsupport::RunInApplication<CellDrawingTests, CellHintTests, AnswerStateTests,
                                         CellKeyTests>(argc, argv);
}

#include "cell_view_tests.moc"
