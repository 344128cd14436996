/*
 * Paints each drafts row by hand: the style draws the background and selection with the text
 * cleared, then the title and the "Updated …" caption go on as two elided single lines inside a
 * margin. sizeHint adds up the same font heights, so rows fit what paint draws, and both methods
 * scale fonts through the shared static helpers.
 */
#include "Shared/DraftsPage/DraftListItemView.h"

#include "Shared/DraftsPage/DraftListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace scrivo {

namespace {
constexpr int margin = 8;
constexpr int lineGap = 2;
} // namespace

QString DraftListItemView::updatedText(const QModelIndex &index)
{
    return QStringLiteral("Updated ") + index.data(DraftListModel::DateTextRole).toString();
}

QFont DraftListItemView::titleFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 1.35);
    return font;
}

QFont DraftListItemView::captionFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

void DraftListItemView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // With the text cleared, the style does not draw the display role under the custom lines.
    background.text.clear();
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group = option.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                    : QPalette::Inactive;
    const QColor textColor = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor captionColor = textColor;
    // The caption is drawn at 70% opacity, except on a selected row, which keeps the full
    // highlighted-text colour.
    if (!selected)
        captionColor.setAlphaF(0.7f);

    // The margins are 8 px on each side and 4 px at top and bottom, so 8 px of height in all, the
    // same margin sizeHint adds.
    const QRect area = option.rect.adjusted(margin, margin / 2, -margin, -margin / 2);
    const QFont title = titleFont(option.font);
    const QFont caption = captionFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics captionMetrics(caption);

    painter->save();
    painter->setFont(title);
    painter->setPen(textColor);
    const QRect titleRect(area.left(), area.top(), area.width(), titleMetrics.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      titleMetrics.elidedText(index.data(DraftListModel::TitleRole).toString(), Qt::ElideRight,
                                              area.width()));
    painter->setFont(caption);
    painter->setPen(captionColor);
    // QRect::bottom() is top + height - 1, hence the + 1: the caption starts exactly lineGap
    // pixels below the title.
    const QRect captionRect(area.left(), titleRect.bottom() + 1 + lineGap, area.width(), captionMetrics.height());
    painter->drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      captionMetrics.elidedText(updatedText(index), Qt::ElideRight, area.width()));
    painter->restore();
}

QSize DraftListItemView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Example: a 13 px title line and a 10 px caption give 13 + 2 + 10 + 8 = 33 px per row.
    const int height = QFontMetrics(titleFont(option.font)).height() + lineGap
                       + QFontMetrics(captionFont(option.font)).height() + margin;
    return QSize(200, height);
}

} // namespace scrivo
