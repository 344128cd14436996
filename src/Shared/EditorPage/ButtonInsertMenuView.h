#pragma once

#include <QString>
#include <QWidget>

#include <span>

class QPushButton;

namespace scrivo {

// The grid of the service's ready-made post buttons: subscribe, comment,
// share the post, share the publication and a custom button, each a cell
// with a symbol and a caption. Choosing a cell hands over that button's HTML.
class ButtonInsertMenuView final : public QWidget {
    Q_OBJECT
public:
    struct PresetButton {
        const char *content; // the button's HTML, which also tells the presets apart
        const char *label;   // the caption of its cell
        const char *image;   // the symbol above the caption
    };

    // Every cell is at least this wide and this tall.
    static constexpr int cellSize = 150;

    // The five presets, in the order the grid shows them.
    static std::span<const PresetButton> presets();

    explicit ButtonInsertMenuView(QWidget *parent = nullptr);

    QPushButton *cell(int index) const;

signals:
    void presetChosen(const QString &content);
};

} // namespace scrivo
