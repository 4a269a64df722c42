#include "AnswerWindow.h"

#include "AnswerFormats.h"
#include "text/Texts.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The stale line: near-black on pale amber, far above 4.5:1, with the word "Внимание" first.
const QColor kStaleLineText(0x1a, 0x1a, 0x1a);
const QColor kStaleLineBackground(0xff, 0xf1, 0xc4);

// The table of unknowns: Ctrl+C copies rows in the program's formats (the view's own copies
// one cell), and the context menu, by mouse or keyboard, is the window's.
class AnswerTable : public QTableView {
public:
    using QTableView::QTableView;
    std::function<void()> copy;
    std::function<void(const QPoint&)> menu;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            copy();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        QPoint at = event->globalPos();
        if (event->reason() != QContextMenuEvent::Mouse && currentIndex().isValid())
            at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
        menu(at);
        event->accept();
    }
};

// Widths that fit every column in the window as it opens; a long text is cut in its cell and
// shown whole in the detail pane.
int columnWidth(answer::Column column) {
    switch (column) {
    case answer::Column::Number:
        return 90;
    case answer::Column::Elimination:
        return 150;
    case answer::Column::Exact:
        return 200;
    case answer::Column::Rounded:
        return 150;
    case answer::Column::Digits:
        return 90;
    case answer::Column::General:
        return 300;
    }
    return 90;
}

QString formatted(const solver::Answer& answer, AnswerWindow::Format format,
                  const std::vector<int>& rows, bool withHead) {
    switch (format) {
    case AnswerWindow::Format::Text:
        return answer::PlainText(answer, rows, withHead);
    case AnswerWindow::Format::Html:
        return answer::HtmlTable(answer, rows, withHead);
    case AnswerWindow::Format::Latex:
        return answer::Latex(answer, rows, withHead);
    }
    return {};
}

void toClipboard(const solver::Answer& answer, AnswerWindow::Format format,
                 const std::vector<int>& rows, bool withHead) {
    auto* data = new QMimeData;
    if (format == AnswerWindow::Format::Html) {
        // An editor that takes no HTML still gets the rows as text.
        data->setHtml(answer::HtmlTable(answer, rows, withHead));
        data->setText(answer::PlainText(answer, rows, withHead));
    } else {
        data->setText(formatted(answer, format, rows, withHead));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QPlainTextEdit* readOnlyText(const QString& name, QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    // Selectable by keys as well as by the mouse; Tab goes on to the next control.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setTabChangesFocus(true);
    text->setAccessibleName(name);
    text->setAccessibleDescription(texts::kAnswerTextDescription);
    return text;
}

// The list of steps: Ctrl+C copies the current step as text and HTML.
class StepsListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;
    std::function<void()> copy;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) {
            copy();
            event->accept();
            return;
        }
        QListWidget::keyPressEvent(event);
    }
};

QString stepsFormatted(const std::vector<stepsview::Section>& sections, AnswerWindow::Format format,
                       const std::vector<int>& which) {
    switch (format) {
    case AnswerWindow::Format::Text:
        return stepsview::PlainText(sections, which);
    case AnswerWindow::Format::Html:
        return stepsview::Html(sections, which);
    case AnswerWindow::Format::Latex:
        return stepsview::Latex(sections, which);
    }
    return {};
}

const QString kStepsPage = QStringLiteral("&Шаги");
const QString kStepsListName = QStringLiteral("Шаги решения");
const QString kStepsListDescription =
    QStringLiteral("Каждый пункт — один шаг решения целиком, по порядку; Ctrl+C копирует шаг.");
const QString kStepsViewName = QStringLiteral("Решение по шагам");
const QString kStepsNone = QStringLiteral("Система ещё не решена: шагов нет.");
const QString kCopyStepLabel = QStringLiteral("Копировать шаг:");
const QString kCopyStepsLabel = QStringLiteral("Все шаги:");
const QString kCopyStepNames[3] = {QStringLiteral("Копировать шаг текстом"),
                                   QStringLiteral("Копировать шаг в HTML"),
                                   QStringLiteral("Копировать шаг в LaTeX")};
const QString kCopyStepsNames[3] = {QStringLiteral("Копировать все шаги текстом"),
                                    QStringLiteral("Копировать все шаги в HTML"),
                                    QStringLiteral("Копировать все шаги в LaTeX")};
const QString kCopyStepCaptions[3] = {QStringLiteral("Текст"), QStringLiteral("HTML"),
                                      QStringLiteral("LaTeX")};

} // namespace

AnswerWindow::AnswerWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(texts::kAnswerTitle);
    setAccessibleName(texts::kAnswerTitle);
    resize(760, 560);

    model_ = new AnswerModel(this);
    pages_ = new QTabWidget(this);
    auto* page = new QWidget(pages_);
    pages_->addTab(page, texts::kAnswerPage);

    staleLine_ = new QLabel(QStringLiteral("⚠ ") + texts::kAnswerStale, page);
    staleLine_->setWordWrap(true);
    staleLine_->setFrameShape(QFrame::Box);
    staleLine_->setMargin(4);
    staleLine_->setAutoFillBackground(true);
    QPalette palette = staleLine_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, kStaleLineText);
        palette.setColor(group, QPalette::Window, kStaleLineBackground);
    }
    staleLine_->setPalette(palette);
    staleLine_->setAccessibleName(texts::kAnswerStale);
    staleLine_->hide();

    head_ = readOnlyText(texts::kAnswerHeadName, page);
    head_->setMaximumHeight(head_->fontMetrics().lineSpacing() * 7 + 12);

    auto* table = new AnswerTable(page);
    table_ = table;
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // Rows of one height that nothing measures: order 5000 scrolls as the grids do.
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAccessibleName(texts::kAnswerTableName);
    table_->setAccessibleDescription(texts::kAnswerTableDescription);
    table->copy = [this] { CopySelectionForPaste(); };
    table->menu = [this](const QPoint& at) { showMenu(at); };

    detail_ = readOnlyText(texts::kAnswerDetailName, page);
    // A fraction is one long run of digits: it wraps anywhere, whole.
    detail_->setWordWrapMode(QTextOption::WrapAnywhere);
    detail_->setMinimumHeight(detail_->fontMetrics().lineSpacing() * 5 + 12);

    menu_ = new QMenu(this);
    const struct {
        const QString& text;
        Format format;
        bool all;
    } commands[] = {{texts::kCopySelectedText, Format::Text, false},
                    {texts::kCopySelectedHtml, Format::Html, false},
                    {texts::kCopySelectedLatex, Format::Latex, false},
                    {texts::kCopyAllText, Format::Text, true},
                    {texts::kCopyAllHtml, Format::Html, true},
                    {texts::kCopyAllLatex, Format::Latex, true}};
    for (const auto& c : commands) {
        if (c.all && c.format == Format::Text) menu_->addSeparator();
        QAction* action = menu_->addAction(c.text);
        const Format format = c.format;
        if (c.all)
            connect(action, &QAction::triggered, this, [this, format] { CopyAll(format); });
        else
            connect(action, &QAction::triggered, this, [this, format] { CopySelection(format); });
        if (!c.all && c.format == Format::Text) action->setShortcut(QKeySequence::Copy);
    }
    menu_->addSeparator();
    QAction* selectAll = menu_->addAction(texts::kSelectAll);
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, table_, &QTableView::selectAll);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(texts::kCopyAllLabel, page));
    const struct {
        const QString& caption;
        const QString& name;
        Format format;
    } copies[] = {{texts::kCopyText, texts::kCopyAllText, Format::Text},
                  {texts::kCopyHtml, texts::kCopyAllHtml, Format::Html},
                  {texts::kCopyLatex, texts::kCopyAllLatex, Format::Latex}};
    for (const auto& c : copies) {
        auto* button = new QPushButton(c.caption, page);
        button->setAccessibleName(c.name);
        button->setAutoDefault(false);
        const Format format = c.format;
        connect(button, &QPushButton::clicked, this, [this, format] { CopyAll(format); });
        copyButtons_[int(format)] = button;
        buttons->addWidget(button);
    }
    exactButton_ = new QPushButton(texts::kComputeExact, page);
    exactButton_->setAutoDefault(false);
    connect(exactButton_, &QPushButton::clicked, this, &AnswerWindow::ExactRequested);
    buttons->addWidget(exactButton_);
    buttons->addStretch(1);
    auto* close = new QPushButton(texts::kCloseWindow, this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(staleLine_);
    layout->addWidget(head_);
    layout->addWidget(table_, 2);
    layout->addWidget(detail_, 1);
    layout->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(pages_);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        for (int c = 0; c < model_->columnCount(); ++c)
            table_->setColumnWidth(c, columnWidth(model_->Columns()[std::size_t(c)]));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showDetail(); });
    buildStepsPage();
    SetAnswer(nullptr);
}

void AnswerWindow::SetAnswer(std::shared_ptr<const solver::Answer> answer) {
    // A new solve keeps the reader's place: the same unknown stays current.
    const int row = table_->currentIndex().row();
    model_->SetAnswer(std::move(answer));
    SetStale(false);
    showExactButton();
    showHead();
    showSteps();
    if (row >= 0 && model_->rowCount() > 0) ShowUnknown(std::min(row, model_->rowCount() - 1));
    showDetail();
}

void AnswerWindow::showExactButton() {
    const std::shared_ptr<const solver::Answer>& answer = model_->Answer();
    exactButton_->setVisible(answer && !model_->Stale() &&
                             answer->exact == solver::ExactKind::Unknown &&
                             answer->exactStatusLine != texts::kExactTooLong);
}

void AnswerWindow::SetStale(bool on) {
    model_->SetStale(on);
    showExactButton();
    staleLine_->setVisible(model_->Stale());
    stepsStale_->setVisible(model_->Stale());
    table_->setAccessibleDescription(model_->Stale() ? texts::kAnswerStale + QLatin1Char('\n') +
                                                           texts::kAnswerTableDescription
                                                     : texts::kAnswerTableDescription);
}

void AnswerWindow::ShowUnknown(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex at = model_->index(row, 0);
    table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    table_->scrollTo(at);
}

std::vector<int> AnswerWindow::SelectedRows() const {
    std::vector<int> rows;
    const QItemSelection selection = table_->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty() && table_->currentIndex().isValid())
        rows.push_back(table_->currentIndex().row());
    return rows;
}

void AnswerWindow::CopyAll(Format format) {
    if (const auto& answer = model_->Answer())
        toClipboard(*answer, format, answer::AllRows(*answer), true);
}

void AnswerWindow::CopySelection(Format format) {
    const auto& answer = model_->Answer();
    const std::vector<int> rows = SelectedRows();
    if (answer && !rows.empty()) toClipboard(*answer, format, rows, false);
}

void AnswerWindow::CopySelectionForPaste() {
    const auto& answer = model_->Answer();
    const std::vector<int> rows = SelectedRows();
    if (!answer || rows.empty()) return;
    auto* data = new QMimeData;
    data->setText(answer::PlainText(*answer, rows, false));
    data->setHtml(answer::HtmlTable(*answer, rows, false));
    QGuiApplication::clipboard()->setMimeData(data);
}

QPushButton* AnswerWindow::CopyButton(Format format) const {
    return copyButtons_[int(format)];
}

void AnswerWindow::showHead() {
    const auto& answer = model_->Answer();
    head_->setPlainText(answer ? answer->HeadLines().join(QLatin1Char('\n')) : texts::kAnswerNone);
}

void AnswerWindow::showDetail() {
    const auto& answer = model_->Answer();
    const QModelIndex current = table_->currentIndex();
    if (!answer || !current.isValid()) {
        detail_->setPlainText(answer && model_->rowCount() > 0 ? texts::kAnswerDetailNone
                                                               : QString());
        return;
    }
    const int row = current.row();
    QStringList lines;
    for (answer::Column column : model_->Columns()) {
        const QString text = answer::CellText(*answer, row, column);
        if (column == answer::Column::Number)
            lines << text;
        else if (!text.isEmpty())
            lines << answer::ColumnTitle(column) + QStringLiteral(": ") + text;
    }
    detail_->setPlainText(lines.join(QLatin1Char('\n')));
}

void AnswerWindow::showMenu(const QPoint& globalPos) {
    const bool any = model_->Answer() && model_->rowCount() > 0;
    for (QAction* action : menu_->actions())
        action->setEnabled(any);
    menu_->popup(globalPos);
}

void AnswerWindow::buildStepsPage() {
    stepsPage_ = new QWidget(pages_);
    pages_->addTab(stepsPage_, kStepsPage);

    stepsStale_ = new QLabel(staleLine_->text(), stepsPage_);
    stepsStale_->setWordWrap(true);
    stepsStale_->setFrameShape(QFrame::Box);
    stepsStale_->setMargin(4);
    stepsStale_->setAutoFillBackground(true);
    stepsStale_->setPalette(staleLine_->palette());
    stepsStale_->setAccessibleName(texts::kAnswerStale);
    stepsStale_->hide();

    stepsNote_ = new QLabel(stepsPage_);
    stepsNote_->setWordWrap(true);
    stepsNote_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stepsNote_->setFocusPolicy(Qt::StrongFocus);

    auto* list = new StepsListWidget(stepsPage_);
    stepsList_ = list;
    stepsList_->setAccessibleName(kStepsListName);
    stepsList_->setAccessibleDescription(kStepsListDescription);
    stepsList_->setSelectionMode(QAbstractItemView::SingleSelection);
    stepsList_->setWordWrap(true);
    stepsList_->setMaximumWidth(200);
    list->copy = [this] {
        if (stepsList_->currentRow() < 0) return;
        const std::vector<int> one = {stepsList_->currentRow()};
        auto* data = new QMimeData;
        data->setText(stepsview::PlainText(sections_, one));
        data->setHtml(stepsview::Html(sections_, one));
        QGuiApplication::clipboard()->setMimeData(data);
    };

    stepsView_ = new QTextBrowser(stepsPage_);
    stepsView_->setAccessibleName(kStepsViewName);
    stepsView_->setOpenLinks(false);
    // Scrolled and selected by keys as well as by the mouse; Tab goes on to the next control.
    stepsView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stepsView_->setTabChangesFocus(true);
    stepsView_->setLineWrapMode(QTextEdit::WidgetWidth);
    // Lines break between words, and long entries at the break points the page gives them.
    stepsView_->setWordWrapMode(QTextOption::WordWrap);

    connect(stepsList_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) stepsView_->scrollToAnchor(QStringLiteral("step%1").arg(row));
    });

    stepsButtons_ = new QWidget(stepsPage_);
    auto* buttons = new QHBoxLayout(stepsButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    for (int all = 0; all < 2; ++all) {
        buttons->addWidget(new QLabel(all ? kCopyStepsLabel : kCopyStepLabel, stepsButtons_));
        for (Format format : {Format::Text, Format::Html, Format::Latex}) {
            auto* button = new QPushButton(kCopyStepCaptions[int(format)], stepsButtons_);
            button->setAccessibleName(all ? kCopyStepsNames[int(format)]
                                          : kCopyStepNames[int(format)]);
            button->setAutoDefault(false);
            connect(button, &QPushButton::clicked, this,
                    [this, format, all] { CopySteps(format, all != 0); });
            stepsCopyButtons_[all][int(format)] = button;
            buttons->addWidget(button);
        }
        if (!all) buttons->addSpacing(16);
    }
    buttons->addStretch(1);

    auto* row = new QHBoxLayout;
    row->addWidget(stepsList_, 1);
    row->addWidget(stepsView_, 3);
    auto* layout = new QVBoxLayout(stepsPage_);
    layout->addWidget(stepsStale_);
    layout->addWidget(stepsNote_);
    layout->addLayout(row, 1);
    layout->addWidget(stepsButtons_);
}

void AnswerWindow::showSteps() {
    const auto& answer = model_->Answer();
    const int keep = stepsList_->currentRow();
    stepsList_->clear();
    sections_.clear();
    if (answer && answer->steps) sections_ = stepsview::Sections(*answer->steps);
    const bool any = !sections_.empty();
    stepsNote_->setVisible(!any);
    stepsList_->setVisible(any);
    stepsView_->setVisible(any);
    stepsButtons_->setVisible(any);
    if (!any) {
        stepsNote_->setText(answer ? stepsview::NoStepsText(answer->order) : kStepsNone);
        stepsNote_->setAccessibleName(stepsNote_->text());
        stepsView_->clear();
        return;
    }
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        auto* item = new QListWidgetItem(sections_[i].title, stepsList_);
        const QString whole = stepsview::PlainText(sections_, {int(i)});
        item->setData(Qt::AccessibleTextRole, whole);
        item->setToolTip(whole);
    }
    stepsView_->setHtml(stepsview::Html(sections_, stepsview::AllSections(sections_), true));
    // A new solve of the same order keeps the reader at the same step.
    stepsList_->setCurrentRow(keep >= 0 && keep < stepsList_->count() ? keep : 0);
}

void AnswerWindow::CopySteps(Format format, bool all) {
    if (sections_.empty()) return;
    std::vector<int> which;
    if (all)
        which = stepsview::AllSections(sections_);
    else if (stepsList_->currentRow() >= 0)
        which = {stepsList_->currentRow()};
    if (which.empty()) return;
    auto* data = new QMimeData;
    if (format == Format::Html) {
        data->setHtml(stepsview::Html(sections_, which));
        data->setText(stepsview::PlainText(sections_, which));
    } else {
        data->setText(stepsFormatted(sections_, format, which));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QPushButton* AnswerWindow::StepsCopyButton(Format format, bool all) const {
    return stepsCopyButtons_[all ? 1 : 0][int(format)];
}
