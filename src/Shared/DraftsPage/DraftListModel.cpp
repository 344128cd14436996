/*
 * Mirrors the drafts store as a list model with its own copy of the rows, so each store change
 * becomes the smallest notification. follow first tries removing dropped rows, then changing rows
 * in place, and resets only when neither fits. Titles and date texts are computed on request from
 * the copy, using the locale and zone given at construction.
 */
#include "Shared/DraftsPage/DraftListModel.h"

#include "Shared/DraftsPage/DraftDateText.h"
#include "Shared/DraftsPage/DraftsPageStore.h"

namespace scrivo {

DraftListModel::DraftListModel(std::shared_ptr<DraftsPageStore> store, QObject *parent, QLocale locale,
                               QTimeZone zone)
    : QAbstractListModel(parent), store_(std::move(store)), locale_(std::move(locale)), zone_(std::move(zone)),
      rows_(store_->drafts())
{
    // The copy is taken once here; later store changes reach views only through this connection.
    connect(store_.get(), &DraftsPageStore::draftsChanged, this, &DraftListModel::follow);
}

int DraftListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant DraftListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and those with a parent, so the row lies within rows_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlumewayDraft &draft = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // Display shows the same text as TitleRole: the post title when set, else the draft title.
        return QString::fromStdString(draft.title ? *draft.title : draft.draftTitle);
    case IdRole:
        return QVariant::fromValue<qint64>(draft.id);
    case DateTextRole:
        return draftDateText(draft, locale_, zone_);
    default:
        return {};
    }
}

QHash<int, QByteArray> DraftListModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(IdRole, "draftID");
    names.insert(TitleRole, "title");
    names.insert(DateTextRole, "dateText");
    return names;
}

std::optional<std::int64_t> DraftListModel::idAt(int row) const
{
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].id;
}

int DraftListModel::rowOf(std::int64_t id) const
{
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].id == id)
            return static_cast<int>(row);
    return -1;
}

void DraftListModel::follow()
{
    const auto &next = store_->drafts();
    // Equal lists send nothing to views.
    if (next == rows_)
        return;
    // removeDropped needs a shorter list and changeInPlace one of equal length, so at most one of
    // them can apply.
    if (removeDropped(next) || changeInPlace(next))
        return;
    beginResetModel();
    rows_ = next;
    endResetModel();
}

// When `next` lists the same posts in the same order, takes their new content
// and tells views which rows changed; selection and scroll position stay.
bool DraftListModel::changeInPlace(const std::vector<PlumewayDraft> &next)
{
    if (next.size() != rows_.size())
        return false;
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (rows_[row].id != next[row].id)
            return false;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (rows_[row] == next[row])
            continue;
        rows_[row] = next[row];
        const QModelIndex changed = index(static_cast<int>(row));
        emit dataChanged(changed, changed);
    }
    return true;
}

// When `next` is the current rows less some of them (a delete), removes those
// rows and keeps the views' selection and scroll position for the others.
bool DraftListModel::removeDropped(const std::vector<PlumewayDraft> &next)
{
    if (next.size() >= rows_.size())
        return false;
    std::size_t kept = 0;
    for (const auto &row : rows_)
        if (kept < next.size() && row == next[kept])
            ++kept;
    if (kept != next.size())
        return false;
    // From the end, so that earlier positions stay valid.
    std::size_t nextIndex = next.size();
    int row = static_cast<int>(rows_.size()) - 1;
    while (row >= 0) {
        if (nextIndex > 0 && rows_[static_cast<std::size_t>(row)] == next[nextIndex - 1]) {
            --nextIndex;
            --row;
            continue;
        }
        int first = row;
        // Walks back over the run of rows that are not kept, so that adjacent dropped rows go in
        // one removal. Example: A B C D to A D removes rows 1 to 2 at once.
        while (first > 0 && !(nextIndex > 0 && rows_[static_cast<std::size_t>(first - 1)] == next[nextIndex - 1]))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    return true;
}

} // namespace scrivo
