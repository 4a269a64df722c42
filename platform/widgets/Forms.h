#pragma once
// The application object and the form.

#include "text/SysUtils.h"
#include "text/Texts.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QApplication;
class QTranslator;

class TForm : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TFormBorderStyle borderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(TPosition position READ Position WRITE SetPosition)
    Q_PROPERTY(QString fontName READ FontName WRITE SetFontName)
    Q_PROPERTY(int fontHeight READ FontHeight WRITE SetFontHeight)
    Q_PROPERTY(QColor fontColor READ FontColor WRITE SetFontColor)

public:
    enum TFormBorderStyle { bsSizeable, bsNone };
    Q_ENUM(TFormBorderStyle)
    enum TPosition { poDesigned, poScreenCenter };
    Q_ENUM(TPosition)

    explicit TForm(QWidget* parent = nullptr);

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    QString FontName() const { return font().family(); }
    void SetFontName(const QString& name);
    int FontHeight() const { return font().pixelSize(); }
    void SetFontHeight(int px);
    QColor FontColor() const;
    void SetFontColor(const QColor& color);

    // Moves the window with the mouse from the press in progress: by the window manager where
    // it can, by following the mouse until the button is released otherwise.
    void StartMove();

signals:
    // A press on the form's own surface; presses on controls stay with the controls.
    void MouseDown(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    bool placed_ = false;
    bool movingByHand_ = false;
    QPoint pressGlobal_;
    QPoint grabOffset_;
};

namespace platform {
// The command line for Qt's own options; without it the program passes just its name.
// The arguments must outlive the application.
void SetArguments(int argc, char** argv);

// True for a failure to get memory or the resources of a new thread.
bool OutOfResources(const std::exception& e);

// Runs body as the named activity: a failure to get memory or a thread inside it becomes the
// program's out-of-memory message saying what could not be done. `what` completes
// "Недостаточно памяти для …" (texts::kDoing…). Everything else passes through unchanged.
template <class Body> void WhileDoing(const QString& what, Body&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        if (!OutOfResources(e) || dynamic_cast<const Exception*>(&e)) throw;
        throw EOutOfMemory(texts::kOutOfMemoryWhile.arg(what));
    }
}
} // namespace platform

class TApplication {
public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Creates the Qt application object (once) and loads Qt's Russian texts.
    void Initialize();

    template <class T> void CreateForm(T** ref) {
        static_assert(std::is_base_of_v<TForm, T>);
        T* form = new T();
        *ref = form;
        adopt(form, [ref] { *ref = nullptr; });
    }

    // Shows the main form and delivers events until Terminate() or the main form closes.
    void Run();
    void Terminate();
    // The standard error box.
    void ShowException(const Exception& e);
    // Shows the exception in flight in the standard error box; call it from a catch block.
    // A failure to get memory or a thread gets the program's out-of-memory message (with what
    // it was doing, from platform::WhileDoing); any other exception outside the program's own
    // a Russian sentence and the system's text.
    void HandleException();
    TForm* MainForm() const { return mainForm_; }

    // Destroys the forms, then the Qt application object. The end of the program.
    void Finalize();

private:
    void adopt(TForm* form, std::function<void()> forget);

    struct Owned {
        TForm* form;
        std::function<void()> forget;
    };
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTranslator> translator_;
    std::vector<Owned> forms_;
    TForm* mainForm_ = nullptr;
    bool running_ = false;
    bool terminated_ = false;
};

extern TApplication* Application;

namespace platform {

// Runs f where Qt calls into the program (a slot, an event handler, a delegate): whatever f
// throws goes to the standard error box instead of unwinding through Qt's frames, which would
// skip their clean-up. False when f threw.
template <class F> bool Guarded(F&& f) {
    try {
        f();
        return true;
    } catch (...) {
        Application->HandleException();
        return false;
    }
}

} // namespace platform
