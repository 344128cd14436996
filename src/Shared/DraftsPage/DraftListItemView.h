#pragma once

#include <QStyledItemDelegate>

namespace scrivo {

// Draws one row of the drafts list: the post's title in a large type and,
// below it in a small one, "Updated " and the row's date. Both are the
// service's or the user's text and are drawn as plain text.
class DraftListItemView final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QString updatedText(const QModelIndex &index);
    static QFont titleFont(const QFont &base);
    static QFont captionFont(const QFont &base);
};

} // namespace scrivo
