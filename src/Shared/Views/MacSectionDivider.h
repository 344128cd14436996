#pragma once

#include <QWidget>

namespace scrivo {

// A horizontal line between the sections of a form, with the style's default
// margin above and below it and none at the sides.
class MacSectionDivider final : public QWidget {
    Q_OBJECT
public:
    explicit MacSectionDivider(QWidget *parent = nullptr);
};

} // namespace scrivo
