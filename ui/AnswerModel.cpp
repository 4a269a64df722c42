#include "AnswerModel.h"

#include <QColor>

namespace {

// The greyed text of a stale answer: still 7:1 against white.
const QColor kStaleText(0x59, 0x59, 0x59);

} // namespace

AnswerModel::AnswerModel(QObject* parent) : QAbstractTableModel(parent) {}

void AnswerModel::SetAnswer(std::shared_ptr<const solver::Answer> answer) {
    beginResetModel();
    answer_ = std::move(answer);
    columns_ = answer_ ? answer::ColumnsOf(*answer_) : std::vector<answer::Column>{};
    stale_ = false;
    endResetModel();
}

void AnswerModel::SetStale(bool on) {
    // No answer, nothing to call stale.
    on = on && answer_;
    if (on == stale_) return;
    stale_ = on;
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::ForegroundRole});
}

int AnswerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !answer_ ? 0 : int(answer_->unknowns.size());
}

int AnswerModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant AnswerModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const answer::Column column = columns_[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const QString text = answer::CellText(*answer_, index.row(), column);
        if (text.size() <= kShownChars) return text;
        const qsizetype side = (kShownChars - 1) / 2;
        return text.left(side) + QChar(0x2026) + text.right(side);
    }
    case FullTextRole:
        return answer::CellText(*answer_, index.row(), column);
    case Qt::ForegroundRole:
        if (stale_) return kStaleText;
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant AnswerModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount() ||
        (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return QAbstractTableModel::headerData(section, orientation, role);
    return answer::ColumnTitle(columns_[std::size_t(section)]);
}

Qt::ItemFlags AnswerModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
