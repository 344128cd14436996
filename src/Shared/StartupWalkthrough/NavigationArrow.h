#pragma once

#include <QAbstractButton>

#include <functional>

namespace scrivo {

// A borderless arrow button that moves through the walkthrough's pages. The
// arrow is drawn in the palette's highlight colour, so it follows the tint of
// whatever holds it.
class NavigationArrow : public QAbstractButton {
    Q_OBJECT
public:
    NavigationArrow(std::function<void()> onPress, bool forward, QWidget *parent = nullptr);

    bool forward() const { return forward_; }
    // The symbol the arrow shows: "arrow.right" or "arrow.left".
    QString symbolName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> onPress_;
    bool forward_;
};

} // namespace scrivo
