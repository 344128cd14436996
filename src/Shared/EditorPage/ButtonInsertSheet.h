#pragma once

#include <QDialog>

class QPushButton;

namespace scrivo {

class ButtonInsertMenuView;

// The window-modal sheet over the editor with the insert-button grid under
// a "Done" button. Choosing a cell reports its HTML and closes the sheet;
// "Done" closes it without inserting anything.
class ButtonInsertSheet final : public QDialog {
    Q_OBJECT
public:
    explicit ButtonInsertSheet(QWidget *parent = nullptr);

    ButtonInsertMenuView *grid() const { return grid_; }
    QPushButton *doneButton() const { return done_; }

signals:
    void presetChosen(const QString &content);

private:
    ButtonInsertMenuView *grid_;
    QPushButton *done_;
};

} // namespace scrivo
