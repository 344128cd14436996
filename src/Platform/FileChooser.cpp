/*
 * Asks for one PNG file in a non-modal dialog and reports the pick through a callback, unless a
 * test has put its own chooser in place, in which case that chooser gets the call instead.
 */
#include "Platform/FileChooser.h"

#include <QFileDialog>

namespace scrivo::platform {

namespace {

// One chooser for the whole process, empty until a test sets one; setPngFileChooserForTesting
// writes into this same object.
PngFileChooser &testingChooser()
{
    static PngFileChooser chooser;
    return chooser;
}

} // namespace

void choosePngFile(QWidget *parent, FileChosen chosen)
{
    // A chooser set by a test takes over entirely, and no dialog is made.
    if (const auto &chooser = testingChooser()) {
        chooser(parent, std::move(chosen));
        return;
    }
    const QString title = QStringLiteral("Select File");
    auto *dialog = new QFileDialog(parent, title);
    // The dialog deletes itself once closed, so nothing else has to own it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::NonModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QObject::tr("PNG images (*.png *.PNG)"));
    dialog->setLabelText(QFileDialog::Accept, title);
    // Cancelling, or accepting with nothing selected, passes nullopt.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            chosen(files.front());
        else
            chosen(std::nullopt);
    });
    dialog->show();
}

void setPngFileChooserForTesting(PngFileChooser chooser) { testingChooser() = std::move(chooser); }

} // namespace scrivo::platform
