// The answer window against the grid X at order n (5000 unless given), offscreen: the time to
// show a new answer, and the time to page through every row from top to bottom and back, each
// page painted, beside the same paging in X holding the same texts. Two answers: the
// elimination's values alone, and every field with exact fractions of 200 digits. Also the
// heap the window's model takes beyond the record. Medians of five runs; judging them is left
// to the reader.
//
//     build/bench/window/answer_bench [n]
#include "AnswerModel.h"
#include "AnswerWindow.h"
#include "Unit1.h"
#include "widgets/Forms.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QtTest>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds(const std::function<void()>& what) {
    const auto start = Clock::now();
    what();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::shared_ptr<const solver::Answer> makeAnswer(int n, bool exact) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> digit(0, 9);
    auto a = std::make_shared<solver::Answer>();
    a->order = n;
    a->written = true;
    a->unknowns.resize(std::size_t(n));
    for (auto& u : a->unknowns) {
        u.elimination = QStringLiteral("-0,") + QString::number(100000000000000LL + rng() % 1000);
        if (!exact) continue;
        QString p, q;
        for (int i = 0; i < 200; ++i) {
            p += QChar('0' + (i ? digit(rng) : 1 + digit(rng) % 9));
            q += QChar('0' + (i ? digit(rng) : 1 + digit(rng) % 9));
        }
        u.exact = p + '/' + q;
        u.rounded = u.elimination;
        u.correctDigits = 15;
    }
    a->checkLine = QStringLiteral("Проверка");
    return a;
}

// Pages from the top to the bottom and back by the keys, painting each page as it comes.
double pageThrough(QAbstractItemView* view) {
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));
    return seconds([view] {
        for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp})
            for (int row = -1; row != view->currentIndex().row();) {
                row = view->currentIndex().row();
                QTest::keyClick(view, key);
                view->viewport()->repaint();
            }
    });
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int n = 5000;
    if (argc > 1) n = std::atoi(argv[1]);
    platform::SetArguments(1, argv);
    Application->Initialize();
    Application->CreateForm(&Form1);
    Form1->show();
    Dimension = n;
    Form1->StringGrid2->SetRowCount(n);
    std::printf("order %d; medians of 5 runs\n", n);

    for (bool exact : {false, true}) {
        const auto answer = makeAnswer(n, exact);
        std::vector<QString> texts;
        for (const auto& u : answer->unknowns)
            texts.push_back(u.elimination);
        Form1->StringGrid2->SetColumnTexts(0, texts);
        AnswerWindow window;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);

        malloc_trim(0);
        const std::size_t before = mallinfo2().uordblks;
        AnswerModel model;
        model.SetAnswer(answer);
        const std::size_t modelHeap = mallinfo2().uordblks - before;

        std::vector<double> show, page, pageX;
        for (int run = 0; run < 5; ++run) {
            show.push_back(seconds([&] {
                window.SetAnswer(answer);
                window.Table()->viewport()->repaint();
            }));
            page.push_back(pageThrough(window.Table()));
            pageX.push_back(pageThrough(Form1->StringGrid2));
        }
        const int rowsShown = window.Table()->viewport()->height() / window.Table()->rowHeight(0);
        const int pages = 2 * (n + rowsShown - 1) / std::max(rowsShown, 1);
        std::printf("%s:\n", exact ? "every field, fractions of 200 digits" : "elimination only");
        std::printf("  show a new answer %8.4f s\n", median(show));
        std::printf("  page down and up  %8.4f s (%.2f ms a page of %d rows); X: %8.4f s\n",
                    median(page), median(page) * 1e3 / pages, rowsShown, median(pageX));
        std::printf("  model's heap beyond the record: %zu bytes\n", modelHeap);
    }
    Application->Finalize();
    return 0;
}
