#pragma once

#include <QPlainTextDocumentLayout>

namespace scrivo {

// The plain-text layout with extra room between lines. QPlainTextEdit lays
// blocks out lazily, only as far as they are shown, which keeps opening a long
// post quick, but its layout ignores block line heights; this one moves every
// line of a block down by the spacing once the base layout has placed it.
//
// The room goes above each line, so a block's first line sits at the spacing
// instead of at 0: that is how a block laid out again by the base layout is
// told from one already spaced.
class LineSpacingLayout final : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    explicit LineSpacingLayout(QTextDocument *document);

    // Extra pixels between two lines; 0 is the font's own line height.
    void setLineSpacing(qreal spacing);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

private:
    void spaceLines(const QTextBlock &block) const;

    qreal spacing_ = 0;
};

} // namespace scrivo
