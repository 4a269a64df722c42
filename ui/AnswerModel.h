#pragma once
// The answer window's table: one row per unknown of one solve's record, its columns those of
// AnswerFormats. The model keeps the record itself and makes each cell's text when it is
// asked for, so a system of order 5000 costs no more than its record.

#include "Answer.h"
#include "AnswerFormats.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

class AnswerModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // The whole text of a cell, however long (DisplayRole shortens long ones).
    static constexpr int FullTextRole = Qt::UserRole;
    // Beyond this many characters a cell shows the text's ends around "…".
    static constexpr qsizetype kShownChars = 48;

    explicit AnswerModel(QObject* parent = nullptr);

    // The record shown, or null (no rows). Replacing it resets the model.
    void SetAnswer(std::shared_ptr<const solver::Answer> answer);
    const std::shared_ptr<const solver::Answer>& Answer() const { return answer_; }
    const std::vector<answer::Column>& Columns() const { return columns_; }

    // The record answers a system that has changed since: the cells are greyed.
    void SetStale(bool on);
    bool Stale() const { return stale_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const solver::Answer> answer_;
    std::vector<answer::Column> columns_;
    bool stale_ = false;
};
