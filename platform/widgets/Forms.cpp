#include "widgets/Forms.h"

#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Graphics.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

#include <new>
#include <system_error>

namespace {

char programName[] = "lorvik";
char* defaultArgv[] = {programName, nullptr};
int argCount = 1;
char** argValues = defaultArgv;

// Catches what an event handler throws where Qt delivers the event, shows it in the standard
// error box and lets the loop go on.
class EventApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        // After a failure the event did reach its handler; nothing else is to make of it.
        bool delivered = true;
        platform::Guarded([&] { delivered = QApplication::notify(receiver, event); });
        return delivered;
    }
};

TApplication instance;

} // namespace

TApplication* Application = &instance;

void platform::SetArguments(int argc, char** argv) {
    if (argc < 1 || !argv) return;
    argCount = argc;
    argValues = argv;
}

TApplication::TApplication() = default;

// This static object outlives Qt's own statics, so Qt objects that Finalize did not end are
// left to the process's exit rather than destroyed after Qt has gone.
TApplication::~TApplication() {
    [[maybe_unused]] QApplication* app = app_.release();
    [[maybe_unused]] QTranslator* translator = translator_.release();
}

void TApplication::Initialize() {
    if (!QCoreApplication::instance())
        app_ = std::make_unique<EventApplication>(argCount, argValues);
    if (!translator_) {
        translator_ = std::make_unique<QTranslator>();
        // The program speaks Russian whatever the locale, Qt's own buttons included.
        if (translator_->load(QStringLiteral("qtbase_ru"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator_.get());
    }
    // The main form's closing ends the program, not the last window's.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::adopt(TForm* form, std::function<void()> forget) {
    forms_.push_back({form, std::move(forget)});
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (terminated_) {
        terminated_ = false;
        return;
    }
    if (mainForm_) mainForm_->show();
    running_ = true;
    QApplication::exec();
    running_ = false;
    // The request is spent; a later Run (tests run the program more than once) starts afresh.
    terminated_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (running_) QCoreApplication::exit(0);
}

void TApplication::ShowException(const Exception& e) {
    // Before the application object exists (it failed to start) no box can be shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        qCritical("%s", e.what());
        return;
    }
    platform::ShowModalBox(platform::BoxKind::Error, e.Message());
}

bool platform::OutOfResources(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return true;
    // A thread that could not start reports "Resource temporarily unavailable".
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system && (system->code() == std::errc::resource_unavailable_try_again ||
                      system->code() == std::errc::not_enough_memory);
}

void TApplication::HandleException() {
    try {
        throw;
    } catch (const Exception& e) {
        ShowException(e);
    } catch (const std::exception& e) {
        if (platform::OutOfResources(e))
            ShowException(EOutOfMemory(texts::kOutOfMemory));
        else
            ShowException(Exception(texts::kUnexpectedError.arg(QString::fromLocal8Bit(e.what()))));
    } catch (...) {
        ShowException(Exception(QString()));
    }
}

void TApplication::Finalize() {
    std::vector<Owned> forms = std::move(forms_);
    forms_.clear();
    mainForm_ = nullptr;
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        delete it->form;
        it->forget();
    }
    if (translator_) QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
    app_.reset();
    terminated_ = false;
}

TForm::TForm(QWidget* parent) : QWidget(parent) {
    // A form is painted in the colour of button faces, as the system's dialogs are.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    borderStyle_ = style;
    setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
}

void TForm::SetFontName(const QString& name) {
    platform::SetFontName(this, name);
}

void TForm::SetFontHeight(int px) {
    platform::SetFontHeight(this, px);
}

QColor TForm::FontColor() const {
    return platform::FontColor(this);
}

void TForm::SetFontColor(const QColor& color) {
    platform::SetFontColor(this, color);
}

void TForm::StartMove() {
    // On X11 the window follows the mouse itself: that works with every window manager and
    // without one, where a move asked of the window manager can make the window jump (openbox
    // takes it off by the window's own position). Elsewhere only the compositor can move it.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        if (QWindow* w = windowHandle(); w && w->startSystemMove()) return;
    // Follow the mouse until the button is released.
    movingByHand_ = true;
    grabOffset_ = pressGlobal_ - pos();
}

void TForm::mousePressEvent(QMouseEvent* event) {
    pressGlobal_ = event->globalPosition().toPoint();
    event->accept();
    platform::Guarded([&] { emit MouseDown(event->button()); });
}

void TForm::mouseMoveEvent(QMouseEvent* event) {
    if (!movingByHand_) return QWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton)) {
        movingByHand_ = false;
        return;
    }
    move(event->globalPosition().toPoint() - grabOffset_);
}

void TForm::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) movingByHand_ = false;
    QWidget::mouseReleaseEvent(event);
}

void TForm::showEvent(QShowEvent* event) {
    if (!placed_ && isWindow()) {
        placed_ = true;
        if (position_ == poScreenCenter) {
            if (const QScreen* s = screen()) {
                const QRect area = s->geometry();
                move(area.x() + (area.width() - width()) / 2,
                     area.y() + (area.height() - height()) / 2);
            }
        }
    }
    QWidget::showEvent(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && Application->MainForm() == this) Application->Terminate();
}
