#include "widgets/CellDelegate.h"

#include "cells/CellModel.h"
#include "text/NumberFormat.h"
#include "text/SysUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace platform {

namespace {

constexpr QChar kUnicodeMinus(0x2212);

// Light red: a colour of its own, apart from the amber of non-numbers, and dark text stays
// readable on it.
const QColor kWarningBackground(255, 205, 210);
const QColor kZeroCellsBackground(255, 241, 168);

constexpr int kTextMargin = 1;

// The relative luminance of a colour and the contrast ratio of two, as WCAG 2 defines them.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool fits(const QString& text, const QFontMetricsF& metrics, qreal width) {
    // A hair of slack for the sums of fractional advances.
    return metrics.horizontalAdvance(text) <= width + 1e-6;
}

QString fitNumber(const CellNumber& number, const QFontMetricsF& metrics, qreal width) {
    const QString hash = QStringLiteral("#");
    const double v = number.value;
    if (v == 0) {
        const QString zero = QStringLiteral("0");
        return fits(zero, metrics, width) ? zero : hash;
    }
    // The same digits and layout as FloatToStr, with the cell text's own marks.
    const DecimalDigits shortest = SignificantDigits(v, 0);
    const int significant = shortest.count;
    if (PlainNotation(shortest.exponent)) {
        QString previous;
        for (int decimals = std::max(0, significant - 1 - shortest.exponent); decimals >= 0;
             --decimals) {
            const DecimalDigits rounded = DigitsToDecimals(v, decimals);
            if (rounded.count == 0) continue;
            QString candidate = LayOutDigits(v < 0, rounded, true, number.mark, number.minus);
            if (candidate == previous) continue;
            if (fits(candidate, metrics, width)) return candidate;
            previous = std::move(candidate);
        }
    }
    for (int digits = significant; digits >= 1; --digits) {
        const QString candidate =
            LayOutDigits(v < 0, SignificantDigits(v, digits), false, number.mark, number.minus);
        if (fits(candidate, metrics, width)) return candidate;
    }
    return hash;
}

// The whole text of the cell, without a copy when the model is the grid's own.
std::string_view fullText(const QModelIndex& index, QByteArray& keep) {
    if (const auto* cells = qobject_cast<const CellModel*>(index.model()))
        return cells->Utf8(index.column(), index.row());
    keep = index.data(Qt::EditRole).toString().toUtf8();
    return {keep.constData(), static_cast<std::size_t>(keep.size())};
}

// Where a cell's text goes. The styles keep three pixels each side, which leaves a 24-pixel
// cell room for three digits only; a cell keeps one pixel from its lines instead.
QRectF textRect(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect rect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget);
    return QRectF(rect.adjusted(kTextMargin, 0, -kTextMargin, 0));
}

// The drawing of an initialised option's cell, and the number its text reads as when that
// had to be known.
QString drawnText(const QStyleOptionViewItem& option, std::string_view whole,
                  const QPaintDevice* device, std::optional<CellNumber>& number) {
    if (option.text.isEmpty()) return {};
    const QFontMetricsF metrics =
        device ? QFontMetricsF(option.font, device) : QFontMetricsF(option.font);
    const qreal width = textRect(option).width();
    const bool complete = static_cast<std::size_t>(option.text.toUtf8().size()) == whole.size();
    if (complete && fits(option.text, metrics, width)) return option.text;
    number = ReadCellNumber(whole);
    return FitCellText(option.text, number, metrics, width, complete);
}

} // namespace

std::optional<CellNumber> ReadCellNumber(std::string_view utf8) {
    const double value = StrToFloatDef(utf8, std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(value)) return std::nullopt;
    CellNumber number{value, FormatSettings.DecimalSeparator, QChar('-')};
    const std::size_t mark = utf8.find_first_of(".,");
    if (mark != std::string_view::npos) number.mark = QChar(utf8[mark]);
    const std::size_t first = utf8.find_first_not_of(" \t\r\n\v\f");
    if (first != std::string_view::npos && utf8.substr(first).starts_with("\u2212"))
        number.minus = kUnicodeMinus;
    return number;
}

QString FitCellText(const QString& text, const std::optional<CellNumber>& number,
                    const QFontMetricsF& metrics, qreal width, bool whole) {
    if (text.isEmpty()) return text;
    if (whole && fits(text, metrics, width)) return text;
    if (number) return fitNumber(*number, metrics, width);
    // Only the start of a longer text is at hand: it is shown cut even when it would fit.
    const QString elided =
        metrics.elidedText(whole ? text : text + QChar(0x2026), Qt::ElideRight, width);
    return elided.isEmpty() ? QStringLiteral("…") : elided;
}

QString FitCellText(const QString& text, const QFontMetricsF& metrics, qreal width) {
    const QByteArray utf8 = text.toUtf8();
    return FitCellText(
        text,
        ReadCellNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))),
        metrics, width);
}

QColor StaleTextColor(const QColor& text, const QColor& background) {
    // A little above 4.5, so that the rounding of the channels cannot take it below.
    constexpr double kLeast = 4.6;
    constexpr int kSteps = 20;
    for (int step = kSteps / 2; step > 0; --step) {
        const double t = double(step) / kSteps;
        const QColor mixed =
            QColor::fromRgbF(float(text.redF() + t * (background.redF() - text.redF())),
                             float(text.greenF() + t * (background.greenF() - text.greenF())),
                             float(text.blueF() + t * (background.blueF() - text.blueF())));
        if (contrast(mixed, background) >= kLeast) return mixed.toRgb();
    }
    return text;
}

CellDelegate::CellDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // A cell's own background (a non-number's) says more about that cell than the tint does.
    if (option->backgroundBrush.style() == Qt::NoBrush) {
        if (zeroCells_)
            option->backgroundBrush = kZeroCellsBackground;
        else if (warning_)
            option->backgroundBrush = kWarningBackground;
    }
    // Measured and drawn slanted alike, so what fits is what appears.
    if (stale_) option->font.setItalic(true);
}

QString CellDelegate::DrawnText(const QStyleOptionViewItem& option, const QModelIndex& index,
                                const QPaintDevice* device) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QByteArray keep;
    std::optional<CellNumber> number;
    return drawnText(opt, fullText(index, keep), device, number);
}

void CellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QByteArray keep;
    std::optional<CellNumber> number;
    const QString drawn = drawnText(opt, fullText(index, keep), painter->device(), number);
    const QRectF rect = textRect(opt);

    // The style draws the background, the selection and the focus; the text is drawn here, as
    // measured, so that what was found to fit is what appears.
    opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (drawn.isEmpty()) return;

    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    QColor pen = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    if (stale_ && !selected) {
        // Grey against the background the cell has, its tint's or the view's.
        pen = StaleTextColor(pen, opt.backgroundBrush.style() != Qt::NoBrush
                                      ? opt.backgroundBrush.color()
                                      : opt.palette.color(group, QPalette::Base));
    }
    painter->save();
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    painter->setFont(opt.font);
    painter->setPen(pen);
    painter->drawText(rect, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine, drawn);
    painter->restore();
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A line edit keeps 32767 characters by default and cuts the rest: a cell opened and
    // committed unchanged must stay what it was, however long.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
}

bool CellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            // Committed and closed at once, as Tab does, so the move that follows starts from
            // a grid without an editor.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit EnterPressed(mods == Qt::ShiftModifier);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace platform
