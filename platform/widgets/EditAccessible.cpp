#include "widgets/EditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>

namespace platform {

namespace {

QAccessibleInterface* editFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("TEdit")) return nullptr;
    if (auto* edit = qobject_cast<QLineEdit*>(object)) return new EditAccessible(edit);
    return nullptr;
}

} // namespace

void InstallEditAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(editFactory);
        return true;
    }();
    (void)installed;
}

EditAccessible::EditAccessible(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QLineEdit* EditAccessible::edit() const {
    return static_cast<QLineEdit*>(widget());
}

bool EditAccessible::changeable() const {
    return edit()->isEnabled() && !edit()->isReadOnly();
}

QString EditAccessible::shown() const {
    return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
}

void* EditAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString EditAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return shown();
    return QAccessibleWidget::text(t);
}

void EditAccessible::setText(QAccessible::Text t, const QString& text) {
    if (t == QAccessible::Value) write(text);
}

QAccessible::State EditAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    st.editable = changeable();
    st.readOnly = !st.editable;
    st.selectableText = true;
    st.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    return st;
}

void EditAccessible::write(const QString& text) {
    if (!changeable()) return;
    QString checked = text;
    if (const QValidator* validator = edit()->validator()) {
        int pos = 0;
        if (validator->validate(checked, pos) == QValidator::Invalid) return;
    }
    edit()->setText(checked);
}

void EditAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
    *startOffset = edit()->selectionStart();
    *endOffset = *startOffset + edit()->selectionLength();
}

int EditAccessible::selectionCount() const {
    return edit()->hasSelectedText() ? 1 : 0;
}

void EditAccessible::addSelection(int startOffset, int endOffset) {
    setSelection(0, startOffset, endOffset);
}

void EditAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0 && edit()->isEnabled()) edit()->deselect();
}

void EditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0 || !edit()->isEnabled()) return;
    edit()->setSelection(startOffset, endOffset - startOffset);
}

int EditAccessible::cursorPosition() const {
    return edit()->cursorPosition();
}

void EditAccessible::setCursorPosition(int position) {
    if (edit()->isEnabled()) edit()->setCursorPosition(position);
}

QString EditAccessible::text(int startOffset, int endOffset) const {
    if (startOffset > endOffset) return {};
    return shown().mid(startOffset, endOffset - startOffset);
}

int EditAccessible::characterCount() const {
    return int(shown().size());
}

QRect EditAccessible::characterRect(int offset) const {
    const QString text = shown();
    if (offset < 0 || offset >= text.size()) return {};
    // Where the box lays out its text: inside its frame and margins, by its alignment.
    QStyleOptionFrame option;
    option.initFrom(edit());
    option.lineWidth =
        edit()->hasFrame()
            ? edit()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit())
            : 0;
    const QRect area = edit()
                           ->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, edit())
                           .marginsRemoved(edit()->textMargins());
    const QFontMetrics metrics(edit()->font());
    const int whole = metrics.horizontalAdvance(text);
    int left = area.left();
    const Qt::Alignment align =
        QStyle::visualAlignment(edit()->layoutDirection(), edit()->alignment());
    if (align & Qt::AlignRight)
        left = area.right() - whole;
    else if (align & Qt::AlignHCenter)
        left = area.left() + (area.width() - whole) / 2;
    const int x = left + metrics.horizontalAdvance(text.left(offset));
    const int width = metrics.horizontalAdvance(text.mid(offset, 1));
    const int top = area.top() + (area.height() - metrics.height()) / 2;
    return QRect(edit()->mapToGlobal(QPoint(x, top)), QSize(width, metrics.height()));
}

int EditAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = edit()->mapFromGlobal(point);
    if (!edit()->rect().contains(local)) return -1;
    return edit()->cursorPositionAt(local);
}

void EditAccessible::scrollToSubstring(int startIndex, int endIndex) {
    if (!edit()->isEnabled()) return;
    edit()->setCursorPosition(endIndex);
    edit()->setCursorPosition(startIndex);
}

QString EditAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The box has one look throughout.
    *startOffset = 0;
    *endOffset = characterCount();
    (void)offset;
    return {};
}

void EditAccessible::deleteText(int startOffset, int endOffset) {
    if (startOffset < 0 || endOffset < startOffset) return;
    write(edit()->text().remove(startOffset, endOffset - startOffset));
}

void EditAccessible::insertText(int offset, const QString& text) {
    if (offset < 0 || offset > edit()->text().size()) return;
    write(edit()->text().insert(offset, text));
}

void EditAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    if (startOffset < 0 || endOffset < startOffset) return;
    write(edit()->text().replace(startOffset, endOffset - startOffset, text));
}

} // namespace platform
