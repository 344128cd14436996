#pragma once

#include <QFrame>

class QLabel;

namespace scrivo {

// The line at the top of the main window that says, for the whole run, that
// nothing can be stored on this computer and why (a data folder or store file
// that cannot be written). The program works meanwhile: the author logs in
// and writes, and what is saved goes to the service. Hidden while the store
// is on disk. It never takes the keyboard.
class StoreProblemBar final : public QFrame {
    Q_OBJECT
public:
    explicit StoreProblemBar(QWidget *parent = nullptr);

    // Shows the words for `reason` (which names the folder or file and the
    // system's reason).
    void showReason(const QString &reason);

    QLabel *message() const { return message_; }

    static QString text(const QString &reason);

private:
    QLabel *message_;
};

} // namespace scrivo
