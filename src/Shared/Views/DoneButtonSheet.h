#pragma once

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace scrivo {

// The parts of a sheet laid out by doneButtonSheet().
struct DoneButtonSheet {
    QVBoxLayout *column;      // the content goes here, under the button's row
    QPushButton *doneButton;  // what it does is the sheet's business
};

// Makes `sheet` window-modal and lays it out as the program's sheets are: a
// row with a "Done" button at its trailing end, above the content.
DoneButtonSheet doneButtonSheet(QDialog &sheet);

} // namespace scrivo
