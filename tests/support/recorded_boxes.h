#pragma once
// Message and error boxes recorded instead of shown, for as long as the recorder lives.

#include "widgets/Dialogs.h"

#include <QList>
#include <QStringList>

#include <utility>

namespace testsupport {

class RecordedBoxes {
public:
    RecordedBoxes() {
        platform::SetBoxHandler(
            [this](platform::BoxKind kind, const QString& text, const QString& more) {
                shown.append({kind, text});
                details.append(more);
            });
        platform::SetActionChooser([this](const QString& action) {
            actions.append(action);
            return chooseAction;
        });
    }
    ~RecordedBoxes() {
        platform::SetActionChooser({});
        platform::SetBoxHandler({});
    }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    // Every box in the order shown, and the details of each (empty when it had none).
    QList<std::pair<platform::BoxKind, QString>> shown;
    QStringList details;
    // The second buttons of the boxes that had one, and whether they are chosen.
    QStringList actions;
    bool chooseAction = false;

    QStringList Texts() const { return of(nullptr); }
    QStringList Errors() const { return of(&kError); }
    QStringList Messages() const { return of(&kMessage); }
    bool Empty() const { return shown.isEmpty(); }
    void Clear() {
        shown.clear();
        details.clear();
        actions.clear();
    }

private:
    static constexpr platform::BoxKind kError = platform::BoxKind::Error;
    static constexpr platform::BoxKind kMessage = platform::BoxKind::Message;
    QStringList of(const platform::BoxKind* kind) const {
        QStringList texts;
        for (const auto& [k, text] : shown)
            if (!kind || k == *kind) texts << text;
        return texts;
    }
};

} // namespace testsupport
