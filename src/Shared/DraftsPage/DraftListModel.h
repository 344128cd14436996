#pragma once

#include "Uplinks/Records/PlumewayDraft.h"

#include <QAbstractListModel>
#include <QLocale>
#include <QTimeZone>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace scrivo {

class DraftsPageStore;

// The drafts store's rows as a list model. It keeps its own copy of the rows
// so that it can tell views exactly what changed: rows that a delete dropped
// are removed one range at a time, the same posts in the same order with new
// content (a reload after an edit) change in place, anything else resets the
// model.
class DraftListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // qint64
        TitleRole,                 // `title`, else `draftTitle`
        DateTextRole,              // what follows "Updated "
    };

    explicit DraftListModel(std::shared_ptr<DraftsPageStore> store, QObject *parent = nullptr,
                            QLocale locale = QLocale(), QTimeZone zone = QTimeZone::systemTimeZone());

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    std::optional<std::int64_t> idAt(int row) const;
    // The row showing `id`, or -1.
    int rowOf(std::int64_t id) const;

private:
    void follow();
    bool removeDropped(const std::vector<PlumewayDraft> &next);
    bool changeInPlace(const std::vector<PlumewayDraft> &next);

    std::shared_ptr<DraftsPageStore> store_;
    QLocale locale_;
    QTimeZone zone_;
    std::vector<PlumewayDraft> rows_;
};

} // namespace scrivo
