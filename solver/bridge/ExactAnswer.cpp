#include "ExactAnswer.h"

#include "exact/numbers.h"
#include "text/NumberGrammar.h"
#include "text/SysUtils.h"
#include "text/Texts.h"
#include "widgets/Dialogs.h"
#include "widgets/Grids.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace solver {
namespace {

// A fraction is written whole in X's hint up to this length; longer, its length in digits.
constexpr qsizetype kShortFraction = 40;
// The precision of X's cells.
constexpr int kShownDigits = 15;

QString fraction(const exact::Rational& v) {
    return QString::fromStdString(exact::FractionText(v));
}

qsizetype digitsIn(const QString& text) {
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

void describeGeneral(const exact::GeneralSolution& g, Answer& record) {
    for (std::size_t u = 0; u < record.unknowns.size(); ++u) {
        // "x1 = 1/3 + t1 - 2·t2": the unknown's side is the record's.
        const QString text = QString::fromStdString(exact::SolutionText(g, u, 0, "x", "t"));
        record.unknowns[u].general = text.section(QStringLiteral(" = "), 1);
    }
}

QString dependenceText(const exact::Dependence& d) {
    QString text = QString::fromStdString(exact::DependenceText(d, texts::kRowWord.toStdString()));
    if (!d.holdsInB) text += texts::kDependenceNotInB;
    return text;
}

QString determinantText(const exact::Rational& det) {
    const QString text = fraction(det);
    return text.size() <= kShortFraction ? texts::kDeterminant.arg(text)
                                         : texts::kDeterminantLong.arg(digitsIn(text));
}

void describeUnknowns(const exact::Answer& answer, Answer& record) {
    for (std::size_t i = 0; i < record.unknowns.size(); ++i) {
        AnswerUnknown& u = record.unknowns[i];
        const exact::Rational v = answer.value(i);
        u.exact = fraction(v);
        double rounded = 0;
        u.rounded = exact::ToDouble(v, rounded)
                        ? FloatToStr(rounded)
                        : (v.sign() < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    }
}

} // namespace

ExactSystem ReadExactSystem(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB) {
    ExactSystem s;
    s.system = exact::System(n, 1);
    exact::Rational value;
    const auto read = [&](std::string_view text, fmpq* into) {
        if (platform::ReadExactNumber(text, value) == exact::ReadStatus::TooLong) s.tooLong = true;
        fmpq_set(into, value.get());
    };
    for (std::size_t r = 0; r < n && !s.tooLong; ++r) {
        for (std::size_t c = 0; c < n; ++c)
            read(gridA.CellUtf8(static_cast<int>(c), static_cast<int>(r)), s.system.a.at(r, c));
        read(gridB.CellUtf8(0, static_cast<int>(r)), s.system.b.at(r, 0));
    }
    return s;
}

exact::Answer SolveExactSystem(const ExactSystem& s, const std::function<bool()>& cancelled,
                               int timeLimitMs) {
    exact::Options options;
    options.memoryBudget = kExactBudget;
    options.cancelled = cancelled;
    options.timeLimit = std::chrono::milliseconds(timeLimitMs);
    options.determinant = true;
    return exact::Solve(s.system, options);
}

void DescribeExact(const exact::Answer& answer, Answer& record) {
    const auto n = static_cast<std::size_t>(record.order);
    record.unknowns.resize(n);
    switch (answer.outcome) {
    case exact::Outcome::Unique:
        record.exact = ExactKind::Unique;
        describeUnknowns(answer, record);
        record.classificationLine = texts::kExactUnique.arg(answer.rankA);
        break;
    case exact::Outcome::NoSolution:
        record.exact = ExactKind::None;
        record.classificationLine = texts::kExactNone.arg(answer.rankA).arg(answer.rankAB);
        break;
    case exact::Outcome::Infinite:
        record.exact = ExactKind::Infinite;
        describeGeneral(answer.general, record);
        record.classificationLine =
            texts::kExactInfinite.arg(answer.rankA).arg(n).arg(n - answer.rankA);
        break;
    case exact::Outcome::Cancelled:
        record.exactStatusLine = texts::kExactCancelled;
        return;
    case exact::Outcome::OutOfMemory:
        record.exactStatusLine = texts::kExactOutOfMemory.arg(kExactBudget >> 20);
        return;
    case exact::Outcome::OutOfTime:
        record.exactStatusLine =
            texts::kExactOutOfTime.arg(FloatToStrF(kExactTimeLimitMs / 1000.0, 2));
        return;
    case exact::Outcome::Failed:
        record.exactStatusLine = texts::kExactFailed.arg(QString::fromStdString(answer.failure));
        return;
    }
    record.exactStatusLine.clear();
    record.rankA = static_cast<int>(answer.rankA);
    record.rankAB = static_cast<int>(answer.rankAB);
    record.rankLine = texts::kRanks.arg(answer.rankA).arg(answer.rankAB);
    if (answer.determinantKnown || record.exact != ExactKind::Unique)
        record.determinantLine = determinantText(answer.determinant);
    record.dependences.clear();
    for (const exact::Dependence& d : answer.dependences)
        record.dependences << dependenceText(d);
}

void CountCorrectDigits(Answer& record) {
    exact::Rational value;
    for (AnswerUnknown& u : record.unknowns) {
        if (u.exact.isEmpty() || u.elimination.isEmpty()) continue;
        const QByteArray fraction = u.exact.toUtf8();
        if (platform::ReadExactNumber({fraction.constData(), std::size_t(fraction.size())},
                                      value) != exact::ReadStatus::Number)
            continue;
        u.correctDigitsIsBound = false;
        u.correctDigits = exact::CorrectDigits(u.elimination.toStdString(), value, kShownDigits);
        // Within half a unit of the last digit, yet not the exact value's own digits
        // ("-0,999999999999999" for -1): the cell's last digit is not right.
        if (u.correctDigits == kShownDigits && u.rounded != u.elimination) --u.correctDigits;
    }
}

void WorkOutExact(std::size_t n, const TStringGrid& gridA, const TStringGrid& gridB,
                  const std::function<bool()>& cancelled, int timeLimitMs, Answer& record) {
    record.order = static_cast<int>(n);
    record.unknowns.resize(n);
    const ExactSystem system = ReadExactSystem(n, gridA, gridB);
    if (system.tooLong)
        record.exactStatusLine = texts::kExactTooLong;
    else
        DescribeExact(SolveExactSystem(system, cancelled, timeLimitMs), record);
}

void MergeExact(const Answer& exact, Answer& record) {
    record.exact = exact.exact;
    record.rankA = exact.rankA;
    record.rankAB = exact.rankAB;
    record.rankLine = exact.rankLine;
    record.determinantLine = exact.determinantLine;
    record.classificationLine = exact.classificationLine;
    record.dependences = exact.dependences;
    record.exactStatusLine = exact.exactStatusLine;
    record.unknowns.resize(static_cast<std::size_t>(record.order));
    for (std::size_t i = 0; i < record.unknowns.size() && i < exact.unknowns.size(); ++i) {
        AnswerUnknown& u = record.unknowns[i];
        u.exact = exact.unknowns[i].exact;
        u.rounded = exact.unknowns[i].rounded;
        u.general = exact.unknowns[i].general;
    }
    CountCorrectDigits(record);
}

std::shared_ptr<const Answer> AddExactAnswer(const Answer& current, const TStringGrid& gridA,
                                             const TStringGrid& gridB, TStringGrid* gridX) {
    const auto n = static_cast<std::size_t>(current.order);
    Answer found;
    std::atomic<bool> cancelled{false};
    const bool ended = platform::RunWithProgress(
        [&] {
            WorkOutExact(
                n, gridA, gridB, [&] { return cancelled.load(); }, 0, found);
        },
        [] {
            return platform::ProgressState{texts::kPhaseExact, 0};
        },
        [&cancelled] { cancelled = true; });
    if (!ended) found.exactStatusLine = texts::kExactCancelled;
    auto record = std::make_shared<Answer>(current);
    MergeExact(found, *record);
    if (gridX && record->written) {
        std::vector<QString> notes(n);
        for (std::size_t i = 0; i < n; ++i)
            notes[i] = UnknownNote(record->unknowns[i]);
        gridX->Model().SetNotes(0, notes);
    }
    return record;
}

void DescribeBounds(const std::vector<double>& x, double rcond, double backwardError,
                    Answer& record) {
    double norm = 0;
    for (double v : x)
        norm = std::max(norm, std::fabs(v));
    const double bound = rcond > 0 ? exact::RelativeErrorBound(1 / rcond, backwardError) : INFINITY;
    const double absolute = bound < 1 ? bound * norm / (1 - bound) : INFINITY;
    for (std::size_t i = 0; i < x.size() && i < record.unknowns.size(); ++i) {
        AnswerUnknown& u = record.unknowns[i];
        u.correctDigitsIsBound = true;
        u.correctDigits = std::isfinite(absolute)
                              ? exact::CorrectDigitsLowerBound(x[i], absolute, kShownDigits)
                              : 0;
    }
}

QString UnknownNote(const AnswerUnknown& u) {
    QStringList lines;
    if (!u.exact.isEmpty())
        lines << (u.exact.size() <= kShortFraction
                      ? texts::kExactAnswer.arg(u.exact)
                      : texts::kExactAnswerLong.arg(digitsIn(u.exact)));
    if (!u.rounded.isEmpty() && u.rounded != u.elimination)
        lines << texts::kExactRounded.arg(u.rounded);
    if (u.correctDigits >= 0 && !u.elimination.isEmpty()) {
        if (!u.correctDigitsIsBound)
            lines << texts::kCorrectDigits.arg(u.correctDigits).arg(kShownDigits);
        else if (u.correctDigits > 0)
            lines << texts::kCorrectDigitsBound.arg(u.correctDigits).arg(kShownDigits);
        else
            lines << texts::kNoCorrectDigitsBound;
    }
    if (!u.general.isEmpty()) lines << u.general;
    return lines.join('\n');
}

QString ExactRefusalDetails(const Answer& record, bool rowCheck) {
    QStringList lines;
    switch (record.exact) {
    case ExactKind::Unknown:
        if (!record.exactStatusLine.isEmpty()) lines << record.exactStatusLine;
        break;
    case ExactKind::Unique:
        lines << (rowCheck ? texts::kRefusedButNonSingular : texts::kNonSingular).arg(record.order);
        if (!record.determinantLine.isEmpty()) lines << record.determinantLine;
        break;
    case ExactKind::None:
    case ExactKind::Infinite:
        lines << texts::kReallySingular.arg(record.rankA).arg(record.order);
        lines << record.dependences;
        lines << record.classificationLine;
        for (std::size_t i = 0; i < record.unknowns.size(); ++i)
            if (!record.unknowns[i].general.isEmpty())
                lines << QStringLiteral("x%1 = %2").arg(i + 1).arg(record.unknowns[i].general);
        break;
    }
    return lines.join('\n');
}

} // namespace solver
