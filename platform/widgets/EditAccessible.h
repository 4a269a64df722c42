#pragma once
// What a screen reader is told of an edit box and may do with it: its text, caret and
// selection, and edits. While the box is disabled (as every control is while work runs) or
// read-only, nothing a reader asks changes it: not its text, nor its caret or selection.

#include <QAccessibleWidget>

class QLineEdit;

namespace platform {

// Makes the program's edit boxes (TEdit) answer through EditAccessible. Idempotent; the box
// calls it when it is made.
void InstallEditAccessibility();

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit EditAccessible(QLineEdit* edit);

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QLineEdit* edit() const;
    // Whether a reader may change the box now: enabled (with every window above it) and not
    // read-only.
    bool changeable() const;
    // The text shown: the text itself, or its bullets in a password box.
    QString shown() const;
    // Puts the text in the box when its validator does not refuse it.
    void write(const QString& text);
};

} // namespace platform
