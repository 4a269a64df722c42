#pragma once
// Edit box, push button and label.

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TEdit : public QLineEdit {
    Q_OBJECT

public:
    // A screen reader edits the box only while it is enabled (EditAccessible).
    explicit TEdit(QWidget* parent = nullptr);
    QString Text() const { return text(); }
    void SetText(const QString& t) { setText(t); }
};

class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }

signals:
    // The button was clicked. Whatever its handler throws stops here and goes to the standard
    // error box: unwinding on through Qt's own frames would skip their clean-up.
    void OnClick();
};

class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString fontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(QColor fontColor READ FontColor WRITE SetFontColor)

public:
    explicit TLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    QString Caption() const { return text(); }
    void SetCaption(const QString& c) { setText(c); }

    QString FontName() const { return font().family(); }
    void SetFontName(const QString& name);
    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int px);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

protected:
    // QLabel lets presses through to the window underneath; a label's press is its own.
    void mousePressEvent(QMouseEvent* event) override;
};
