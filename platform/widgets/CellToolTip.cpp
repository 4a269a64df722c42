#include "widgets/CellToolTip.h"

#include "cells/CellModel.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/CellDelegate.h"

#include <QAbstractItemView>

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

// A tooltip line is at most this long, and the whole text it shows at most this many bytes: a
// tooltip is read, not scrolled, and laying out a megabyte would stall the window.
constexpr qsizetype kTipLine = 80;
constexpr std::size_t kTipBytes = 4096;

// The whole text of the cell, without a copy when the model is the grid's own.
std::string_view fullText(const QModelIndex& index, QByteArray& keep) {
    if (const auto* cells = qobject_cast<const CellModel*>(index.model()))
        return cells->Utf8(index.column(), index.row());
    keep = index.data(Qt::EditRole).toString().toUtf8();
    return {keep.constData(), static_cast<std::size_t>(keep.size())};
}

// The start of a UTF-8 text, at most maxBytes of it, cut between characters.
QString startOf(std::string_view utf8, std::size_t maxBytes, bool& cut) {
    cut = utf8.size() > maxBytes;
    if (cut) {
        std::size_t at = maxBytes;
        while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80)
            --at;
        utf8 = utf8.substr(0, at);
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Long lines broken for the tooltip, never inside a surrogate pair.
QString brokenIntoLines(const QString& text) {
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = std::min(text.size(), from + kTipLine);
        if (to < text.size() && text[to].isLowSurrogate()) --to;
        if (!out.isEmpty()) out += QChar('\n');
        out += QStringView(text).mid(from, to - from);
        from = to;
    }
    return out;
}

} // namespace

QString CellToolTipText(const QAbstractItemView* view, const CellDelegate& delegate,
                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QString own = view ? view->toolTip() : QString();
    if (!index.isValid()) return own;
    QStringList lines;
    const QString hint = index.data(Qt::ToolTipRole).toString();
    if (!hint.isEmpty()) lines << hint;

    QByteArray keep;
    const std::string_view whole = fullText(index, keep);
    const QString drawn = delegate.DrawnText(option, index, view ? view->viewport() : nullptr);
    bool cut = false;
    const QString start = startOf(whole, kTipBytes, cut);
    if (cut || drawn != start) lines << brokenIntoLines(cut ? start + QStringLiteral("…") : start);
    const QVariant exact = index.data(CellModel::ExactValueRole);
    if (exact.isValid() && !whole.empty()) {
        const QString digits = FloatToStrExact(exact.toDouble());
        if (cut || digits != start) lines << texts::kAllDigits.arg(digits);
    }
    const QString note = index.data(CellModel::ValueNoteRole).toString();
    if (!note.isEmpty() && !whole.empty()) lines << note;
    if (lines.isEmpty()) return own;
    if (!own.isEmpty()) lines.prepend(own);
    return lines.join(QChar('\n'));
}

QString WithLeadingLines(const QString& text, QStringList lines) {
    if (!text.isEmpty()) lines << text;
    return lines.join(QChar('\n'));
}

QString WithoutLeadingLines(const QString& text, const QStringList& lines) {
    if (lines.isEmpty()) return text;
    const QString head = lines.join(QChar('\n'));
    if (text == head) return {};
    if (text.startsWith(head + QChar('\n'))) return text.mid(head.size() + 1);
    return text;
}

} // namespace platform
