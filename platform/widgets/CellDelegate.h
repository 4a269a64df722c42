#pragma once
// How a grid draws, explains and edits its cells: numbers are never cut at the cell's edge,
// the whole text is a hover away, and the editor takes a text of any length.

#include <QColor>
#include <QStyledItemDelegate>

#include <optional>
#include <string_view>

class QFontMetricsF;

namespace platform {

// A cell text that reads as a number, with the marks it was written with, so that a rounded
// drawing looks like the text it stands for.
struct CellNumber {
    double value = 0;
    QChar mark;  // the decimal mark the text used, else the locale's
    QChar minus; // '-' or the Unicode minus U+2212, as the text wrote it
};

// The number a cell text reads as (StrToFloatDef), or nothing for a text that is not one.
std::optional<CellNumber> ReadCellNumber(std::string_view utf8);

// What a cell of the given text width shows of its text, as spreadsheets do in their general
// format: the text itself when it fits; for a number, its value rounded to as many digits as fit
// (fewer decimals first, then the exponent form "1,5E-7"), or "#" when not even that fits; any
// other text cut short with "…". whole: false when text is only the start of the cell's text.
QString FitCellText(const QString& text, const std::optional<CellNumber>& number,
                    const QFontMetricsF& metrics, qreal width, bool whole = true);
QString FitCellText(const QString& text, const QFontMetricsF& metrics, qreal width);

// The colour of a stale cell's text: the text's colour moved towards the cell's background,
// halfway at most and no further than keeps a contrast of 4.5:1 between them (the least that
// WCAG asks of normal text), so it reads as greyed on any background and stays legible.
QColor StaleTextColor(const QColor& text, const QColor& background);

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CellDelegate(QObject* parent = nullptr);

    // A tint over every cell that has no background of its own: the answer is not to be trusted.
    bool Warning() const { return warning_; }
    void SetWarning(bool on) { warning_ = on; }
    // A tint of its own over every cell without a background of its own: the answer counted
    // cells of the system that are not numbers as 0. It goes before the warning's.
    bool ZeroCells() const { return zeroCells_; }
    void SetZeroCells(bool on) { zeroCells_ = on; }
    // Greyed italic text: the cells belong to inputs that have changed since. The slant tells
    // it apart where the grey alone would not (in a print in black and white, to an eye that
    // tells few shades apart).
    bool Stale() const { return stale_; }
    void SetStale(bool on) { stale_ = on; }

    // The text that the cell is drawn as in option.rect on the device.
    QString DrawnText(const QStyleOptionViewItem& option, const QModelIndex& index,
                      const QPaintDevice* device) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

signals:
    // Enter (back: Shift+Enter) in an editor committed its text and closed it.
    void EnterPressed(bool back);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool warning_ = false;
    bool zeroCells_ = false;
    bool stale_ = false;
};

} // namespace platform
