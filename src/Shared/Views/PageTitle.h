#pragma once

#include <QLabel>

namespace scrivo {

// A page's title, one line in the bold title font. A title wider than the
// page is cut with an ellipsis instead of widening the page (and the window
// with it); the tool tip and the accessible name hold all of it. The text is
// never read as markup.
class PageTitle final : public QLabel {
    Q_OBJECT
public:
    explicit PageTitle(const QString &text = QString(), QWidget *parent = nullptr);

    // The whole title, whatever is shown of it.
    QString fullText() const { return fullText_; }
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace scrivo
