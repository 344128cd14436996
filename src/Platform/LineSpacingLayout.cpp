/*
 * Plain-text layout that moves each laid-out line of a block down by a set spacing whenever the
 * block's bounding rectangle is asked for.
 */
#include "Platform/LineSpacingLayout.h"

#include <QTextBlock>
#include <QTextLayout>

namespace scrivo {

LineSpacingLayout::LineSpacingLayout(QTextDocument *document) : QPlainTextDocumentLayout(document) {}

void LineSpacingLayout::setLineSpacing(qreal spacing)
{
    spacing = qMax<qreal>(0, spacing);
    // Adding 1 to both sides lets qFuzzyCompare handle zero, and an unchanged spacing causes no
    // relayout.
    if (qFuzzyCompare(spacing_ + 1, spacing + 1))
        return;
    spacing_ = spacing;
    // Lays every block out again (spaced when shown) without a text change.
    QTextDocument *doc = document();
    doc->markContentsDirty(0, doc->characterCount());
}

QRectF LineSpacingLayout::blockBoundingRect(const QTextBlock &block) const
{
    ensureBlockLayout(block);
    // The lines are moved before the base class measures the block, so the returned rectangle
    // includes the added space.
    spaceLines(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void LineSpacingLayout::spaceLines(const QTextBlock &block) const
{
    if (spacing_ <= 0 || !block.isValid())
        return;
    QTextLayout *layout = block.layout();
    const int count = layout->lineCount();
    // A first line that is not at y 0 has already been moved, so skipping it keeps a block from
    // being spaced twice.
    if (count == 0 || layout->lineAt(0).y() != 0)
        return;
    for (int i = 0; i < count; ++i) {
        QTextLine line = layout->lineAt(i);
        // Line i moves down by spacing × (i + 1): with a spacing of 4, the first line moves 4 and
        // the third moves 12, so a gap also sits above the first line.
        line.setPosition(line.position() + QPointF(0, spacing_ * (i + 1)));
    }
}

} // namespace scrivo
